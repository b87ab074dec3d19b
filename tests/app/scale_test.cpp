// The view at a fractional device pixel ratio: ctest runs this under QT_SCALE_FACTOR 1.25 and
// 1.5, where a widget's size times the ratio has a fraction that rounding and truncating part.
#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <utility>

#include "render/glwidget.h"
#include "scene/open_map.h"

namespace {

TEST(FractionalScaleTest, ViewportPlacementAndPickingUseTheFramebufferQtDrawsInto) {
  GLWidget view;
  view.setCacheThreshold(1e9);  // every frame in full
  flowmap::OpenedMap opened = flowmap::openMap(FLOWMAP_EXAMPLE_FILE, view.sceneOptions());
  ASSERT_FALSE(opened.error);
  view.updateScene(std::move(opened.map), std::move(opened.scene));
  view.setPlaceLabels(true);
  // Odd and even sizes, so that at 1.25 and at 1.5 some products end in .25, .5 and .75.
  const QSize sizes[] = {{641, 481}, {642, 483}, {643, 482}, {645, 487}};
  for (const QSize size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
    view.resize(size);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.viewState().viewWidth == size.width(); }));
    const qreal ratio = view.devicePixelRatio();
    if (ratio == std::floor(ratio)) GTEST_SKIP() << "needs QT_SCALE_FACTOR at 1.25 or 1.5";

    const QImage frame = view.grabFramebuffer();
    EXPECT_EQ(view.framebufferSize(), frame.size());
    EXPECT_EQ(view.pixelMap().width(), frame.width());
    EXPECT_EQ(view.pixelMap().height(), frame.height());
    GLint viewport[4] = {};
    view.makeCurrent();
    QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_VIEWPORT, viewport);
    view.doneCurrent();
    EXPECT_EQ(viewport[2], frame.width());
    EXPECT_EQ(viewport[3], frame.height());

    // The labels are drawn in the pixels placement gave them, up to the right and lower edges.
    int shown = 0, strayInk = 0;
    std::vector<bool> inBox(static_cast<std::size_t>(frame.width()) * frame.height(), false);
    for (const flowmap::PlacedLabel& p : view.labelPlacement()) {
      if (!p.shown) continue;
      ++shown;
      for (int y = p.box.y0; y < p.box.y1; ++y) {
        for (int x = p.box.x0; x < p.box.x1; ++x) {
          inBox[static_cast<std::size_t>(y) * frame.width() + x] = true;
        }
      }
    }
    // Leaders are grey lines from a label to its place: their pixels, a pixel either side.
    const auto nearLeader = [&](int x, int y) {
      for (const flowmap::PlacedLabel& p : view.labelPlacement()) {
        if (!p.shown || !p.leader) continue;
        const double px = x + 0.5, py = y + 0.5;
        const double x0 = p.leader->x0, y0 = p.leader->y0;
        const double dx = double{p.leader->x1} - x0, dy = double{p.leader->y1} - y0;
        const double length2 = dx * dx + dy * dy;
        double t = length2 > 0.0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        if (std::hypot(px - x0 - t * dx, py - y0 - t * dy) <= 1.5) {
          return true;
        }
      }
      return false;
    };
    for (int y = 0; y < frame.height(); ++y) {
      for (int x = 0; x < frame.width(); ++x) {
        const QColor c = frame.pixelColor(x, y);
        const bool text = c.red() < 100 && c.green() < 100 && c.blue() < 100;
        strayInk +=
            text && !inBox[static_cast<std::size_t>(y) * frame.width() + x] && !nearLeader(x, y);
      }
    }
    EXPECT_GT(shown, 10);
    EXPECT_EQ(strayInk, 0);
  }
}

}  // namespace
