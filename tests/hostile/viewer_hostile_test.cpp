// The viewer on hostile files, through its load hook: each gives a map or a clear error, and
// after an error the map on screen is the one shown before.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTest>
#include <string>
#include <vector>

#include "app/flow_map.h"
#include "app/main_widget.h"
#include "render/glwidget.h"
#include "scene/scene_builder.h"
#include "tests/hostile/hostile_cases.h"
#include "tests/hostile/hostile_support.h"

namespace flowmap::hostile {
namespace {

std::string caseName(const ::testing::TestParamInfo<HostileCase>& param) {
  return param.param.name;
}

// The window takes its next file from nextFile instead of a dialog, and errors go into errors
// instead of on screen. Each test first opens the example map, then the hostile file, and
// compares.
class ViewerHostile : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    window.setFileChooser([this] { return nextFile; });
    window.setErrorReporter([this](const QString& message) { errors.push_back(message); });
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  void open(const std::string& path) {
    nextFile = QString::fromStdString(path);
    // loadDataSet asks the chooser, so nextFile must be set before it.
    window.loadDataSet();
    // Draw a frame, so the display list of whatever is shown is replayed too.
    view().grabFramebuffer();
  }

  GLWidget& view() { return *window.centralMainWidget()->glWidget; }

  void checkCase(const HostileCase& c) {
    open(FLOWMAP_EXAMPLE_FILE);
    ASSERT_TRUE(errors.empty());
    const LaidOutMap* before = window.map();
    ASSERT_NE(before, nullptr);
    // Counts of the example map's scene, compared after a refusal to show that the scene was not
    // rebuilt.
    const std::size_t labelsBefore = view().scene().labels.size();
    const std::size_t strokesBefore = view().scene().strokes.size();

    TempDir dir;
    const auto input = dir.file(std::string(c.name) + ".flm");
    writeCase(c, input);
    open(input.string());

    const bool refused = !errors.empty();
    // With Either, a case passes as map or error, but the checks below still apply to whichever
    // happened.
    if (c.expected != Outcome::Either) {
      EXPECT_EQ(refused, c.expected == Outcome::Error);
    }
    if (refused) {
      // A refused file gives exactly one report.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors.front().toStdString().find(c.errorText), std::string::npos)
          << errors.front().toStdString();
      EXPECT_LT(errors.front().size(), 1000) << "an error message stays short";
      // Compares pointers: a refused load must not replace the LaidOutMap held by the window or by
      // the view.
      EXPECT_EQ(window.map(), before) << "the previous map stays";
      EXPECT_EQ(view().map(), before);
      EXPECT_EQ(view().scene().labels.size(), labelsBefore);
      EXPECT_EQ(view().scene().strokes.size(), strokesBefore);
    } else {
      // A different pointer means a new map was laid out; findNonFinite must also find nothing in
      // its scene.
      EXPECT_NE(window.map(), before);
      EXPECT_FALSE(view().scene().labels.empty()) << "at least the source is labelled";
      EXPECT_EQ(findNonFinite(view().scene()), std::nullopt);
    }
  }

  FlowMap window;
  QString nextFile;
  std::vector<QString> errors;
};

TEST_P(ViewerHostile, ShowsAMapOrAnErrorAndKeepsThePreviousMap) {
  checkCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ViewerHostile, ::testing::ValuesIn(hostileCases()), caseName);

// A fixture of its own gives the slow cases a separate suite name, so a filter can run or skip
// them apart.
class ViewerHostileSlow : public ViewerHostile {};

TEST_P(ViewerHostileSlow, ShowsAMapOrAnErrorAndKeepsThePreviousMap) {
  checkCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ViewerHostileSlow, ::testing::ValuesIn(slowHostileCases()),
                         caseName);

}  // namespace
}  // namespace flowmap::hostile

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing happens at build time, where there may be no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // Called before the QApplication is constructed.
  GLWidget::setDefaultSurfaceFormat();
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
