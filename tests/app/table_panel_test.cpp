// The side panel of an imported map: source, direction, count column with Play, the same
// widths for every column and the minimum flow; a double click on a place; the view kept
// across changes; and the export of such a map against the command its dialog shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "app/export_dialog.h"
#include "app/flow_map.h"
#include "app/main_widget.h"
#include "app/map_geography.h"
#include "app/sidebar.h"
#include "app/table_panel.h"
#include "app_test_support.h"
#include "render/glwidget.h"

namespace {

using flowmap::geo::FlowDirection;
using flowmap::geo::FlowTables;
using flowmap::geo::Role;

const std::string kRaw = FLOWMAP_GEO_FIXTURE_DIR "/raw";

// Counts a progress dialog that is shown, wherever it comes from.
class DialogWatch : public QObject {
 public:
  DialogWatch() { qApp->installEventFilter(this); }
  ~DialogWatch() override { qApp->removeEventFilter(this); }
  int shown = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched)) ++shown;
    return false;
  }
};

class TablePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setErrorReporter([this](const QString& message) { errors.push_back(message); });
    window.mapGeography()->setBasemapDirectory(FLOWMAP_BASEMAP_DIR);
    window.resize(1000, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view().setCacheThreshold(1e9);  // every frame drawn in full
  }

  // The refugee tables as published, the 2009 column picked, Somalia's map shown.
  void importRefugees() {
    flowmap::geo::RoleNames names;
    names[static_cast<std::size_t>(Role::Count)] = "2009";
    flowmap::LoadError error;
    auto read = flowmap::geo::readFlowTables(kRaw + "/jfm_refugee-nodes.csv.gz",
                                             kRaw + "/jfm_refugee-flows.csv.gz", names, error);
    ASSERT_TRUE(read) << error.toString();
    tables = std::make_shared<const FlowTables>(std::move(*read));
    ASSERT_TRUE(window.importFlows(tables, QStringLiteral("SOM"), FlowDirection::Out));
  }

  GLWidget& view() { return *window.centralMainWidget()->glWidget; }
  Sidebar& sidebar() { return *window.centralMainWidget()->sidebar; }
  TablePanel& panel() { return *window.centralMainWidget()->tablePanel; }
  std::size_t place(const char* id) const { return tables->placeById.at(id); }
  int column(const char* name) const {
    const auto& columns = tables->countColumns;
    return static_cast<int>(std::find(columns.begin(), columns.end(), name) - columns.begin());
  }
  std::string sourceName() const { return window.map()->data.source()->name; }

  // Picks a place in the source list, as a click does.
  void chooseInList(std::size_t wanted) {
    QTreeWidget* list = panel().sourceList();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = list->topLevelItem(i);
      if (item->data(0, Qt::UserRole).toULongLong() == wanted) {
        list->setCurrentItem(item);
        return;
      }
    }
    ADD_FAILURE() << "not in the source list: " << tables->places[wanted].id;
  }

  // The flows the source sent to each place with a position in a column, read from the tables
  // directly: what its map must hold.
  std::map<std::size_t, double> sentIn(std::size_t source, int countColumn) const {
    std::map<std::size_t, double> sums;
    const auto counts = tables->countsOf(static_cast<std::size_t>(countColumn));
    for (std::size_t row = 0; row < tables->rowCount(); ++row) {
      const std::size_t to = tables->rowDest[row];
      if (tables->rowOrigin[row] != source || to == source || !(counts[row] > 0.0) ||
          !tables->places[to].hasPosition()) {
        continue;
      }
      sums[to] += counts[row];
    }
    return sums;
  }

  // The stroke that carries the most flow.
  const flowmap::Stroke& trunk() {
    const auto& strokes = view().scene().strokes;
    return *std::max_element(strokes.begin(), strokes.end(),
                             [](const auto& a, const auto& b) { return a.flow < b.flow; });
  }

  FlowMap window;
  std::shared_ptr<const FlowTables> tables;
  std::vector<QString> errors;
};

