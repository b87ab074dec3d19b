/*
 * Checks how GLWidget turns a loaded map into a view box, how its slider slots, mouse drags and
 * wheel steps change the view state, and what it draws for empty, degenerate and re-parented
 * views. It also checks label placement, the legend and tooltip facts. The fixture opens fixture
 * maps with openMap and the view's own scene options, then passes map and scene to updateScene, as
 * the main window does. It keeps its own shared copy of the map so a test can hand the same map
 * back, which puts the view back at the centre of the extents. Tests that need geometry call
 * showAt before load, so the first view box is computed for the window size they check.
 */
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "app_test_support.h"
#include "render/glwidget.h"
#include "scene/open_map.h"

namespace {

using apptest::countInk;
using apptest::fixturePath;

// A view handed its maps the way the main window hands them.
class GLWidgetTest : public ::testing::Test {
 protected:
  // Every frame drawn in full: in a slow (sanitized) build a frame right after a wheel step or
  // a drag would come from the frame cache, which these tests are not about.
  GLWidgetTest() { view.setCacheThreshold(1e9); }

  // The map is copied into the fixture before it is moved into the view, so later tests can pass
  // the same map back to updateScene.
  void load(const char* name) {
    flowmap::OpenedMap opened =
        flowmap::openMap(fixturePath(name).toStdString(), view.sceneOptions());
    ASSERT_FALSE(opened.error) << opened.error->toString();
    map = opened.map;
    view.updateScene(std::move(opened.map), std::move(opened.scene));
  }

  // Waits until the view state reports the new size, so view boxes checked afterwards are computed
  // for it.
  void showAt(int width, int height) {
    view.resize(width, height);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return view.viewState().viewWidth == width && view.viewState().viewHeight == height;
    }));
  }

  // Shared with the view, so that calling updateScene again with it resets the view.
  std::shared_ptr<const flowmap::LaidOutMap> map;
  GLWidget view;
};

// Expected view box edges, in map units, for one window size.
struct ViewBoxCase {
  int width;
  int height;
  float left, right, top, bottom;
};

// Worked for 640 x 480: the shorter side, the height, spans 100 map units times scaleY 1.45, which
// is 145 centred on 25 (97.5 to -47.5). The width spans 100 times 640/480, which is 133.33 centred
// on 50.
TEST_F(GLWidgetTest, ViewBoxCentresOnTheExtentsAndCorrectsTheAspect) {
  // Extents 0..100 by 0..50, zoom 1, scales 1 and 1.45.
  const ViewBoxCase cases[] = {
      {640, 480, -16.6667f, 116.6667f, 97.5f, -47.5f},
      {480, 640, 0.0f, 100.0f, 121.6667f, -71.6667f},
      {500, 500, 0.0f, 100.0f, 97.5f, -47.5f},
  };
  for (const ViewBoxCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    // Shown before loading, so the box is computed for this size rather than for the previous
    // case.
    showAt(c.width, c.height);
    load("extents_100x50.flm");
    const flowmap::ViewState state = view.viewState();
    EXPECT_FLOAT_EQ(state.centerX, 50.0f);
    EXPECT_FLOAT_EQ(state.centerY, 25.0f);
    const flowmap::ViewBox box = view.viewBox();
    EXPECT_NEAR(box.left, c.left, 1e-3);
    EXPECT_NEAR(box.right, c.right, 1e-3);
    EXPECT_NEAR(box.top, c.top, 1e-3);
    EXPECT_NEAR(box.bottom, c.bottom, 1e-3);
  }
}

TEST_F(GLWidgetTest, BeforeAnyLoadTheViewIsWhiteAndUpdateSceneDoesNothing) {
  showAt(640, 480);
  // A null map is ignored: the centre stays 0, and the box is one unit high, so its right edge is
  // half the aspect, 0.667.
  view.updateScene(nullptr, {});
  EXPECT_EQ(view.viewState().centerX, 0.0f);
  EXPECT_FLOAT_EQ(view.viewBox().right, 0.5f * 640.0f / 480.0f);
  // Changes that rebuild the scene must still work with no map loaded.
  view.setMinSplineWidth(500);
  view.toogleBoundingBox(2);
  // A list is compiled even for an empty scene, so drawing always has a list to call.
  EXPECT_NE(view.displayListName(), 0u);  // an empty list was compiled
  EXPECT_TRUE(view.scene().strokes.empty());
  EXPECT_EQ(countInk(view.grabFramebuffer()).nonWhite, 0);
}

