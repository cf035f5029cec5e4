// The GUI tests need one QApplication for the whole run. Discovery runs the
// binary without the tests' environment, so the platform defaults here to
// offscreen: no display is needed either way.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>

#include "PooledThreadsEnd.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  // Before the process exits, so that the leak check of the sanitized build
  // sees Qt's threads finished as Qt means them to finish.
  curvista::testing::WaitForPooledThreadsToEnd(std::chrono::seconds(10));
  return result;
}