TEST_F(TablePanelTest, ShownForImportedTablesOnly) {
  EXPECT_FALSE(panel().isVisibleTo(&window));
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  EXPECT_FALSE(panel().isVisibleTo(&window));

  importRefugees();
  ASSERT_TRUE(panel().isVisibleTo(&window));
  EXPECT_EQ(window.tables(), tables.get());
  EXPECT_EQ(panel().sourceList()->currentItem()->data(0, Qt::UserRole).toULongLong(), place("SOM"));
  EXPECT_EQ(panel().countLabel()->text(), QStringLiteral("2009"));
  EXPECT_EQ(panel().countSlider()->maximum() + 1, 35);
  EXPECT_TRUE(panel().sameWidthsBox()->isChecked()) << "on by default with several columns";
  // Below the sliders of the side panel, within its width.
  EXPECT_GT(panel().mapTo(&sidebar(), QPoint(0, 0)).y(),
            sidebar().maxWidthSlider->mapTo(&sidebar(), QPoint(0, 0)).y());
  EXPECT_LE(panel().width(), sidebar().width());

  // A .flm file that cannot be read changes nothing; one that can takes the panel away.
  window.loadFile(QStringLiteral("no such file.flm"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(panel().isVisibleTo(&window));
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  EXPECT_FALSE(panel().isVisibleTo(&window));
  EXPECT_EQ(window.tables(), nullptr);
  EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty()) << "the import's notes are gone";

  // Tables with one count column: nothing to step through or to share.
  ASSERT_TRUE(window.importFlows(QStringLiteral(FLOWMAP_GEO_FIXTURE_DIR "/locations.csv"),
                                 QStringLiteral(FLOWMAP_GEO_FIXTURE_DIR "/flows.csv"),
                                 QStringLiteral("SOM"), FlowDirection::Out));
  EXPECT_TRUE(panel().isVisibleTo(&window));
  EXPECT_FALSE(panel().countSlider()->isVisibleTo(&window));
  EXPECT_FALSE(panel().playButton()->isVisibleTo(&window));
  EXPECT_FALSE(panel().sameWidthsBox()->isVisibleTo(&window));
  EXPECT_FALSE(view().sceneOptions().widthReference);
}

// Every change of the panel lays the map out again and keeps what the user set up: the same
// part of the world at the same size, the scales, the widths, the projection and the basemap.
TEST_F(TablePanelTest, EveryChangeKeepsTheView) {
  importRefugees();
  ASSERT_TRUE(window.mapGeography()->chooseProjection(QStringLiteral("equal-earth")));
  ASSERT_TRUE(window.mapGeography()->chooseBasemap(QStringLiteral("world-110m")));
  apptest::sendWheel(&view(), 240);
  apptest::sendMouse(&view(), QEvent::MouseButtonPress, {300, 300}, Qt::RightButton,
                     Qt::RightButton);
  apptest::sendMouse(&view(), QEvent::MouseMove, {360, 260}, Qt::NoButton, Qt::RightButton);
  apptest::sendMouse(&view(), QEvent::MouseButtonRelease, {360, 260}, Qt::RightButton,
                     Qt::NoButton);
  sidebar().scaleXSlider->setValue(80);
  sidebar().maxWidthSlider->setValue(3000);
  window.placeLabelsViewAction()->setChecked(true);

  // Where the centre is on Earth: each map's plane is centred on its own source.
  const auto centreOnEarth = [this] {
    std::array<double, 1> x = {static_cast<double>(view().viewState().centerX)};
    std::array<double, 1> y = {static_cast<double>(view().viewState().centerY)};
    EXPECT_TRUE(window.map()->projection->inverse(x, y));
    return std::pair{x[0], y[0]};
  };
  const auto boxSize = [this] {
    const flowmap::ViewBox box = view().viewBox();
    return std::pair{box.right - box.left, box.top - box.bottom};
  };
  const flowmap::ViewState before = view().viewState();
  const auto centre = centreOnEarth();
  const auto size = boxSize();
  const flowmap::SceneOptions options = view().sceneOptions();
  const std::string basemap = window.mapGeography()->basemapArgument();
  const std::string projection = flowmap::geo::projectionName(window.mapGeography()->projection());

  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"source", [&] { chooseInList(place("AFG")); }},
      {"direction", [&] { panel().directionList()->setCurrentIndex(1); }},
      {"count column", [&] { panel().countSlider()->setValue(column("1995")); }},
      {"same widths", [&] { panel().sameWidthsBox()->setChecked(false); }},
      {"minimum flow",
       [&] {
         panel().minFlowField()->setText(QStringLiteral("50"));
         emit panel().minFlowField()->editingFinished();
       }},
  };
  const flowmap::LaidOutMap* last = window.map();
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    ASSERT_TRUE(errors.empty()) << errors.front().toStdString();
    EXPECT_NE(window.map(), last) << "laid out again";
    last = window.map();
    EXPECT_EQ(window.tableChoice(), panel().choice());
    const flowmap::ViewState now = view().viewState();
    EXPECT_EQ(now.scaleX, before.scaleX);
    EXPECT_EQ(now.scaleY, before.scaleY);
    EXPECT_NEAR(boxSize().first, size.first, size.first * 1e-5f);
    EXPECT_NEAR(boxSize().second, size.second, size.second * 1e-5f);
    EXPECT_NEAR(centreOnEarth().first, centre.first, 1e-3);
    EXPECT_NEAR(centreOnEarth().second, centre.second, 1e-3);
    EXPECT_EQ(view().sceneOptions().minSplineWidth, options.minSplineWidth);
    EXPECT_EQ(view().sceneOptions().maxSplineWidth, options.maxSplineWidth);
    EXPECT_TRUE(view().placesLabels());
    EXPECT_EQ(window.mapGeography()->basemapArgument(), basemap);
    EXPECT_NE(view().basemap(), nullptr);
    EXPECT_EQ(flowmap::geo::projectionName(window.mapGeography()->projection()), projection);
  }
  EXPECT_EQ(sourceName(), "Afghanistan");
  const flowmap::geo::TableChoice lastChoice = window.tableChoice();
  EXPECT_EQ(lastChoice.map.direction, FlowDirection::In);
  EXPECT_EQ(lastChoice.map.countColumn, static_cast<std::size_t>(column("1995")));
  EXPECT_FALSE(lastChoice.sameWidths);
  EXPECT_EQ(lastChoice.map.minFlow, 50.0);
}