TEST_F(GLWidgetTest, SlotsConvertSliderValues) {
  // scaleX is (100 minus the value) divided by 10: 90 gives 1.0, 1 gives 9.9 and 100 gives 0.
  // scaleY is the value divided by 10, and widths are divided by 1000.
  view.setScaleX(90);
  EXPECT_FLOAT_EQ(view.viewState().scaleX, 1.0f);
  view.setScaleX(1);
  EXPECT_FLOAT_EQ(view.viewState().scaleX, 9.9f);
  view.setScaleY(50);
  EXPECT_FLOAT_EQ(view.viewState().scaleY, 5.0f);
  view.setMinSplineWidth(20);
  EXPECT_FLOAT_EQ(view.sceneOptions().minSplineWidth, 0.02f);
  view.setMaxSplineWidth(1500);
  EXPECT_FLOAT_EQ(view.sceneOptions().maxSplineWidth, 1.5f);
}

TEST_F(GLWidgetTest, BoxSwitchFlipsWhateverTheState) {
  showAt(640, 480);
  load("extents_100x50.flm");
  EXPECT_TRUE(view.scene().boxes.empty());
  // The argument is not read as the new state: 0 turns the boxes on again on the third call.
  view.toogleBoundingBox(2);
  EXPECT_TRUE(view.sceneOptions().showBoundingBoxes);
  EXPECT_FALSE(view.scene().boxes.empty());
  view.toogleBoundingBox(0);
  EXPECT_FALSE(view.sceneOptions().showBoundingBoxes);
  EXPECT_TRUE(view.scene().boxes.empty());
  view.toogleBoundingBox(0);
  EXPECT_TRUE(view.sceneOptions().showBoundingBoxes);
}

struct PanCase {
  const char* name;
  Qt::MouseButton button;
  Qt::MouseButtons held;
  bool pans;
};

TEST_F(GLWidgetTest, PansWithTheRightOrMiddleButtonAlone) {
  showAt(640, 480);
  load("extents_100x50.flm");
  const PanCase cases[] = {
      {"right", Qt::RightButton, Qt::RightButton, true},
      {"middle", Qt::MiddleButton, Qt::MiddleButton, true},
      {"left", Qt::LeftButton, Qt::LeftButton, false},
      {"right with left", Qt::RightButton, Qt::LeftButton | Qt::RightButton, false},
  };
  for (const PanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Reloading the same map and scene puts the view back at the centre of the extents before each
    // case.
    view.updateScene(map, view.scene());  // back to the centre of the extents
    const flowmap::ViewState before = view.viewState();
    const flowmap::ViewBox box = view.viewBox();
    // Only a press of the right or middle button, with no other button held, starts a drag.
    apptest::sendMouse(&view, QEvent::MouseButtonPress, {100, 100}, c.button, c.held);
    EXPECT_EQ(view.isDragging(), c.pans);
    apptest::sendMouse(&view, QEvent::MouseMove, {164, 148}, Qt::NoButton, c.held);
    const flowmap::ViewState after = view.viewState();
    if (c.pans) {
      // A move of 64 of 640 pixels shifts the centre by a tenth of the box width, against the
      // move. Screen y grows downward, so the centre's y rises by 48/480 of the height.
      EXPECT_FLOAT_EQ(after.centerX, before.centerX - (box.right - box.left) * 64.0f / 640.0f);
      EXPECT_FLOAT_EQ(after.centerY, before.centerY + (box.top - box.bottom) * 48.0f / 480.0f);
      EXPECT_FLOAT_EQ(view.viewBox().left, box.left + (after.centerX - before.centerX));
    } else {
      EXPECT_EQ(after.centerX, before.centerX);
      EXPECT_EQ(after.centerY, before.centerY);
    }
    // After release, further moves must not pan.
    apptest::sendMouse(&view, QEvent::MouseButtonRelease, {164, 148}, c.button, Qt::NoButton);
    EXPECT_FALSE(view.isDragging());
    apptest::sendMouse(&view, QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view.viewState().centerX, after.centerX);
  }
}

