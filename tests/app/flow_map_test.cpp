/*
 * Tests drive the FlowMap main window through its menus, keyboard shortcuts, sidebar controls,
 * file loading and drag-and-drop, then check the GLWidget's view state, built scene and rendered
 * framebuffer. The fixture swaps the file chooser and error reporter for lambdas. Tests can then
 * script the next path, count dialog calls and collect error messages instead of showing real
 * dialogs. Each check reads the view and sidebar through the window's central widget. Tests that
 * count pixels first show the window at a fixed size, so rendered frames exist and pixel
 * thresholds stay comparable.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <memory>
#include <set>
#include <utility>

#include "app/flow_map.h"
#include "app/main_widget.h"
#include "app/sidebar.h"
#include "app_test_support.h"
#include "render/glwidget.h"
#include "scene/fit.h"

namespace {

using apptest::countInk;
using apptest::fixturePath;

// Gathers label texts into an ordered set, so comparisons ignore label order and a repeated text
// counts once.
std::set<std::string> labelTexts(const flowmap::Scene& scene) {
  std::set<std::string> texts;
  for (const flowmap::Label& label : scene.labels) texts.insert(label.text);
  return texts;
}

// A window whose file dialog and message box are replaced by scripted answers.
class FlowMapTest : public ::testing::Test {
 protected:
  // The chooser lambda counts every call and returns whatever nextFile holds at that moment, so an
  // empty QString acts as a cancelled dialog. Errors are appended in arrival order, so tests can
  // index them as errors[0], errors[1].
  void SetUp() override {
    window.setFileChooser([this] {
      ++dialogs;
      return nextFile;
    });
    window.setErrorReporter([this](const QString& message) { errors.push_back(message); });
  }

  // nextFile must be set before loadDataSet, because the chooser lambda reads it only when the
  // load asks for a file.
  void open(const QString& path) {
    nextFile = path;
    window.loadDataSet();
  }

  // Waits for exposure so grabFramebuffer returns a drawn frame. The fixed 1000x600 size keeps the
  // pixel-count thresholds in later tests comparable from run to run.
  void showWindow() {
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Both accessors dereference without a null check; they rely on the window having built its
  // central widget and sidebar.
  GLWidget& view() { return *window.centralMainWidget()->glWidget; }
  Sidebar& sidebar() { return *window.centralMainWidget()->sidebar; }

  FlowMap window;
  QString nextFile;
  int dialogs = 0;
  std::vector<QString> errors;
};

// Of the eight File entries, positions 0, 1, 3, 4, 5, 6 and 7 are pinned to known actions;
// position 2 is not checked here.
TEST_F(FlowMapTest, FileMenuHoldsOpenDataAndExit) {
  QMenu* menu = window.fileMenuBarMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), "File");
  // File comes first; View follows.
  ASSERT_EQ(window.menuBar()->actions().size(), 2);
  EXPECT_EQ(window.menuBar()->actions().front()->menu(), menu);
  const QList<QAction*> all = menu->actions();
  ASSERT_EQ(all.size(), 8);
  EXPECT_EQ(all[1], window.importFlowsAction());
  EXPECT_EQ(all[3], window.exportPictureAction());
  EXPECT_EQ(all[4], window.exportDataAction());
  EXPECT_EQ(all[5], window.exportPageAction());
  EXPECT_EQ(all[5]->text(), "Export Web Page…");
  // Open Data, the separator and Exit as they were.
  const QList<QAction*> actions{all[0], all[6], all[7]};
  EXPECT_EQ(actions[0], window.openDataAction());
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2], window.exitDataAction());

  EXPECT_EQ(actions[0]->text(), "Open Data");
  EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(actions[0]->statusTip(), "Opens a dataset");
  EXPECT_EQ(actions[2]->text(), "Exit");
  EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_EQ(actions[2]->statusTip(), "Exit the application");
}

TEST_F(FlowMapTest, ViewMenuHoldsPlaceLabelsLegendColourByFlowAndFitMapAllOffAtStart) {
  QMenu* menu = window.viewMenuBarMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), "View");
  EXPECT_EQ(window.menuBar()->actions().at(1)->menu(), menu);
  // Place Labels, Legend, Colour by Flow, Label Halos, Widths in Pixels, a separator and Fit
  // Map; the geography's submenus follow.
  const QList<QAction*> actions = menu->actions();
  // At least seven rather than exactly, because the geography's submenus follow the separator and
  // Fit Map, and their count is not fixed.
  ASSERT_GE(actions.size(), 7);
  EXPECT_EQ(actions[0], window.placeLabelsViewAction());
  EXPECT_EQ(actions[1], window.legendViewAction());
  EXPECT_EQ(actions[2], window.colourByFlowViewAction());
  EXPECT_EQ(actions[3], window.labelHalosViewAction());
  EXPECT_EQ(actions[4], window.widthsInPixelsViewAction());
  EXPECT_TRUE(actions[5]->isSeparator());
  EXPECT_EQ(actions[6], window.fitMapViewAction());
  EXPECT_EQ(actions[0]->text(), "Place Labels");
  EXPECT_EQ(actions[1]->text(), "Legend");
  EXPECT_EQ(actions[2]->text(), "Colour by Flow");
  EXPECT_EQ(actions[3]->text(), "Label Halos");
  EXPECT_EQ(actions[4]->text(), "Widths in Pixels");
  EXPECT_EQ(actions[6]->text(), "Fit Map");
  // Only the five options are checkable; all start unchecked, which matches the view flags checked
  // just below.
  for (QAction* option : {actions[0], actions[1], actions[2], actions[3], actions[4]}) {
    EXPECT_TRUE(option->isCheckable());
    EXPECT_FALSE(option->isChecked());
  }
  EXPECT_FALSE(actions[6]->isCheckable());
  EXPECT_EQ(actions[6]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
  EXPECT_FALSE(view().placesLabels());
  EXPECT_FALSE(view().showsLegend());
  EXPECT_FALSE(view().sceneOptions().colourByFlow);
  EXPECT_FALSE(view().sceneOptions().labelHalos);

  // setChecked emits toggled synchronously, so the view's flag can be read straight after, with no
  // event loop and no reload.
  actions[0]->setChecked(true);
  EXPECT_TRUE(view().placesLabels());
  actions[1]->setChecked(true);
  EXPECT_TRUE(view().showsLegend());
  actions[0]->setChecked(false);
  EXPECT_FALSE(view().placesLabels());
  actions[3]->setChecked(true);
  EXPECT_TRUE(view().sceneOptions().labelHalos);
  // Halos reach both the stored options and the built scene, which shows that toggling rebuilds
  // the scene and not only the setting.
  EXPECT_TRUE(view().scene().labelHalos);
}

TEST_F(FlowMapTest, ColourByFlowColoursTheMapOnScreenAndTheNextOne) {
  window.loadFile(apptest::fixturePath("second_map.flm"));
  ASSERT_TRUE(errors.empty());
  ASSERT_FALSE(view().scene().strokes.empty());
  // An empty strokeColors list means no per-stroke colours, so every stroke is drawn in the
  // default red.
  EXPECT_TRUE(view().scene().strokeColors.empty()) << "every stroke red at start";
  window.colourByFlowViewAction()->setChecked(true);
  // Switching the option on gives exactly one colour per stroke. The next load keeps that setting,
  // and switching it off empties the list again.
  EXPECT_EQ(view().scene().strokeColors.size(), view().scene().strokes.size());
  // A map loaded now is coloured as well.
  window.loadFile(apptest::fixturePath("extents_100x50.flm"));
  ASSERT_TRUE(errors.empty());
  ASSERT_FALSE(view().scene().strokes.empty());
  EXPECT_EQ(view().scene().strokeColors.size(), view().scene().strokes.size());
  window.colourByFlowViewAction()->setChecked(false);
  EXPECT_TRUE(view().scene().strokeColors.empty());
}

TEST_F(FlowMapTest, ShortcutsOpenTheDialogAndCloseTheWindow) {
  showWindow();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Ctrl+O reaches the chooser once; nextFile is empty, so nothing loads and no error is reported.
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(errors.empty());

  // As in main: the last window closing ends the event loop with status 0.
  QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
  // The connection handle is kept so it can be removed after exec; otherwise later windows closing
  // in other tests would also quit the application.
  const auto quit =
      QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit);
  // A zero-delay timer sends Ctrl+E only after exec has started the loop, so closing the window
  // can end that loop through lastWindowClosed and quit, which gives status 0.
  QTimer::singleShot(0, [this] { QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier); });
  // Scoped to this test: a stray timer would end whatever event loop runs five seconds later.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // If Exit fails to close the window, the watchdog ends the loop with 3 after five seconds, so
  // exec's result fails the check instead of hanging.
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(3); });
  watchdog.start(5000);
  EXPECT_EQ(QApplication::exec(), 0);
  QObject::disconnect(quit);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(lastClosed.count(), 1);
}

// Records every text looked up, with its context.
class RecordingTranslator : public QTranslator {
 public:
  // Records each context and source pair and returns an empty string. Qt then falls back to the
  // source text, so the window builds normally while every lookup is logged.
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    (void)disambiguation;
    (void)n;
    looked.emplace(context, sourceText);
    return {};
  }
  bool isEmpty() const override { return false; }
  // Mutable because translate is const but must still record each lookup.
  mutable std::set<std::pair<std::string, std::string>> looked;
};

TEST(FlowMapTranslationTest, TextsAreLookedUpInTheirClassContexts) {
  RecordingTranslator translator;
  QCoreApplication::installTranslator(&translator);
  { FlowMap window; }
  QCoreApplication::removeTranslator(&translator);
  const std::pair<std::string, std::string> expected[] = {
      {"FlowMap", "Open Data"},
      {"FlowMap", "Ctrl+O"},
      {"FlowMap", "Opens a dataset"},
      {"FlowMap", "Exit"},
      {"FlowMap", "Ctrl+E"},
      {"FlowMap", "File"},
      {"FlowMap", "View"},
      {"FlowMap", "Place Labels"},
      {"FlowMap", "Legend"},
      {"FlowMap", "Fit Map"},
      {"FlowMap", "Ctrl+0"},
      {"Sidebar", "Draw Bounding Boxes"},
      {"Sidebar", "Scale X: "},
      {"Sidebar", "Scale Y: "},
      {"Sidebar", "min LineWidth: "},
      {"Sidebar", "max LineWidth: "},
      {"Sidebar", "Spiral angle: "},
      {"MapLayout", "Layout"},
      {"MapLayout", "Clustered"},
      {"MapLayout", "Spiral"},
  };
  // Only presence is checked, so extra lookups or repeated ones do not fail the test.
  for (const auto& entry : expected) {
    EXPECT_TRUE(translator.looked.count(entry)) << entry.first << " / " << entry.second;
  }
}

// Exactly one of viewField and optionField is set in each case. Member pointers let one loop cover
// sliders that feed ViewState and sliders that feed SceneOptions.
struct SliderCase {
  const char* name;
  QSlider* Sidebar::*slider;
  int value;
  float flowmap::ViewState::*viewField;
  float flowmap::SceneOptions::*optionField;
  float expected;
};

TEST_F(FlowMapTest, SlidersReachTheViewConverted) {
  // Scale sliders map a value v to 10 - v/10 (90 gives 1.0, 1 gives 9.9, 99 gives 0.1, 37 gives
  // 6.3). Width sliders map v to v/1000 (20 gives 0.02, 8500 gives 8.5, 1 gives 0.001).
  const SliderCase cases[] = {
      {"scale x 90", &Sidebar::scaleXSlider, 90, &flowmap::ViewState::scaleX, nullptr, 1.0f},
      {"scale x 1", &Sidebar::scaleXSlider, 1, &flowmap::ViewState::scaleX, nullptr, 9.9f},
      {"scale y 99", &Sidebar::scaleYSlider, 99, &flowmap::ViewState::scaleY, nullptr, 0.1f},
      {"scale y 37", &Sidebar::scaleYSlider, 37, &flowmap::ViewState::scaleY, nullptr, 6.3f},
      {"min width 20", &Sidebar::minWidthSlider, 20, nullptr,
       &flowmap::SceneOptions::minSplineWidth, 0.02f},
      {"min width 8500", &Sidebar::minWidthSlider, 8500, nullptr,
       &flowmap::SceneOptions::minSplineWidth, 8.5f},
      {"max width 1500", &Sidebar::maxWidthSlider, 1500, nullptr,
       &flowmap::SceneOptions::maxSplineWidth, 1.5f},
      {"max width 1", &Sidebar::maxWidthSlider, 1, nullptr, &flowmap::SceneOptions::maxSplineWidth,
       0.001f},
  };
  auto fieldOf = [&](const SliderCase& c) {
    // Reads the ViewState field when one is given and the SceneOptions field otherwise.
    return c.viewField ? view().viewState().*(c.viewField) : view().sceneOptions().*(c.optionField);
  };
  for (const SliderCase& c : cases) {
    SCOPED_TRACE(c.name);
    QSlider* slider = sidebar().*(c.slider);
    // Dragged: the handle is held while it moves.
    slider->setSliderDown(true);
    slider->setSliderPosition(c.value);
    slider->setSliderDown(false);
    EXPECT_FLOAT_EQ(fieldOf(c), c.expected);
    // A keyboard step reaches the view too, for every slider.
    const int before = slider->value();
    // Steps down unless the slider already sits at its minimum, where it steps up instead. The
    // ASSERT proves the step actually changed the value.
    slider->triggerAction(before > slider->minimum() ? QAbstractSlider::SliderSingleStepSub
                                                     : QAbstractSlider::SliderSingleStepAdd);
    ASSERT_NE(slider->value(), before);
    // Recomputes the expected field from the new slider value with the same two formulas used in
    // the table above.
    const float stepped =
        static_cast<float>(c.viewField ? 10 - slider->value() / 10.0 : slider->value() / 1000.0);
    EXPECT_FLOAT_EQ(fieldOf(c), stepped);
  }
}

TEST_F(FlowMapTest, ScaleSliderRescalesTheShownView) {
  showWindow();
  open(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  const float width = view().viewBox().right - view().viewBox().left;
  QTest::keyClick(sidebar().scaleXSlider, Qt::Key_PageDown);  // 90 -> 80: scale 1 -> 2
  // Doubling the X scale doubles the visible width of the view box; the tolerance is 0.1 percent
  // of the original width.
  EXPECT_NEAR(view().viewBox().right - view().viewBox().left, 2.0f * width, 1e-3f * width);
}

TEST_F(FlowMapTest, BoxCheckBoxSwitchesBoxesInTheScene) {
  open(fixturePath("extents_100x50.flm"));
  EXPECT_TRUE(view().scene().boxes.empty());
  // Boxes appear only while the checkbox is on, and toggling rebuilds the scene without reloading
  // the file.
  sidebar().boundingBoxCheckBox->setChecked(true);
  EXPECT_FALSE(view().scene().boxes.empty());
  sidebar().boundingBoxCheckBox->setChecked(false);
  EXPECT_TRUE(view().scene().boxes.empty());
}

TEST_F(FlowMapTest, LoadRunsTheWholePipelineIntoTheView) {
  showWindow();
  // No map exists before the first load, so the window's map pointer starts null.
  EXPECT_EQ(window.map(), nullptr);
  open(fixturePath("extents_100x50.flm"));
  ASSERT_TRUE(errors.empty());
  ASSERT_NE(window.map(), nullptr);
  const flowmap::FlowNode* root = window.map()->root;
  ASSERT_EQ(root, window.map()->data.source());
  EXPECT_EQ(view().map(), window.map()) << "the view draws the window's map";
  // Two destinations under the source: clustered, summed and placed.
  EXPECT_FLOAT_EQ(root->flow, 15.0f);
  EXPECT_FALSE(root->children.empty());
  EXPECT_EQ(labelTexts(view().scene()), (std::set<std::string>{"Origin", "Far", "Middle"}));
  EXPECT_FALSE(view().scene().strokes.empty());
  // The view centres on the middle of the 100 by 50 extents, which is 50, 25.
  EXPECT_FLOAT_EQ(view().viewState().centerX, 50.0f);
  EXPECT_FLOAT_EQ(view().viewState().centerY, 25.0f);
  // A nonzero red count needs the shown window from showWindow, so that the framebuffer holds
  // drawn strokes.
  EXPECT_GT(countInk(view().grabFramebuffer()).red, 0);
}

TEST_F(FlowMapTest, SecondLoadReplacesTheFirst) {
  showWindow();
  open(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  ASSERT_TRUE(errors.empty());
  EXPECT_TRUE(labelTexts(view().scene()).count("California"));
  apptest::sendWheel(&view(), 120);
  // Zoom from the wheel and scale Y from the slider are set before the second load to show which
  // view settings survive it.
  const float zoom = view().viewState().zoom;
  sidebar().scaleYSlider->setValue(50);

  open(fixturePath("second_map.flm"));
  ASSERT_TRUE(errors.empty());
  EXPECT_EQ(window.map()->root, window.map()->data.source());
  EXPECT_EQ(window.map()->root->name, "Alpha");
  EXPECT_EQ(view().map(), window.map());
  EXPECT_EQ(labelTexts(view().scene()), (std::set<std::string>{"Alpha", "Beta", "Gamma"}));
  // The centre moves to the new map, but zoom and scale survive the load; slider value 50 gives 10
  // - 50/10 = 5.0.
  EXPECT_FLOAT_EQ(view().viewState().centerX, 15.0f);
  EXPECT_FLOAT_EQ(view().viewState().centerY, 20.0f);
  EXPECT_EQ(view().viewState().zoom, zoom);
  EXPECT_FLOAT_EQ(view().viewState().scaleY, 5.0f);
  // A width change after the load rebuilds from the new tree only.
  sidebar().maxWidthSlider->setValue(3000);
  EXPECT_EQ(labelTexts(view().scene()), (std::set<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST_F(FlowMapTest, PathsOutsideAsciiOpen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Non-ASCII letters and an en dash in the file name must survive the path handling all the way
  // to the parser.
  const QString path = dir.filePath(QStringLiteral("Flüsse – Ströme.flm"));
  ASSERT_TRUE(QFile::copy(fixturePath("second_map.flm"), path));
  open(path);
  // The first error message is printed when the load fails, so a failure shows why it happened.
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].toStdString());
  EXPECT_EQ(labelTexts(view().scene()), (std::set<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST_F(FlowMapTest, BadFileIsReportedAndTheMapStays) {
  showWindow();
  open(fixturePath("extents_100x50.flm"));
  ASSERT_TRUE(errors.empty());
  const flowmap::LaidOutMap* map = window.map();
  const flowmap::ViewBox box = view().viewBox();
  const unsigned int list = view().displayListName();
  const int redBefore = countInk(view().grabFramebuffer()).red;
  ASSERT_GT(redBefore, 0);

  const QString bad = fixturePath("missing_flow.flm");
  open(bad);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(bad)) << errors[0].toStdString();
  // A parse error names the file, the line as ":4:" and the missing field.
  EXPECT_TRUE(errors[0].contains(":4:")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains("flow")) << errors[0].toStdString();

  const QString missing = fixturePath("no_such_map.flm");
  open(missing);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[1].contains(missing)) << errors[1].toStdString();

  // Neither failed load touches the shown map. The pointer, labels, display list, view box and red
  // pixel count all match the values taken before the bad loads.
  EXPECT_EQ(window.map(), map);
  EXPECT_EQ(view().map(), map);
  EXPECT_EQ(window.map()->root->name, "Origin");
  EXPECT_EQ(labelTexts(view().scene()), (std::set<std::string>{"Origin", "Far", "Middle"}));
  EXPECT_EQ(view().displayListName(), list);
  EXPECT_EQ(view().viewBox().left, box.left);
  EXPECT_EQ(view().viewBox().top, box.top);
  EXPECT_EQ(countInk(view().grabFramebuffer()).red, redBefore);
}

TEST_F(FlowMapTest, CancelledDialogChangesNothing) {
  // A cancel still counts as one dialog but loads nothing, so the map stays null and the scene has
  // no labels.
  open(QString());
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(window.map(), nullptr);
  EXPECT_TRUE(view().scene().labels.empty());

  open(fixturePath("second_map.flm"));
  const flowmap::LaidOutMap* map = window.map();
  const float flow = map->root->flow;
  const std::size_t strokes = view().scene().strokes.size();
  open(QString());
  EXPECT_EQ(window.map(), map);
  // An unchanged root flow shows the old tree was not processed a second time by a cancelled load.
  EXPECT_EQ(window.map()->root->flow, flow);  // the passes did not run again on the old tree
  EXPECT_EQ(view().scene().strokes.size(), strokes);
  EXPECT_TRUE(errors.empty());
}

TEST_F(FlowMapTest, ExampleMapShowsRedStrokesAndBlackLabels) {
  showWindow();
  // Before any load the view is entirely white.
  EXPECT_EQ(countInk(view().grabFramebuffer()).nonWhite, 0);
  open(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  ASSERT_TRUE(errors.empty());
  const QImage frame = view().grabFramebuffer();
  const apptest::Ink ink = countInk(frame);
  // Most strokes are thin at this size; the trunk out of the source alone is hundreds.
  EXPECT_GT(ink.red, 500) << "red pixels";
  EXPECT_GT(ink.black, 200) << "black pixels";
}

// The rectangle of every pixel that is not white on a frame.
QRect inkedArea(const QImage& frame) {
  // Converting to RGB32 lets each pixel be compared with opaque white whatever the grabbed format
  // is. Uniting 1x1 rectangles grows the bounding box, which stays an empty QRect when every pixel
  // is white.
  const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
  QRect area;
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      if (rgb.pixel(x, y) != qRgb(255, 255, 255)) area |= QRect(x, y, 1, 1);
    }
  }
  return area;
}

// fillsWidth says which dimension limits the fit: true for a wide map, false for a tall one.
struct FitCase {
  const char* file;
  bool fillsWidth;
};

TEST_F(FlowMapTest, FitMapShowsTheWholeMapWithItsLabels) {
  showWindow();
  const FitCase cases[] = {{"extents_100x50.flm", true}, {"tall_map.flm", false}};
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.file);
    open(fixturePath(c.file));
    ASSERT_TRUE(errors.empty());
    // Far off first: zoomed in and panned away.
    for (int i = 0; i < 15; ++i) apptest::sendWheel(&view(), 120);
    apptest::sendMouse(&view(), QEvent::MouseButtonPress, {10, 10}, Qt::RightButton,
                       Qt::RightButton);
    apptest::sendMouse(&view(), QEvent::MouseMove, {300, 200}, Qt::NoButton, Qt::RightButton);
    apptest::sendMouse(&view(), QEvent::MouseButtonRelease, {300, 200}, Qt::RightButton,
                       Qt::NoButton);
    // The Ctrl+0 shortcut only reaches the window once it is active.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);

    const QImage frame = view().grabFramebuffer();
    const QRect ink = inkedArea(frame);
    // Shrinks the frame by fitMargin less two pixels on each side, allowing ink to reach up to two
    // pixels into the margin.
    const QRect inner = frame.rect().adjusted(flowmap::fitMargin - 2, flowmap::fitMargin - 2,
                                              2 - flowmap::fitMargin, 2 - flowmap::fitMargin);
    EXPECT_TRUE(inner.contains(ink))
        << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height() << " in "
        << frame.width() << "x" << frame.height();
    // Nearly the whole width or height, whichever limits.
    if (c.fillsWidth) {
      // The limiting dimension must be inked across all but six pixels of the space left inside
      // both margins.
      EXPECT_GT(ink.width(), frame.width() - 2 * flowmap::fitMargin - 6);
    } else {
      EXPECT_GT(ink.height(), frame.height() - 2 * flowmap::fitMargin - 6);
    }
  }
  // A load after fitting keeps the zoom, as every load does.
  const float zoom = view().viewState().zoom;
  open(fixturePath("second_map.flm"));
  EXPECT_EQ(view().viewState().zoom, zoom);
}

// A drag carrying the given local files.
std::unique_ptr<QMimeData> filesDrag(const QStringList& paths) {
  // Turns each path into a file URL. The caller owns the returned data, because the drag events
  // only hold a raw pointer to it.
  auto mime = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  mime->setUrls(urls);
  return mime;
}

// Drags the files over the window and drops them; true when the window took the drag.
bool dropOn(FlowMap& window, const QStringList& paths) {
  const auto mime = filesDrag(paths);
  const QPoint at = window.rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  // A refused drag-enter means the drop is never sent, as happens with a real drag.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  // The load runs once the drop is over.
  QCoreApplication::processEvents();
  return drop.isAccepted();
}

TEST_F(FlowMapTest, DroppedMapFilesOpenLikeChosenOnes) {
  showWindow();
  EXPECT_TRUE(window.acceptDrops());
  ASSERT_TRUE(dropOn(window, {fixturePath("second_map.flm")}));
  EXPECT_TRUE(errors.empty());
  ASSERT_NE(window.map(), nullptr);
  EXPECT_EQ(window.map()->root->name, "Alpha");
  EXPECT_EQ(view().map(), window.map());
  // A drop opens the file directly, without calling the chooser.
  EXPECT_EQ(dialogs, 0) << "no dialog for a drop";

  // A bad map: the same message as Open Data gives, and the map on screen stays.
  const flowmap::LaidOutMap* shown = window.map();
  const QString bad = fixturePath("missing_flow.flm");
  ASSERT_TRUE(dropOn(window, {bad}));
  ASSERT_EQ(errors.size(), 1u);
  open(bad);
  ASSERT_EQ(errors.size(), 2u);
  // The dropped bad file and the same file opened through the menu produce identical messages.
  EXPECT_EQ(errors[0], errors[1]);
  EXPECT_EQ(window.map(), shown);

  // Files that are not maps are refused at the door; among several, the map is taken.
  EXPECT_FALSE(dropOn(window, {fixturePath("../app_test_main.cpp")}));
  // droppedMapFile picks the map file out of several dropped paths; checking it does not load
  // anything, so the error count and the shown map stay unchanged.
  EXPECT_EQ(FlowMap::droppedMapFile(
                filesDrag({fixturePath("notes.txt"), fixturePath("extents_100x50.flm")}).get()),
            fixturePath("extents_100x50.flm"));
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(window.map(), shown);
}

}  // namespace