// A year in which the source sent nothing: its map is the source alone, drawn around it at the
// size the view had over the basemap, and the panel says why; the next year with flows shows its
// map as it was.
TEST_F(TablePanelTest, AYearWithoutFlowsKeepsTheViewAndSaysSo) {
  importRefugees();
  ASSERT_TRUE(window.mapGeography()->chooseBasemap(QStringLiteral("world-110m")));
  chooseInList(place("AFG"));
  ASSERT_EQ(sourceName(), "Afghanistan");
  ASSERT_FALSE(sentIn(place("AFG"), column("2009")).empty());
  ASSERT_TRUE(sentIn(place("AFG"), column("1977")).empty());
  const flowmap::ViewBox full = view().viewBox();
  const QImage fullPicture = view().grabFramebuffer();

  panel().countSlider()->setValue(column("1977"));
  ASSERT_TRUE(errors.empty()) << errors.front().toStdString();
  ASSERT_TRUE(window.map()->data.destinations().empty());
  EXPECT_EQ(panel().outcomeLabel()->text(), QStringLiteral("No flows from Afghanistan in 1977."));
  const flowmap::ViewBox alone = view().viewBox();
  for (const float edge : {alone.left, alone.right, alone.top, alone.bottom}) {
    ASSERT_TRUE(std::isfinite(edge));
  }
  EXPECT_TRUE(std::isfinite(view().viewState().zoom) && view().viewState().zoom > 0.0f);
  EXPECT_NEAR(alone.right - alone.left, full.right - full.left, (full.right - full.left) * 1e-5f);
  EXPECT_NEAR(alone.top - alone.bottom, full.top - full.bottom, (full.top - full.bottom) * 1e-5f);
  const flowmap::Vec2 source = window.map()->data.source()->position;
  EXPECT_FLOAT_EQ((alone.left + alone.right) / 2.0f, source.x);
  EXPECT_FLOAT_EQ((alone.top + alone.bottom) / 2.0f, source.y);
  // Land around the source, not a white field.
  EXPECT_GT(apptest::countInk(view().grabFramebuffer()).nonWhite,
            fullPicture.width() * fullPicture.height() / 10);

  panel().countSlider()->setValue(column("2009"));
  ASSERT_FALSE(window.map()->data.destinations().empty());
  EXPECT_TRUE(view().grabFramebuffer() == fullPicture);
  const flowmap::ViewBox back = view().viewBox();
  EXPECT_FLOAT_EQ(back.left, full.left);
  EXPECT_FLOAT_EQ(back.right, full.right);
  EXPECT_FLOAT_EQ(back.top, full.top);
  EXPECT_FLOAT_EQ(back.bottom, full.bottom);
  EXPECT_TRUE(errors.empty());
}

