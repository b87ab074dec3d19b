#include <gtest/gtest.h>

#include <QApplication>

#include "render/glwidget.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing happens at build time, where there may be no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  GLWidget::setDefaultSurfaceFormat();
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
