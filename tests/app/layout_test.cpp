// View > Layout and the spiral angle in the side panel: a change lays the map on screen out
// again and keeps the view; a spiral map follows the stroke widths; a layout that cannot be
// made leaves the map and the choice as they were.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "app/flow_map.h"
#include "app/main_widget.h"
#include "app/map_layout.h"
#include "app/sidebar.h"
#include "app_test_support.h"
#include "layout/edge_curve.h"
#include "render/glwidget.h"
#include "scene/open_map.h"

namespace {

bool hasRoutingNodes(const flowmap::FlowNode* root) {
  for (const flowmap::FlowNode* node : root->descendants()) {
    if (node->kind == flowmap::NodeKind::EdgeRoute) return true;
  }
  return false;
}

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setErrorReporter([this](const QString& message) { errors.push_back(message); });
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  MapLayout& layout() { return *window.mapLayout(); }
  QAction* entry(int index) { return layout().layoutMenu()->actions().at(index); }
  GLWidget& view() { return *window.centralMainWidget()->glWidget; }
  Sidebar& panel() { return *window.centralMainWidget()->sidebar; }

  // Pans, zooms and stretches the view away from where a load leaves it.
  void moveTheView() {
    const flowmap::ViewState loaded = view().viewState();
    apptest::sendMouse(&view(), QEvent::MouseButtonPress, {300, 300}, Qt::RightButton,
                       Qt::RightButton);
    apptest::sendMouse(&view(), QEvent::MouseMove, {380, 340}, Qt::NoButton, Qt::RightButton);
    apptest::sendMouse(&view(), QEvent::MouseButtonRelease, {380, 340}, Qt::RightButton,
                       Qt::NoButton);
    apptest::sendWheel(&view(), 120);
    panel().scaleXSlider->setValue(70);
    ASSERT_NE(view().viewState().centerX, loaded.centerX);
    ASSERT_NE(view().viewState().centerY, loaded.centerY);
    ASSERT_NE(view().viewState().zoom, loaded.zoom);
  }

  FlowMap window;
  std::vector<QString> errors;
};

TEST_F(LayoutTest, ClusteredAtStartWithTheAngleHidden) {
  ASSERT_NE(layout().layoutMenu(), nullptr);
  EXPECT_EQ(layout().layoutMenu()->title(), "Layout");
  ASSERT_EQ(layout().layoutMenu()->actions().size(), 2);
  EXPECT_EQ(entry(0)->text(), "Clustered");
  EXPECT_EQ(entry(1)->text(), "Spiral");
  EXPECT_TRUE(entry(0)->isChecked());
  EXPECT_FALSE(entry(1)->isChecked());
  EXPECT_FALSE(panel().spiralAngleSlider->isVisible());
  EXPECT_FALSE(panel().spiralAngleCaption->isVisible());
  EXPECT_EQ(layout().choice().kind, flowmap::LayoutKind::Clustered);

  // Chosen before any map: the first map comes laid out as a spiral.
  entry(1)->trigger();
  EXPECT_TRUE(panel().spiralAngleSlider->isVisible());
  EXPECT_EQ(panel().spiralAngleCaption->text(), "Spiral angle: ");
  EXPECT_EQ(panel().spiralAngleValue->text(), "25");
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  ASSERT_TRUE(window.map());
  EXPECT_EQ(window.map()->layout.kind, flowmap::LayoutKind::Spiral);
  EXPECT_TRUE(hasRoutingNodes(window.map()->root));
  EXPECT_TRUE(errors.empty());
}

TEST_F(LayoutTest, ASwitchLaysTheMapOutAgainAndKeepsTheView) {
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  ASSERT_TRUE(window.map());
  const std::size_t clusteredStrokes = view().scene().strokes.size();
  moveTheView();
  const flowmap::ViewState before = view().viewState();
  const flowmap::ViewBox boxBefore = view().viewBox();

  entry(1)->trigger();
  ASSERT_TRUE(errors.empty());
  EXPECT_TRUE(entry(1)->isChecked());
  EXPECT_EQ(window.map()->layout.kind, flowmap::LayoutKind::Spiral);
  EXPECT_EQ(view().map(), window.map());
  EXPECT_TRUE(hasRoutingNodes(window.map()->root));
  EXPECT_NE(view().scene().strokes.size(), clusteredStrokes);
  const flowmap::ViewState after = view().viewState();
  EXPECT_EQ(after.zoom, before.zoom);
  EXPECT_EQ(after.centerX, before.centerX);
  EXPECT_EQ(after.centerY, before.centerY);
  EXPECT_EQ(after.scaleX, before.scaleX);
  EXPECT_EQ(view().viewBox().left, boxBefore.left);
  EXPECT_EQ(view().viewBox().top, boxBefore.top);

  // And back: the clustered tree as a fresh load makes it.
  entry(0)->trigger();
  EXPECT_EQ(window.map()->layout.kind, flowmap::LayoutKind::Clustered);
  EXPECT_FALSE(hasRoutingNodes(window.map()->root));
  EXPECT_EQ(view().scene().strokes.size(), clusteredStrokes);
  EXPECT_EQ(view().viewState().centerX, before.centerX);
  EXPECT_FALSE(panel().spiralAngleSlider->isVisible());
}