TEST_F(GLWidgetTest, PanningMovesTheContentOneToOne) {
  showAt(640, 480);
  load("extents_100x50.flm");
  const flowmap::ViewBox box = view.viewBox();
  const float centerX = view.viewState().centerX;
  const float centerY = view.viewState().centerY;
  // Dragging across the whole width moves the view by its whole width.
  apptest::sendMouse(&view, QEvent::MouseButtonPress, {0, 10}, Qt::RightButton, Qt::RightButton);
  apptest::sendMouse(&view, QEvent::MouseMove, {640, 10}, Qt::NoButton, Qt::RightButton);
  // Dragging across all 640 pixels moves the centre by the whole box width.
  EXPECT_FLOAT_EQ(view.viewState().centerX, centerX - (box.right - box.left));
  // Down by the whole height: the content follows, so the centre goes up by the height.
  apptest::sendMouse(&view, QEvent::MouseMove, {640, 490}, Qt::NoButton, Qt::RightButton);
  EXPECT_FLOAT_EQ(view.viewState().centerY, centerY + (box.top - box.bottom));
  apptest::sendMouse(&view, QEvent::MouseButtonRelease, {640, 490}, Qt::RightButton, Qt::NoButton);

  // The data point under the cursor stays under it through a drag.
  const flowmap::ViewBox start = view.viewBox();
  // The map x under pixel 200, used to check that the grabbed point follows the cursor.
  const float grabbedX = start.left + (start.right - start.left) * 200.0f / 640.0f;
  apptest::sendMouse(&view, QEvent::MouseButtonPress, {200, 50}, Qt::MiddleButton,
                     Qt::MiddleButton);
  apptest::sendMouse(&view, QEvent::MouseMove, {330, 50}, Qt::NoButton, Qt::MiddleButton);
  const flowmap::ViewBox end = view.viewBox();
  EXPECT_NEAR(end.left + (end.right - end.left) * 330.0f / 640.0f, grabbedX, 1e-3);
}

struct WheelCase {
  int notches;
  float zoom;
};

// The expected zooms follow a step of 0.048 per notch of 120: one forward gives 0.952, one back
// 1.048. Forty forward would go below zero and stop at 0.005; 400 back stop at 10.
TEST_F(GLWidgetTest, WheelZoomsAndClamps) {
  showAt(640, 480);
  load("extents_100x50.flm");
  const float width = view.viewBox().right - view.viewBox().left;
  const WheelCase cases[] = {{1, 0.952f}, {-1, 1.048f}, {40, 0.005f}, {-400, 10.0f}};
  for (const WheelCase& c : cases) {
    SCOPED_TRACE(c.notches);
    // A new widget for each case, so notches from earlier cases do not add up.
    GLWidget fresh;
    fresh.resize(640, 480);
    fresh.updateScene(map, view.scene());
    const int step = c.notches > 0 ? 120 : -120;
    for (int i = 0; i < std::abs(c.notches); ++i) apptest::sendWheel(&fresh, step);
    EXPECT_NEAR(fresh.viewState().zoom, c.zoom, 1e-5);
  }
  // The projection follows at once: one notch forward magnifies.
  apptest::sendWheel(&view, 120);
  // The box narrows with the zoom before any frame is drawn.
  EXPECT_NEAR(view.viewBox().right - view.viewBox().left, width * 0.952f, 1e-3);
}

TEST_F(GLWidgetTest, DegenerateViewBoxesStillShowTheMap) {
  showAt(640, 480);
  load("extents_100x50.flm");
  view.setScaleX(100);  // scale 0: left equals right
  EXPECT_EQ(view.viewBox().left, view.viewBox().right);
  // Even a box of zero width must draw some red.
  EXPECT_GT(countInk(view.grabFramebuffer()).red, 0);

  // The scale is restored so the single-point map is framed normally.
  view.setScaleX(90);
  // Extents that are one point: the view is a square of a few map units around it.
  load("single_point.flm");
  const flowmap::Vec2 point = view.map()->data.minCorner();
  // A single point spans kLoneSpan map units, times scaleY, centred on the point.
  EXPECT_FLOAT_EQ(view.viewBox().top - view.viewBox().bottom,
                  flowmap::kLoneSpan * view.viewState().scaleY);
  EXPECT_FLOAT_EQ((view.viewBox().left + view.viewBox().right) / 2.0f, point.x);
  EXPECT_FLOAT_EQ((view.viewBox().top + view.viewBox().bottom) / 2.0f, point.y);
  ASSERT_TRUE(view.hasLabelFont());
  EXPECT_GT(countInk(view.grabFramebuffer()).black, 0);  // the labels at the one point
}

