// View > Merge Nearby Places and View > Place Symbols in the window, on the county map: the
// groups follow the wheel and keep the view, a group's tooltip lists its largest places, and
// the export command carries both options.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSlider>
#include <QTest>

#include "app/flow_map.h"
#include "app/main_widget.h"
#include "app/sidebar.h"
#include "app/view_export.h"
#include "app_test_support.h"
#include "render/glwidget.h"

namespace {

class MergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setErrorReporter([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.loadFile(QStringLiteral(FLOWMAP_BENCH_DATA_DIR "/ca_county_migration.flm"));
    ASSERT_NE(window.map(), nullptr);
  }
  GLWidget& view() { return *window.centralMainWidget()->glWidget; }
  Sidebar& sidebar() { return *window.centralMainWidget()->sidebar; }
  std::size_t drawn() const { return window.map()->data.destinations().size(); }

  FlowMap window;
};

TEST_F(MergeTest, GroupsFollowTheWheelAndKeepTheView) {
  const std::size_t all = drawn();
  EXPECT_FALSE(sidebar().mergeRadiusSlider->isVisibleTo(&window));
  window.mergePlacesViewAction()->setChecked(true);
  ASSERT_TRUE(window.map()->merge);
  EXPECT_TRUE(sidebar().mergeRadiusSlider->isVisibleTo(&window));
  EXPECT_EQ(window.mergeRadius(), 24.0f);
  const std::size_t fitted = drawn();
  EXPECT_LT(fitted, all / 10);

  // In, notch by notch: the groups split, and the relayout leaves the view where the wheel put it.
  for (int notch = 0; notch < 12; ++notch) apptest::sendWheel(&view(), 120);
  const flowmap::ViewState wheeled = view().viewState();
  QApplication::processEvents();
  EXPECT_GT(drawn(), fitted);
  const flowmap::ViewState after = view().viewState();
  EXPECT_EQ(after.zoom, wheeled.zoom);
  EXPECT_EQ(after.centerX, wheeled.centerX);
  EXPECT_EQ(after.centerY, wheeled.centerY);

  // A larger radius merges more; off draws every place again.
  const std::size_t at24 = drawn();
  sidebar().mergeRadiusSlider->setValue(64);
  EXPECT_LT(drawn(), at24);
  window.mergePlacesViewAction()->setChecked(false);
  EXPECT_FALSE(window.map()->merge);
  EXPECT_EQ(drawn(), all);
  EXPECT_FALSE(sidebar().mergeRadiusSlider->isVisibleTo(&window));
}

TEST_F(MergeTest, SymbolsTooltipsAndTheExportCommand) {
  window.mergePlacesViewAction()->setChecked(true);
  window.placeSymbolsViewAction()->setChecked(true);
  view().setShowLegend(true);
  view().grabFramebuffer();
  ASSERT_FALSE(view().symbols().empty());
  EXPECT_EQ(view().symbols().size(), drawn());
  EXPECT_FALSE(view().legend().circles.empty());

  // The group of most places lists its ten largest and how many more.
  const flowmap::FlowNode* biggest = nullptr;
  std::size_t most = 0;
  for (const flowmap::FlowNode* node : window.map()->data.destinations()) {
    const auto* members = window.map()->merge->membersOf(node);
    if (members != nullptr && members->size() > most) {
      most = members->size();
      biggest = node;
    }
  }
  ASSERT_GT(most, 11u);
  const flowmap::PixelMap pixels = view().pixelMap();
  const QPoint at(static_cast<int>(pixels.pictureX(static_cast<double>(biggest->position.x))),
                  static_cast<int>(pixels.pictureY(static_cast<double>(biggest->position.y))));
  const QString facts = view().factsAt(at);
  EXPECT_TRUE(facts.startsWith(QString::fromStdString(biggest->name) + "\n"))
      << facts.toStdString();
  EXPECT_TRUE(facts.endsWith(QStringLiteral("and %1 more").arg(most - 10))) << facts.toStdString();

  const ShownView shown = window.shownView();
  const std::string picture = shownCommand(shown, exportOptionsFor(shown, "png", "m.png"));
  EXPECT_NE(picture.find("--merge-radius 24 --symbols"), std::string::npos) << picture;
  const std::string data = shownCommand(shown, exportOptionsFor(shown, "json", "m.json"));
  EXPECT_NE(data.find("--view "), std::string::npos) << data;
  EXPECT_EQ(data.find("--symbols"), std::string::npos) << data;
}

}  // namespace