TEST_F(LayoutTest, TheAngleAndTheWidthsLayASpiralMapOutAgain) {
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  ASSERT_TRUE(window.map());
  // In the clustered layout neither the angle nor a width changes the tree.
  const flowmap::LaidOutMap* clustered = window.map();
  layout().setSpiralAngle(30.0f);
  panel().maxWidthSlider->setValue(1000);
  QTest::qWait(MapLayout::kWidthRestMs * 2);
  EXPECT_EQ(window.map(), clustered);

  entry(1)->trigger();
  EXPECT_EQ(window.map()->layout.spiralAngle, 30.0f);
  EXPECT_EQ(panel().spiralAngleValue->text(), "30");
  moveTheView();
  const flowmap::ViewState before = view().viewState();

  const flowmap::LaidOutMap* thirty = window.map();
  panel().spiralAngleSlider->setValue(38);
  EXPECT_NE(window.map(), thirty);
  EXPECT_EQ(window.map()->layout.spiralAngle, 38.0f);
  EXPECT_EQ(view().viewState().centerX, before.centerX);
  EXPECT_EQ(view().viewState().zoom, before.zoom);

  // The strokes get their new width at once; the layout follows once the slider rests.
  const flowmap::LaidOutMap* beforeWidths = window.map();
  panel().maxWidthSlider->setValue(2500);
  EXPECT_EQ(view().sceneOptions().maxSplineWidth, 2.5f);
  EXPECT_EQ(window.map(), beforeWidths);
  QTRY_VERIFY_WITH_TIMEOUT(window.map() != beforeWidths, MapLayout::kWidthRestMs * 20);
  EXPECT_EQ(view().viewState().centerX, before.centerX);
  EXPECT_TRUE(errors.empty());
}

// View > Widths in Pixels: the sliders read pixels, every stroke is as wide on screen as the
// width rule makes it in pixels, and stays so after a zoom, as the legend does; a spiral map is
// laid out again for the new widths in map units once the zoom has rested.
TEST_F(LayoutTest, WidthsInPixelsKeepTheirSizeOnScreenAtAnyZoom) {
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  ASSERT_TRUE(window.map());
  window.legendViewAction()->setChecked(true);
  window.widthsInPixelsViewAction()->setChecked(true);
  EXPECT_EQ(panel().minWidthValue->text(), "0.2 px");
  EXPECT_EQ(panel().maxWidthValue->text(), "15 px");
  // Strokes on screen as wide as the rule makes them in pixels, once a zoom has settled.
  const auto expectPixelWidths = [this] {
    QTRY_VERIFY(!view().isInteracting());
    view().grabFramebuffer();
    const flowmap::PixelMap pixels = view().pixelMap();
    const double span = std::sqrt(pixels.unitsPerPixelX() * pixels.unitsPerPixelY());
    const float total = window.map()->root->flow;
    ASSERT_FALSE(view().scene().strokes.empty());
    for (const flowmap::Stroke& stroke : view().scene().strokes) {
      const double expected =
          static_cast<double>(flowmap::flowWidth(stroke.flow, total, 0.2f, 15.0f));
      ASSERT_NEAR(static_cast<double>(stroke.width) / span, expected, expected * 1e-4);
    }
  };
  const auto legendThickness = [this] { return view().legend().entries.back().thickness; };
  expectPixelWidths();
  const float thickness = legendThickness();
  apptest::sendWheel(&view(), 360);
  expectPixelWidths();
  EXPECT_NEAR(legendThickness(), thickness, thickness * 1e-4f);

  entry(1)->trigger();
  ASSERT_EQ(window.map()->layout.kind, flowmap::LayoutKind::Spiral);
  expectPixelWidths();
  const flowmap::LaidOutMap* before = window.map();
  apptest::sendWheel(&view(), -600);
  expectPixelWidths();
  QTRY_VERIFY_WITH_TIMEOUT(window.map() != before, MapLayout::kWidthRestMs * 20);
  expectPixelWidths();

  // Back in map units, the sliders' positions read as they did.
  window.widthsInPixelsViewAction()->setChecked(false);
  EXPECT_EQ(panel().maxWidthValue->text(), "1.5");
  EXPECT_EQ(view().sceneOptions().maxSplineWidth, 1.5f);
  EXPECT_TRUE(errors.empty());
}

TEST_F(LayoutTest, ALayoutThatCannotBeMadeLeavesTheMapAndTheChoice) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("map.flm");
  ASSERT_TRUE(QFile::copy(QStringLiteral(FLOWMAP_EXAMPLE_FILE), path));
  window.loadFile(path);
  ASSERT_TRUE(window.map());
  const flowmap::LaidOutMap* shown = window.map();
  // The map is read again for a new layout; now it is gone.
  ASSERT_TRUE(QFile::remove(path));
  entry(1)->trigger();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(window.map(), shown);
  EXPECT_EQ(layout().choice().kind, flowmap::LayoutKind::Clustered);
  EXPECT_TRUE(entry(0)->isChecked());
  EXPECT_FALSE(entry(1)->isChecked());
  EXPECT_FALSE(panel().spiralAngleSlider->isVisible());
}

}  // namespace