TEST_F(TablePanelTest, TheCountSliderStepsByNameAndPlayStopsAtTheLastColumn) {
  importRefugees();
  std::vector<std::string> chosen;
  QObject::connect(&panel(), &TablePanel::choiceChanged, [&](const auto& choice) {
    chosen.push_back(tables->countColumns[choice.map.countColumn]);
  });
  panel().countSlider()->setValue(column("2007"));
  EXPECT_EQ(panel().countLabel()->text(), QStringLiteral("2007"));
  EXPECT_EQ(window.map()->data.destinations().size(), sentIn(place("SOM"), column("2007")).size());

  panel().playButton()->click();
  EXPECT_TRUE(panel().isPlaying());
  EXPECT_EQ(panel().playButton()->text(), QStringLiteral("Stop"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel().isPlaying(); }, 10000));
  EXPECT_EQ(chosen, (std::vector<std::string>{"2007", "2008", "2009"}));
  EXPECT_EQ(window.tableChoice().map.countColumn, static_cast<std::size_t>(column("2009")));
  EXPECT_EQ(window.map()->data.destinations().size(), sentIn(place("SOM"), column("2009")).size());
  EXPECT_FALSE(panel().playButton()->isChecked());
  EXPECT_EQ(panel().playButton()->text(), QStringLiteral("Play"));
  // Stopped: no step after the last.
  QTest::qWait(static_cast<int>(TablePanel::kPlayStep.count()) + 300);
  EXPECT_EQ(chosen.size(), 3u);

  // From the last column, Play starts over at the first; a second click stops it.
  panel().playButton()->click();
  EXPECT_EQ(chosen.back(), tables->countColumns.front());
  EXPECT_TRUE(panel().isPlaying());
  panel().playButton()->click();
  EXPECT_FALSE(panel().isPlaying());
  EXPECT_TRUE(errors.empty());
}

// With the same widths, every year's strokes measure their flow against one reference, the
// source's largest year: a stroke with half the flow is half as wide (beyond the minimum width
// every stroke has), whatever the year, and the legend follows. Without, each year measures
// against its own total.
TEST_F(TablePanelTest, SameWidthsMakeStrokesAsWideAsTheirFlowInEveryYear) {
  importRefugees();
  window.legendViewAction()->setChecked(true);
  const double min = static_cast<double>(view().sceneOptions().minSplineWidth);
  const double max = static_cast<double>(view().sceneOptions().maxSplineWidth);
  // Somalia's largest year, from the tables.
  double largest = 0.0;
  for (std::size_t c = 0; c < tables->countColumns.size(); ++c) {
    double total = 0.0;
    for (const auto& [to, sum] : sentIn(place("SOM"), static_cast<int>(c))) total += sum;
    largest = std::max(largest, total);
  }
  struct Year {
    double width, flow, total;
    float legendThickness;
  };
  const auto year = [&](const char* name) {
    panel().countSlider()->setValue(column(name));
    view().grabFramebuffer();  // lays out the legend
    EXPECT_FALSE(view().legend().empty());
    return Year{static_cast<double>(trunk().width), static_cast<double>(trunk().flow),
                static_cast<double>(window.map()->root->flow),
                view().legend().entries.back().thickness};
  };
  // What a width says of its flow: the share of the reference.
  const auto shareOf = [&](const Year& y) { return (y.width - min) / (max - min); };

  ASSERT_TRUE(panel().sameWidthsBox()->isChecked());
  const Year on2009 = year("2009");
  const Year on1988 = year("1988");
  ASSERT_GT(std::abs(on2009.flow / on1988.flow - 1.0), 0.1);
  EXPECT_NEAR(shareOf(on1988) / shareOf(on2009), on1988.flow / on2009.flow, 1e-4);
  for (const Year& y : {on2009, on1988}) EXPECT_NEAR(shareOf(y), y.flow / largest, 1e-4);

  panel().sameWidthsBox()->setChecked(false);
  EXPECT_FALSE(view().sceneOptions().widthReference);
  const Year off1988 = year("1988");
  const Year off2009 = year("2009");
  for (const Year& y : {off1988, off2009}) EXPECT_NEAR(shareOf(y), y.flow / y.total, 1e-4);
  // The smaller year's legend samples are thinner with the shared reference.
  ASSERT_LT(on1988.total, largest);
  EXPECT_LT(on1988.legendThickness, off1988.legendThickness);
  EXPECT_TRUE(errors.empty());
}

