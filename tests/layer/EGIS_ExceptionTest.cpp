#include <gtest/gtest.h>

#include "EGIS_Exception.h"

using curvista::EGIS_Exception;
using curvista::GisMessage;

TEST(EGIS_Exception, FillsNameAndCodeAndKeepsDetailApart) {
  const EGIS_Exception e(GisMessage::GIS_RS_ERR_FILEMAPPING, "/tmp/a b.shp", 0,
                         "No such file or directory (errno 2)");
  EXPECT_EQ(e.Text(), "0030 Error during mapping file \"/tmp/a b.shp\" (code 0)");
  EXPECT_STREQ(e.what(),
               "0030 Error during mapping file \"/tmp/a b.shp\" (code 0): "
               "No such file or directory (errno 2)");
  EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_FILEMAPPING);
  EXPECT_EQ(e.Name(), "/tmp/a b.shp");

  const EGIS_Exception plain(GisMessage::GIS_RS_ERR_LAYEREXIST, "drogi_.shp");
  EXPECT_STREQ(plain.what(), "0080 Layer \"drogi_.shp\" already exist");
}

TEST(EGIS_Exception, NameWithPercentSignsIsNotReinterpreted) {
  const EGIS_Exception e(GisMessage::GIS_RS_ERR_FILEBADFORMAT, "100%s%d.shp");
  EXPECT_EQ(e.Text(), "0034 File \"100%s%d.shp\" has wrong format or was corrupted");
}