TEST_F(GLWidgetTest, SceneSurvivesANewContext) {
  showAt(640, 480);
  load("extents_100x50.flm");
  EXPECT_TRUE(view.hasLabelFont());
  const apptest::Ink before = countInk(view.grabFramebuffer());
  ASSERT_GT(before.red, 0);
  // The spy watches the old context, so it counts only its destruction.
  QSignalSpy released(view.context(), &QOpenGLContext::aboutToBeDestroyed);

  // Moving the view into another window gives it a new context: the old list and font are
  // released with the old context and made again for the new one.
  auto window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  // Re-parenting into a new top-level window gives the view a new GL context.
  layout->addWidget(&view);
  window->resize(640, 480);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_EQ(released.count(), 1);
  const apptest::Ink after = countInk(view.grabFramebuffer());
  // Red may differ somewhat under the new context, but must keep at least half of what it had.
  EXPECT_GT(after.red, before.red / 2);
  EXPECT_NE(view.displayListName(), 0u);
  EXPECT_TRUE(view.hasLabelFont());
  // The view is a fixture member, not owned by the window; it is taken out first so the window
  // does not delete it when destroyed.
  layout->removeWidget(&view);
  view.setParent(nullptr);
}

// Whether any two shown labels overlap.
bool anyOverlap(const std::vector<flowmap::PlacedLabel>& placed) {
  for (std::size_t i = 0; i < placed.size(); ++i) {
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      if (placed[i].shown && placed[j].shown && overlaps(placed[i].box, placed[j].box)) return true;
    }
  }
  return false;
}

std::size_t shownCount(const std::vector<flowmap::PlacedLabel>& placed) {
  std::size_t count = 0;
  // Each shown flag adds 1, each hidden one 0.
  for (const flowmap::PlacedLabel& p : placed) count += p.shown;
  return count;
}

