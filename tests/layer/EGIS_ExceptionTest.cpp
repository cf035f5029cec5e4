/*
 * Checks that an exception's texts are built from a message key, a name, a code and an optional
 * detail, and that the message table behind them has a distinct entry for each key tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "EGIS_Exception.h"

using curvista::EGIS_Exception;
using curvista::GisMessage;

TEST(EGIS_Exception, FillsNameAndCodeAndKeepsDetailApart) {
  // The detail reaches what() after a colon, while Text() ends at "(code 0)".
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
  // The name holds printf-like sequences, which must come out as plain characters.
  const EGIS_Exception e(GisMessage::GIS_RS_ERR_FILEBADFORMAT, "100%s%d.shp");
  EXPECT_EQ(e.Text(), "0034 File \"100%s%d.shp\" has wrong format or was corrupted");
}

TEST(EGIS_Exception, EveryKeyHasItsOwnText) {
  // A key added without its text would show the placeholder to the user.
  std::vector<std::string_view> seen;
  // The cast relies on keys numbered without gaps from 0; a key placed after this bound is not
  // visited.
  for (int k = 0; k <= static_cast<int>(GisMessage::GIS_RS_MSG_SMOOTHINGDONE); ++k) {
    const std::string_view text = curvista::GisMessageTemplate(static_cast<GisMessage>(k));
    SCOPED_TRACE(text);
    EXPECT_NE(text.substr(0, 4), "0000");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0);
    seen.push_back(text);
  }
  // This text has no four-digit number, and the code 4 fills its placeholder.
  const EGIS_Exception degree(GisMessage::GIS_RS_ERR_BADDEGREE, {}, 4);
  EXPECT_STREQ(degree.what(), "Stopień wygładzenia musi wynosić 1, 2 lub 3, podano 4");
}
