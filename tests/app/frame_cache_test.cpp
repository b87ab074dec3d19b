// Panning and zooming a map that is slow to draw: frames come from the last full frame,
// moved or scaled, with what it does not cover white, until input has been quiet; then the
// scene is drawn in full again. Maps that draw fast are always drawn in full.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <memory>
#include <utility>

#include "app_test_support.h"
#include "render/glwidget.h"
#include "scene/open_map.h"

namespace {

using apptest::fixturePath;
using apptest::sendMouse;

class FrameCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flowmap::OpenedMap opened =
        flowmap::openMap(QStringLiteral(FLOWMAP_EXAMPLE_FILE).toStdString(), view.sceneOptions());
    ASSERT_FALSE(opened.error) << opened.error->toString();
    view.resize(640, 480);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.updateScene(std::move(opened.map), std::move(opened.scene));
  }

  QImage frame() { return view.grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

  void drag(QPoint from, QPoint to) {
    sendMouse(&view, QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    sendMouse(&view, QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton);
    sendMouse(&view, QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
  }

  GLWidget view;
};

bool isWhite(QRgb pixel) {
  return qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255;
}

TEST_F(FrameCacheTest, APanMovesTheLastFrameUntilQuietThenDrawsInFull) {
  view.setCacheThreshold(0.0);  // this small map stands for a slow one
  // Magnified, so that a pan brings in parts of the map that were out of view.
  for (int i = 0; i < 6; ++i) apptest::sendWheel(&view, 120);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isInteracting(); }, 2000));
  const QImage full = frame();
  EXPECT_FALSE(view.drawsFromCache());

  const int dx = 57, dy = -31;
  drag({300, 200}, {300 + dx, 200 + dy});
  ASSERT_TRUE(view.drawsFromCache());
  const QImage moved = frame();
  int compared = 0, ink = 0;
  for (int y = 0; y < moved.height(); ++y) {
    for (int x = 0; x < moved.width(); ++x) {
      const int sx = x - dx, sy = y - dy;
      const bool inside = sx >= 0 && sy >= 0 && sx < full.width() && sy < full.height();
      if (!inside) {
        ASSERT_TRUE(isWhite(moved.pixel(x, y))) << "exposed border at " << x << ", " << y;
        continue;
      }
      ASSERT_EQ(moved.pixel(x, y), full.pixel(sx, sy)) << x << ", " << y;
      ++compared;
      ink += isWhite(moved.pixel(x, y)) ? 0 : 1;
    }
  }
  EXPECT_GT(compared, 200000);
  EXPECT_GT(ink, 1000) << "the moved picture shows the map";

  // Quiet: the scene is drawn in full at the new view, border included.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isInteracting(); }, 2000));
  const QImage settled = frame();
  view.setCacheThreshold(1e9);  // from now on every frame is drawn in full
  view.update();
  EXPECT_TRUE(settled == frame());
  EXPECT_FALSE(settled == moved) << "the border shows what came into view";
}

TEST_F(FrameCacheTest, WheelStepsScaleTheLastFrame) {
  view.setCacheThreshold(0.0);
  const QImage full = frame();
  apptest::sendWheel(&view, 240);  // magnifies about the centre
  ASSERT_TRUE(view.drawsFromCache());
  const QImage zoomed = frame();
  // Magnified: more of the frame is inked.
  EXPECT_GT(apptest::countInk(zoomed).nonWhite, apptest::countInk(full).nonWhite * 11 / 10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isInteracting(); }, 2000));
}

TEST_F(FrameCacheTest, AMapThatDrawsFastIsAlwaysDrawnInFull) {
  view.setCacheThreshold(1e9);  // no frame counts as slow
  frame();
  drag({300, 200}, {350, 220});
  EXPECT_FALSE(view.drawsFromCache());
}

TEST_F(FrameCacheTest, ZoomPastAFactorOfTwoRecompilesAtTheNextFullFrame) {
  frame();
  const float compiled = view.compiledPixelScale().x;
  ASSERT_GT(compiled, 0.0f);
  // Zoom 1 to 0.616: magnified 1.6 times, within what the list serves.
  for (int i = 0; i < 8; ++i) apptest::sendWheel(&view, 120);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isInteracting(); }, 2000));
  frame();
  EXPECT_EQ(view.compiledPixelScale().x, compiled);
  // On to 0.328: three times, past it.
  for (int i = 0; i < 6; ++i) apptest::sendWheel(&view, 120);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isInteracting(); }, 2000));
  frame();
  EXPECT_NEAR(view.compiledPixelScale().x / compiled, 1.0f / 0.328f, 0.01f);
}

}  // namespace