TEST_F(GLWidgetTest, PlacedLabelsFollowZoomScaleAndSizeButNotPans) {
  showAt(640, 480);
  flowmap::OpenedMap opened = flowmap::openMap(FLOWMAP_EXAMPLE_FILE, view.sceneOptions());
  ASSERT_FALSE(opened.error);
  view.updateScene(std::move(opened.map), std::move(opened.scene));
  ASSERT_TRUE(view.hasLabelFont());
  const QImage plain = view.grabFramebuffer();
  // Placement is empty while labels are off, and again after they are turned off.
  EXPECT_TRUE(view.labelPlacement().empty()) << "off at start";
  // On and off again: the labels as the map draws them, the picture as before.
  view.setPlaceLabels(true);
  // Labels are placed when a frame is drawn, so a grab is needed before reading the placement.
  view.grabFramebuffer();
  view.setPlaceLabels(false);
  EXPECT_EQ(view.grabFramebuffer(), plain);
  EXPECT_TRUE(view.labelPlacement().empty());

  view.setPlaceLabels(true);
  const QImage placedFrame = view.grabFramebuffer();
  const std::vector<flowmap::PlacedLabel> placed = view.labelPlacement();
  // There is one placement per scene label, shown or hidden.
  ASSERT_EQ(placed.size(), view.scene().labels.size());
  EXPECT_FALSE(anyOverlap(placed));
  EXPECT_GT(shownCount(placed), 10u);
  EXPECT_LT(shownCount(placed), placed.size()) << "the states crowd in the east";
  EXPECT_NE(placedFrame, plain);

  // A pan moves every label alike: nothing is placed again.
  apptest::sendMouse(&view, QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
  apptest::sendMouse(&view, QEvent::MouseMove, {130, 110}, Qt::NoButton, Qt::RightButton);
  apptest::sendMouse(&view, QEvent::MouseButtonRelease, {130, 110}, Qt::RightButton, Qt::NoButton);
  view.grabFramebuffer();
  ASSERT_EQ(view.labelPlacement().size(), placed.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    // After a pan the boxes and shown flags are unchanged, because labels are not placed again.
    EXPECT_EQ(view.labelPlacement()[i].box.x0, placed[i].box.x0);
    EXPECT_EQ(view.labelPlacement()[i].shown, placed[i].shown);
  }

  // Zoom, scale and size place them again, for the view as it now is.
  const auto placedAgain = [&](const char* what, const std::function<void()>& change) {
    SCOPED_TRACE(what);
    const std::vector<flowmap::PlacedLabel> before = view.labelPlacement();
    change();
    view.grabFramebuffer();
    // A reference is enough, because the placement is not read again after the next change within
    // this call.
    const std::vector<flowmap::PlacedLabel>& after = view.labelPlacement();
    EXPECT_FALSE(anyOverlap(after));
    bool moved = false;
    for (std::size_t i = 0; i < after.size(); ++i) {
      moved = moved || after[i].box.x0 != before[i].box.x0 || after[i].shown != before[i].shown;
    }
    EXPECT_TRUE(moved);
  };
  placedAgain("zoom", [&] { apptest::sendWheel(&view, 240); });
  placedAgain("scale", [&] { view.setScaleX(80); });
  placedAgain("size", [&] { showAt(800, 500); });
}

TEST_F(GLWidgetTest, TheLegendFollowsTheWidthsAndTheZoom) {
  showAt(640, 480);
  load("extents_100x50.flm");
  view.grabFramebuffer();
  EXPECT_TRUE(view.legend().empty()) << "off at start";
  view.setShowLegend(true);
  const apptest::Ink ink = countInk(view.grabFramebuffer());
  const flowmap::Legend legend = view.legend();
  ASSERT_GE(legend.entries.size(), 3u);
  EXPECT_GT(ink.red, 0);
  // The legend frame sits in the bottom-left corner, in pixels of the 640 x 480 view.
  EXPECT_LT(legend.frame.x0, 20);
  EXPECT_GT(legend.frame.y1, 460);
  const float thickest = legend.entries.back().thickness;

  view.setMaxSplineWidth(3000);  // twice the width
  view.grabFramebuffer();
  // The thickest entry scales with the maximum width: doubling the width doubles it, within 1%.
  EXPECT_NEAR(view.legend().entries.back().thickness, 2 * thickest, 0.01f * thickest);
  apptest::sendWheel(&view, 120);  // magnified by 1 / 0.952
  view.grabFramebuffer();
  // One notch sets zoom to 0.952, and thickness grows by 1 divided by the zoom.
  EXPECT_NEAR(view.legend().entries.back().thickness, 2 * thickest / 0.952f, 0.01f * thickest);

  view.setShowLegend(false);
  view.grabFramebuffer();
  EXPECT_TRUE(view.legend().empty());
}

TEST_F(GLWidgetTest, TooltipsGiveTheFactsOfPlacesAndStrokesWithoutMouseTracking) {
  showAt(640, 480);
  load("extents_100x50.flm");
  // Mouse tracking stays off: facts are looked up only when a tooltip event arrives.
  EXPECT_FALSE(view.hasMouseTracking());
  const flowmap::PixelMap pixels = view.pixelMap();
  // Converts map coordinates to picture pixels, truncated to whole pixels.
  const auto at = [&](float x, float y) {
    return QPoint(static_cast<int>(pixels.pictureX(x)), static_cast<int>(pixels.pictureY(y)));
  };
  // Far (100, 50) carries 10 of the 15.
  EXPECT_EQ(view.factsAt(at(100, 50)), "Far\nFlow: 10 (66.7% of the total)");
  // A point away from places and strokes gives an empty string.
  EXPECT_EQ(view.factsAt(at(-30, 40)), "");
  EXPECT_TRUE(view.factsAt(at(50, 20)).startsWith("Middle\n"));

  // Through the tooltip event, as Qt sends it when the mouse rests.
  const QPoint far = at(100, 50);
  QHelpEvent help(QEvent::ToolTip, far, view.mapToGlobal(far));
  QApplication::sendEvent(&view, &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "Far\nFlow: 10 (66.7% of the total)");
  const QPoint empty = at(-30, 40);
  QHelpEvent nothing(QEvent::ToolTip, empty, view.mapToGlobal(empty));
  QApplication::sendEvent(&view, &nothing);
  // The tooltip hides after a delay, so the test waits for it rather than checking at once.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

}  // namespace
