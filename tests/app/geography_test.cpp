// The viewer's geography: View > Basemap and View > Projection, File > Import Flows, and
// files that cannot be used leaving the map on screen as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStatusBar>
#include <QTest>

#include "app/flow_map.h"
#include "app/import_flows_dialog.h"
#include "app/main_widget.h"
#include "app/map_geography.h"
#include "app/sidebar.h"
#include "render/glwidget.h"

namespace {

// The directory macro must be a string literal, because it is joined to "/" at compile time before
// the name is appended.
QString geoFixture(const char* name) {
  return QStringLiteral(FLOWMAP_GEO_FIXTURE_DIR "/") + QString::fromUtf8(name);
}

// Only visible entries are kept, in menu order, so the expected lists do not shift when separators
// are added or moved.
QStringList entries(const QMenu* menu) {
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  return texts;
}

// Pixels of the basemap's land grey and border grey on a grabbed frame.
struct Greys {
  // Pixels in the light band, red 215 to 232.
  int land = 0;
  // Pixels in the darker band, red 140 to 170; the bands do not overlap, so a pixel adds to one
  // count at most.
  int border = 0;
};
// A pixel is grey when red and green, and green and blue, differ by less than 4. For example,
// (220, 222, 219) differs by 2 and 3, so it counts as land, while (150, 150, 155) differs by 5 and
// counts as neither.
Greys countGreys(const QImage& image) {
  Greys greys;
  // Converted so pixelColor reads the same channels whatever format the framebuffer was grabbed
  // in.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      const QColor c = rgb.pixelColor(x, y);
      const bool grey = std::abs(c.red() - c.green()) < 4 && std::abs(c.green() - c.blue()) < 4;
      if (grey && c.red() >= 215 && c.red() <= 232) ++greys.land;
      if (grey && c.red() >= 140 && c.red() <= 170) ++greys.border;
    }
  }
  return greys;
}

// A main window whose errors are collected rather than shown. The basemap directory is set before
// the window opens, so the built-in basemap entries can find their files.
class GeographyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests check the number of entries here, so each reported failure must add exactly one
    // message.
    window.setErrorReporter([this](const QString& message) { errors.push_back(message); });
    geography().setBasemapDirectory(FLOWMAP_BASEMAP_DIR);
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // The window owns the geography; the reference is valid for as long as the fixture lives.
  MapGeography& geography() { return *window.mapGeography(); }
  GLWidget& view() { return *window.centralMainWidget()->glWidget; }

  FlowMap window;
  std::vector<QString> errors;
};

// Checks that the menus list their entries in order; basemap and projection indices used by later
// tests depend on this order.
TEST_F(GeographyTest, TheMenusOfferBasemapsProjectionsAndImport) {
  const QList<QAction*> bar = window.menuBar()->actions();
  // The menu bar has only File and View, and the second entry must be the View menu the window
  // hands out.
  ASSERT_EQ(bar.size(), 2);
  EXPECT_EQ(bar[1]->menu(), window.viewMenuBarMenu());
  EXPECT_EQ(entries(window.fileMenuBarMenu()),
            (QStringList{"Open Data", "Import Flows…", "Export Picture…", "Export Data…",
                         "Export Web Page…", "Exit"}));
  EXPECT_EQ(entries(window.viewMenuBarMenu()),
            (QStringList{"Place Labels", "Legend", "Colour by Flow", "Label Halos",
                         "Widths in Pixels", "Fit Map", "Basemap", "Projection", "Layout",
                         "Merge Nearby Places", "Place Symbols"}));
  EXPECT_EQ(entries(geography().basemapMenu()),
            (QStringList{"None", "World Countries", "US States", "From File…"}));
  EXPECT_EQ(entries(geography().projectionMenu()),
            (QStringList{"None", "Equal Earth", "Albers Equal Area (conterminous US)",
                         "Web Mercator", "Other…"}));
  // None is ticked in both at the start.
  EXPECT_TRUE(geography().basemapMenu()->actions().front()->isChecked());
  // Both menus start with the first entry, None, ticked.
  EXPECT_TRUE(geography().projectionMenu()->actions().front()->isChecked());
}