TEST_F(TablePanelTest, TheMinimumFlowSaysWhatItLeftOut) {
  importRefugees();
  const std::size_t somalia = place("SOM");
  const auto sums = sentIn(somalia, column("2009"));
  ASSERT_EQ(window.map()->data.destinations().size(), sums.size());
  constexpr double kMinimum = 1000.0;
  std::size_t below = 0;
  double belowFlow = 0.0;
  for (const auto& [to, sum] : sums) {
    if (sum < kMinimum) {
      ++below;
      belowFlow += sum;
    }
  }
  ASSERT_GT(below, 0u);
  ASSERT_LT(below, sums.size());

  QLineEdit* field = panel().minFlowField();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("1,000"));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(window.tableChoice().map.minFlow, kMinimum);
  EXPECT_EQ(window.map()->data.destinations().size(), sums.size() - below);
  const QString said = panel().outcomeLabel()->text();
  EXPECT_TRUE(said.contains(QStringLiteral("Left out: %1 below the minimum, with %2")
                                .arg(below)
                                .arg(QLocale().toString(belowFlow, 'g', 12))))
      << said.toStdString();

  // Not a number: said so, and the map stays.
  const flowmap::LaidOutMap* shown = window.map();
  field->setText(QStringLiteral("lots"));
  emit field->editingFinished();
  EXPECT_TRUE(panel().outcomeLabel()->text().contains(QStringLiteral("a number of 0 or more")));
  EXPECT_EQ(window.map(), shown);
  // Empty: every destination again.
  field->clear();
  emit field->editingFinished();
  EXPECT_EQ(window.map()->data.destinations().size(), sums.size());
  EXPECT_TRUE(errors.empty());
}

