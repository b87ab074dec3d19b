// Loads off the GUI thread: a long one shows its stage and a Cancel button while the window
// goes on repainting, and Cancel, like an error found during the load, leaves the map that
// was on screen exactly as it was.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/flow_map.h"
#include "app/load_task.h"
#include "app/main_widget.h"
#include "app/sidebar.h"
#include "app_test_support.h"
#include "render/glwidget.h"
#include "scene/scene_builder.h"

namespace {

using apptest::countInk;
using apptest::fixturePath;
using flowmap::LoadStage;

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setFileChooser([this] { return nextFile; });
    window.setErrorReporter([this](const QString& message) { errors.push_back(message); });
    // Holds the loading thread at one stage until the test lets it go.
    window.setLoadHook([this](LoadStage stage) {
      if (static_cast<int>(stage) != holdAt || released) return;
      held = true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!released && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  void open(const QString& path) {
    nextFile = path;
    window.loadDataSet();
  }

  // Opens path with the load held at stage; once the progress dialog shows, runs during on
  // the GUI thread with it and then lets the load go on.
  void openHeld(const QString& path, LoadStage stage,
                const std::function<void(QProgressDialog&)>& during) {
    holdAt = static_cast<int>(stage);
    held = false;
    released = false;
    bool ran = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* dialog = window.findChild<QProgressDialog*>();
      if (ran || !held || dialog == nullptr || !dialog->isVisible()) return;
      ran = true;
      during(*dialog);
      released = true;
    });
    watch.start();
    open(path);
    released = true;
    holdAt = -1;
    EXPECT_TRUE(ran) << "the progress dialog showed while the load was held";
  }

  GLWidget& view() { return *window.centralMainWidget()->glWidget; }

  FlowMap window;
  QString nextFile;
  std::vector<QString> errors;
  std::atomic<int> holdAt{-1};
  std::atomic<bool> held{false};
  std::atomic<bool> released{false};
};

// What the screen shows of a map, to compare before and after.
struct Shown {
  const flowmap::LaidOutMap* map;
  std::size_t strokes;
  unsigned int list;
  flowmap::ViewBox box;
  int red;
};

TEST_F(LoadTest, CancelAtAnyStageKeepsTheMapOnScreenAsItWas) {
  open(fixturePath("extents_100x50.flm"));
  ASSERT_TRUE(errors.empty());
  EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr) << "a quick load shows no dialog";
  const Shown before{window.map(), view().scene().strokes.size(), view().displayListName(),
                     view().viewBox(), countInk(view().grabFramebuffer()).red};
  ASSERT_GT(before.red, 0);

  for (const LoadStage stage :
       {LoadStage::Reading, LoadStage::Clustering, LoadStage::Routing, LoadStage::Drawing}) {
    SCOPED_TRACE(loadStageText(stage).toStdString());
    openHeld(QStringLiteral(FLOWMAP_EXAMPLE_FILE), stage, [&](QProgressDialog& dialog) {
      EXPECT_TRUE(window.isLoading());
      EXPECT_TRUE(dialog.labelText().contains(loadStageText(stage)))
          << dialog.labelText().toStdString();
      // The window still draws, and draws the old map.
      EXPECT_EQ(countInk(view().grabFramebuffer()).red, before.red);
      // A second load is refused while this one runs.
      window.loadFile(fixturePath("second_map.flm"));
      EXPECT_EQ(window.map(), before.map);
      auto* cancel = dialog.findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      cancel->click();
    });
    EXPECT_FALSE(window.isLoading());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(window.map(), before.map);
    EXPECT_EQ(view().map(), before.map);
    EXPECT_EQ(view().scene().strokes.size(), before.strokes);
    EXPECT_EQ(view().displayListName(), before.list);
    EXPECT_EQ(view().viewBox().left, before.box.left);
    EXPECT_EQ(view().viewBox().top, before.box.top);
    EXPECT_EQ(countInk(view().grabFramebuffer()).red, before.red);
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr) << "the dialog went with the load";
  }

  // Not cancelled: the held load goes on to show its map.
  openHeld(QStringLiteral(FLOWMAP_EXAMPLE_FILE), LoadStage::Clustering, [](QProgressDialog&) {});
  EXPECT_TRUE(errors.empty());
  EXPECT_NE(window.map(), before.map);
  EXPECT_GT(view().scene().strokes.size(), before.strokes);
}

TEST_F(LoadTest, AnErrorFoundDuringALongLoadIsReportedAndTheMapStays) {
  open(fixturePath("extents_100x50.flm"));
  ASSERT_TRUE(errors.empty());
  const Shown before{window.map(), view().scene().strokes.size(), view().displayListName(),
                     view().viewBox(), countInk(view().grabFramebuffer()).red};

  openHeld(fixturePath("missing_flow.flm"), LoadStage::Reading, [](QProgressDialog&) {});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(":4:")) << errors[0].toStdString();
  EXPECT_EQ(window.map(), before.map);
  EXPECT_EQ(view().map(), before.map);
  EXPECT_EQ(view().scene().strokes.size(), before.strokes);
  EXPECT_EQ(view().displayListName(), before.list);
  EXPECT_EQ(view().viewBox().left, before.box.left);
  EXPECT_EQ(countInk(view().grabFramebuffer()).red, before.red);
  EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
}

TEST_F(LoadTest, WidthsAndBoxesChangedDuringALoadAreTheNewMapsOwn) {
  openHeld(QStringLiteral(FLOWMAP_EXAMPLE_FILE), LoadStage::Clustering, [&](QProgressDialog&) {
    window.centralMainWidget()->sidebar->maxWidthSlider->setValue(3000);
    window.centralMainWidget()->sidebar->boundingBoxCheckBox->setChecked(true);
  });
  ASSERT_TRUE(errors.empty());
  ASSERT_NE(window.map(), nullptr);
  const flowmap::SceneOptions options = view().sceneOptions();
  EXPECT_TRUE(options.showBoundingBoxes);
  const flowmap::Scene expected = flowmap::buildScene(window.map()->root, options);
  ASSERT_EQ(view().scene().strokes.size(), expected.strokes.size());
  EXPECT_FALSE(view().scene().boxes.empty());
  EXPECT_EQ(view().scene().boxes.size(), expected.boxes.size());
  for (std::size_t i = 0; i < expected.strokes.size(); ++i) {
    EXPECT_EQ(view().scene().strokes[i].width, expected.strokes[i].width);
  }
}

TEST_F(LoadTest, ClosingTheWindowStopsTheLoad) {
  openHeld(QStringLiteral(FLOWMAP_EXAMPLE_FILE), LoadStage::Clustering,
           [&](QProgressDialog&) { window.close(); });
  EXPECT_EQ(window.map(), nullptr);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