TEST_F(GeographyTest, ABasemapAndAProjectionDrawUnderTheMap) {
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  ASSERT_TRUE(window.map());
  // Without a projection the view takes the file's vertical scale, 1.45; a projection sets it to
  // 1.0.
  EXPECT_FLOAT_EQ(view().viewState().scaleY, 1.45f);
  const QImage plain = view().grabFramebuffer();

  // Chosen from the menus, as a user does.
  geography().projectionMenu()->actions()[2]->trigger();  // Albers
  ASSERT_TRUE(window.map()->projection);
  EXPECT_FLOAT_EQ(view().viewState().scaleY, 1.0f);
  // Index 2 is US States, counting from None at 0.
  geography().basemapMenu()->actions()[2]->trigger();  // US States
  ASSERT_NE(view().basemap(), nullptr);
  // The streamed message is built only when the check fails, so front() is read only when there is
  // an error.
  EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
  // A nonzero name means a display list was compiled for the basemap.
  EXPECT_NE(view().basemapListName(), 0u);
  const Greys greys = countGreys(view().grabFramebuffer());
  EXPECT_GT(greys.land, 20000);
  EXPECT_GT(greys.border, 500);
  // Without the basemap only the edges of strokes and letters come near that grey.
  EXPECT_LT(countGreys(plain).land * 10, greys.land);

  // A width change rebuilds the scene, not the basemap; so does another map in the same plane.
  const int compiles = view().basemapCompiles();
  // Slider value 3000 becomes a width of 3.0, the value divided by 1000.
  window.centralMainWidget()->sidebar->maxWidthSlider->setValue(3000);
  EXPECT_EQ(view().sceneOptions().maxSplineWidth, 3.0f);
  EXPECT_EQ(view().basemapCompiles(), compiles);
  const flowmap::LaidOutMap* first = window.map();
  // The same file loads into a new map object; the coordinate plane is the same, so the basemap is
  // not recompiled.
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  EXPECT_NE(window.map(), first);
  EXPECT_EQ(view().basemapCompiles(), compiles);
  // A projection change rebuilds both; back to None, the plane is the file's again.
  geography().projectionMenu()->actions()[0]->trigger();
  EXPECT_FALSE(window.map()->projection);
  EXPECT_FLOAT_EQ(view().viewState().scaleY, 1.45f);
  // Leaving the projection changes the plane, so the basemap must be compiled again, and it still
  // exists afterwards.
  EXPECT_GT(view().basemapCompiles(), compiles);
  EXPECT_NE(view().basemap(), nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST_F(GeographyTest, ABasemapFileChosenBeforeAnyMapIsTickedAndShownWithTheFirstMap) {
  // The chooser stands in for the file dialog, so the menu entry runs without a user.
  geography().setBasemapFileChooser(
      [] { return QStringLiteral(FLOWMAP_BASEMAP_DIR "/countries-110m.json"); });
  geography().basemapMenu()->actions().back()->trigger();  // From File…
  EXPECT_TRUE(errors.empty());
  // With no map loaded there is nothing to draw under, yet the choice is remembered and ticked.
  EXPECT_EQ(view().basemap(), nullptr) << "nothing to draw it under yet";
  EXPECT_TRUE(geography().basemapMenu()->actions().back()->isChecked());
  // The entries act as one group: ticking From File… leaves World Countries unticked.
  EXPECT_FALSE(geography().basemapMenu()->actions()[1]->isChecked());

  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  ASSERT_TRUE(window.map());
  ASSERT_NE(view().basemap(), nullptr);
  EXPECT_FALSE(view().basemap()->empty());
  EXPECT_TRUE(geography().basemapMenu()->actions().back()->isChecked());

  // A built-in basemap replaces the file choice, and the tick moves with it.
  geography().basemapMenu()->actions()[1]->trigger();  // World Countries
  EXPECT_TRUE(geography().basemapMenu()->actions()[1]->isChecked());
  EXPECT_FALSE(geography().basemapMenu()->actions().back()->isChecked());
  EXPECT_TRUE(errors.empty());
}

TEST_F(GeographyTest, WhatCannotBeUsedIsReportedAndTheMapStays) {
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  // chooseBasemap takes a key and reports success, giving the test a known starting state.
  ASSERT_TRUE(geography().chooseBasemap(QStringLiteral("us-states")));
  // Pointers are kept only to compare identity after each failed change.
  const flowmap::LaidOutMap* shown = window.map();
  const flowmap::BasemapLayer* basemap = view().basemap();

  geography().setBasemapFileChooser([] { return geoFixture("broken_basemap.json"); });
  geography().basemapMenu()->actions().back()->trigger();  // From File…
  // A broken file reports exactly one error, naming the file, and keeps the basemap and its tick.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("broken_basemap.json: cannot be read as a basemap"));
  EXPECT_EQ(view().basemap(), basemap);
  EXPECT_TRUE(geography().basemapMenu()->actions()[2]->isChecked());  // still US States

  // The prompt stands in for the dialog that asks for a projection string.
  geography().setProjectionPrompt([] { return QStringLiteral("+proj=nonsense"); });
  geography().projectionMenu()->actions().back()->trigger();  // Other…
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[1].contains("unknown projection or coordinate system '+proj=nonsense'"));
  // An unknown projection leaves None ticked, as it was before.
  EXPECT_TRUE(geography().projectionMenu()->actions()[0]->isChecked());

  // A map that is not in longitude/latitude cannot be projected: the projection stays None.
  window.loadFile(geoFixture("plane_map.flm"));
  const flowmap::LaidOutMap* plane = window.map();
  ASSERT_NE(plane, shown);
  // chooseProjection fails because a coordinate is not a longitude. The error names the file, the
  // line and the value.
  EXPECT_FALSE(geography().chooseProjection(QStringLiteral("equal-earth")));
  EXPECT_EQ(window.map(), plane);
  EXPECT_EQ(geography().projection().kind, flowmap::geo::ProjectionChoice::Kind::None);
  EXPECT_TRUE(errors.back().contains("plane_map.flm:3: x 500 is not a longitude"));
  // And a projection chosen cannot be left by a file it cannot take.
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  // An EPSG code is accepted as well as the named keys.
  ASSERT_TRUE(geography().chooseProjection(QStringLiteral("EPSG:5070")));
  const flowmap::LaidOutMap* projected = window.map();
  // The file's x values cannot be taken as longitudes, so the load fails and the projected map
  // stays on screen.
  window.loadFile(geoFixture("plane_map.flm"));
  EXPECT_EQ(window.map(), projected);
}

// setFiles returns true only when both tables parse and origins can be listed.
TEST_F(GeographyTest, ImportFlowsShowsTheMapWithoutWritingAFile) {
  ImportFlowsDialog dialog;
  ASSERT_TRUE(dialog.setFiles(geoFixture("locations.csv"), geoFixture("flows.csv")));
  ASSERT_EQ(dialog.originList()->count(), 3);
  // Each origin entry starts with the place name and shows its id in parentheses.
  EXPECT_TRUE(dialog.originList()->item(0)->text().startsWith("Mogadishu, Somalia (SOM)"));
  dialog.originList()->setCurrentRow(0);
  EXPECT_EQ(dialog.originId(), "SOM");
  // No column to guess lat from: the list asks for a choice, and there are no origins.
  EXPECT_FALSE(dialog.setFiles(geoFixture("locations_no_lat.csv"), geoFixture("flows.csv")));
  // The lat box falls back to its prompt entry, and the message says which role is missing.
  EXPECT_EQ(dialog.columnBox(flowmap::geo::Role::Lat)->currentText(), "(choose a column)");
  EXPECT_TRUE(dialog.messageLabel()->text().contains("Choose the column of lat."));
  EXPECT_EQ(dialog.originList()->count(), 0);
  // A file that cannot be opened is reported by name in the dialog's message.
  EXPECT_FALSE(dialog.setFiles(geoFixture("no_such_table.csv"), geoFixture("flows.csv")));
  EXPECT_TRUE(dialog.messageLabel()->text().contains("no_such_table.csv: cannot open file"));

  // This overload takes file names directly and shows the map without writing a file.
  ASSERT_TRUE(window.importFlows(geoFixture("locations.csv"), geoFixture("flows.csv"),
                                 QStringLiteral("SOM"), flowmap::geo::FlowDirection::Out));
  ASSERT_TRUE(window.map());
  // Of the flows from SOM, three destinations remain once self-flows and the other skipped flows
  // are left out.
  EXPECT_EQ(window.map()->data.destinations().size(), 3u);
  EXPECT_TRUE(window.statusBar()->currentMessage().contains(
      "skipped 1 flow from a place to itself and 2 flows"));
  // The imported map is projected like any other.
  ASSERT_TRUE(geography().chooseProjection(QStringLiteral("equal-earth")));
  EXPECT_TRUE(window.map()->projection);
  const flowmap::LaidOutMap* shown = window.map();
  // An unknown origin fails, is reported, and leaves the shown map in place.
  EXPECT_FALSE(window.importFlows(geoFixture("locations.csv"), geoFixture("flows.csv"),
                                  QStringLiteral("XYZ"), flowmap::geo::FlowDirection::Out));
  EXPECT_TRUE(errors.back().contains("unknown origin 'XYZ'"));
  EXPECT_EQ(window.map(), shown);
}

// The refugee tables as published: every column is guessed but the count, which the list of
// numeric columns offers; the name list can leave the names to the ids.
TEST_F(GeographyTest, ImportFlowsHasAColumnListForEachRolePresetToTheGuess) {
  using flowmap::geo::Role;
  // The raw tables are gzip files read as published; setFiles fails only because no count column
  // can be guessed.
  ImportFlowsDialog dialog;
  EXPECT_FALSE(dialog.setFiles(geoFixture("raw/jfm_refugee-nodes.csv.gz"),
                               geoFixture("raw/jfm_refugee-flows.csv.gz")));
  EXPECT_TRUE(dialog.messageLabel()->text().contains("Choose the column of count."));
  const std::pair<Role, const char*> guesses[] = {{Role::Id, "Code"},       {Role::Name, "Name"},
                                                  {Role::Lat, "Lat"},       {Role::Lon, "Lon"},
                                                  {Role::Origin, "Origin"}, {Role::Dest, "Dest"}};
  for (const auto& [role, column] : guesses) {
    // The role name labels any failure with the box that was wrong.
    EXPECT_EQ(dialog.columnBox(role)->currentText(), column) << flowmap::geo::roleName(role);
  }
  QStringList counts;
  QComboBox* count = dialog.columnBox(Role::Count);
  for (int i = 0; i < count->count(); ++i) counts << count->itemText(i);
  // The 35 years from 1975 to 2009, plus the prompt entry, make 36 items.
  ASSERT_EQ(counts.size(), 36);  // the prompt and the years 1975 to 2009
  EXPECT_EQ(counts.front(), "(choose a column)");
  EXPECT_EQ(counts[1], "1975");
  EXPECT_EQ(counts.back(), "2009");

  count->setCurrentIndex(count->findText("2009"));
  // tables() returns parsed tables once every role has a column; before that the test could not
  // dereference it.
  ASSERT_TRUE(dialog.tables());
  // countColumn is an index into countColumns, so this reads back the column name that was chosen.
  EXPECT_EQ(dialog.tables()->countColumns[dialog.tables()->countColumn], "2009");
  ASSERT_GT(dialog.originList()->count(), 0);
  EXPECT_TRUE(dialog.messageLabel()->text().contains("2 place(s) without a position"));
  // This overload imports from the dialog's parsed tables rather than reading the files again.
  ASSERT_TRUE(
      window.importFlows(dialog.tables(), QStringLiteral("SOM"), flowmap::geo::FlowDirection::Out));
  EXPECT_EQ(window.map()->data.destinations().size(), 101u);

  QComboBox* names = dialog.columnBox(Role::Name);
  // The entry whose data is -1 leaves names unset, so each place is named by its id.
  names->setCurrentIndex(names->findData(-1));
  ASSERT_TRUE(dialog.tables());
  EXPECT_EQ(dialog.tables()->places[dialog.tables()->placeById.at("SOM")].name, "SOM");
}

}  // namespace