TEST_F(TablePanelTest, DoubleClickingAPlaceMakesItTheSource) {
  importRefugees();
  // The United States, far from the other destinations: its place on the screen.
  const auto destinations = window.map()->data.destinations();
  const auto us =
      std::find_if(destinations.begin(), destinations.end(),
                   [](const flowmap::FlowNode* node) { return node->name == "United States"; });
  ASSERT_NE(us, destinations.end());
  view().grabFramebuffer();
  const flowmap::PixelMap pixels = view().pixelMap();
  const qreal ratio = view().devicePixelRatioF();
  const QPoint at(static_cast<int>(pixels.pictureX((*us)->position.x) / ratio),
                  static_cast<int>(pixels.pictureY((*us)->position.y) / ratio));
  ASSERT_EQ(view().placeAt(at), static_cast<int>(us - destinations.begin()) + 1);

  // Over nothing: no change.
  apptest::sendMouse(&view(), QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(sourceName(), "Somalia");
  apptest::sendMouse(&view(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(sourceName(), "United States");
  EXPECT_EQ(tables->places[window.tableChoice().source].name, "United States");
  EXPECT_EQ(panel().sourceList()->currentItem()->data(0, Qt::UserRole).toULongLong(),
            window.tableChoice().source);
  EXPECT_TRUE(errors.empty());
}

// Switches that are quick show no progress dialog; choices made while a map is still being
// laid out wait for it, and the last of them is what the window ends up showing.
TEST_F(TablePanelTest, QuickSwitchesShowNoDialogAndTheLatestChoiceWins) {
  importRefugees();
  DialogWatch watch;
  for (const char* year : {"2000", "2001", "2002", "2003", "2004", "2005"}) {
    panel().countSlider()->setValue(column(year));
  }
  EXPECT_EQ(watch.shown, 0);
  EXPECT_EQ(window.tableChoice().map.countColumn, static_cast<std::size_t>(column("2005")));

  // The next map is held on its thread while two more choices come in.
  std::atomic<bool> held{false};
  std::atomic<bool> released{false};
  window.setLoadHook([&](flowmap::LoadStage stage) {
    if (stage != flowmap::LoadStage::Clustering || released) return;
    held = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!released && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  QTimer meanwhile;
  meanwhile.setInterval(5);
  QObject::connect(&meanwhile, &QTimer::timeout, [&] {
    if (!held || released) return;
    EXPECT_TRUE(window.isLoading());
    panel().countSlider()->setValue(column("1995"));
    panel().directionList()->setCurrentIndex(1);
    released = true;
  });
  meanwhile.start();
  chooseInList(place("AFG"));
  ASSERT_TRUE(released);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.tableChoice() == panel().choice(); }, 10000));
  EXPECT_FALSE(window.isLoading());
  EXPECT_EQ(sourceName(), "Afghanistan");
  EXPECT_EQ(window.tableChoice().map.countColumn, static_cast<std::size_t>(column("1995")));
  EXPECT_EQ(window.tableChoice().map.direction, FlowDirection::In);
  EXPECT_TRUE(errors.empty());
}

// The picture of an imported map that the window writes, and the one its shown command makes
// from the tables through flowmap-import and flowmap-export, are the same pixels.
TEST_F(TablePanelTest, TheShownCommandMakesTheWindowsPicture) {
  importRefugees();
  ASSERT_TRUE(window.mapGeography()->chooseProjection(QStringLiteral("equal-earth")));
  ASSERT_TRUE(window.mapGeography()->chooseBasemap(QStringLiteral("world-110m")));
  panel().countSlider()->setValue(column("2000"));
  panel().minFlowField()->setText(QStringLiteral("20"));
  emit panel().minFlowField()->editingFinished();
  ASSERT_TRUE(window.tableChoice().sameWidths);
  apptest::sendWheel(&view(), 120);
  window.placeLabelsViewAction()->setChecked(true);
  window.legendViewAction()->setChecked(true);
  view().grabFramebuffer();

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("somalia.png"));
  ExportDialog dialog(ExportDialog::Kind::Picture, window.shownView(), &window);
  dialog.pathField()->setText(path);
  const QString command = dialog.command();
  for (const char* part : {"flowmap-import ", " --column count=2000 ", " --min-flow 20 ",
                           " -o - | flowmap-export ", " --width-reference "}) {
    EXPECT_TRUE(command.contains(QLatin1String(part))) << part << " in " << command.toStdString();
  }
  EXPECT_TRUE(command.endsWith(QStringLiteral(" -")));
  ASSERT_TRUE(window.exportView(dialog.options()));
  ASSERT_TRUE(QFile::rename(path, path + ".window"));

  QString said;
  ASSERT_EQ(apptest::runInShell(command, said), 0) << command.toStdString() << "\n"
                                                   << said.toStdString();
  const QImage fromWindow(path + ".window", "PNG");
  const QImage fromCommand(path, "PNG");
  ASSERT_FALSE(fromWindow.isNull());
  EXPECT_GT(apptest::countInk(fromWindow).red, 0);
  EXPECT_TRUE(fromWindow == fromCommand) << "the pictures differ";
  EXPECT_TRUE(errors.empty());
}

}  // namespace
