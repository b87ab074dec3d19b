// File > Export Picture…, File > Export Data… and File > Export Web Page…: the file the window
// writes, the command its dialog shows, and what the view draws are one and the same.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <string>
#include <thread>

#include "app/export_dialog.h"
#include "app/flow_map.h"
#include "app/main_widget.h"
#include "app/map_geography.h"
#include "app/map_layout.h"
#include "app/sidebar.h"
#include "app/view_export.h"
#include "app_test_support.h"
#include "render/glwidget.h"
#include "render/offscreen.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setErrorReporter([this](const QString& message) { errors.push_back(message); });
    window.mapGeography()->setBasemapDirectory(FLOWMAP_BASEMAP_DIR);
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(folder.isValid());
    view().setCacheThreshold(1e9);  // every frame drawn in full
  }

  GLWidget& view() { return *window.centralMainWidget()->glWidget; }
  Sidebar& sidebar() { return *window.centralMainWidget()->sidebar; }

  // Every setting of the view away from where a fresh map starts: zoomed, panned, stretched,
  // other widths, boxes, placed labels and the legend.
  void changeEverything() {
    apptest::sendWheel(&view(), 240);
    apptest::sendMouse(&view(), QEvent::MouseButtonPress, {300, 300}, Qt::RightButton,
                       Qt::RightButton);
    apptest::sendMouse(&view(), QEvent::MouseMove, {340, 270}, Qt::NoButton, Qt::RightButton);
    apptest::sendMouse(&view(), QEvent::MouseButtonRelease, {340, 270}, Qt::RightButton,
                       Qt::NoButton);
    sidebar().scaleXSlider->setValue(85);
    sidebar().minWidthSlider->setValue(150);
    sidebar().maxWidthSlider->setValue(4000);
    sidebar().boundingBoxCheckBox->setChecked(true);
    window.placeLabelsViewAction()->setChecked(true);
    window.legendViewAction()->setChecked(true);
  }

  // A dialog of the kind that writes format, set to write to path.
  std::unique_ptr<ExportDialog> dialogFor(const QString& format, const QString& path) {
    const bool picture = format == "png" || format == "svg";
    auto dialog = std::make_unique<ExportDialog>(
        picture ? ExportDialog::Kind::Picture : ExportDialog::Kind::Data, window.shownView(),
        &window);
    const int index = dialog->formatList()->findData(format);
    EXPECT_GE(index, 0);
    dialog->formatList()->setCurrentIndex(index);
    dialog->pathField()->setText(path);
    return dialog;
  }

  FlowMap window;
  QTemporaryDir folder;
  std::vector<QString> errors;
};

TEST_F(ExportTest, TheShownCommandMakesTheFileTheWindowWrites) {
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  ASSERT_TRUE(window.map());
  changeEverything();
  // In a projection, over a bundled basemap.
  ASSERT_TRUE(window.mapGeography()->chooseProjection(QStringLiteral("albers-us")));
  ASSERT_TRUE(window.mapGeography()->chooseBasemap(QStringLiteral("us-states")));
  view().grabFramebuffer();

  // A name the shell must be told to leave alone.
  const auto check = [&](const QString& format) {
    SCOPED_TRACE(format.toStdString());
    const QString path = folder.filePath(QStringLiteral("it's a map.") + format);
    const auto dialog = dialogFor(format, path);
    ASSERT_TRUE(window.exportView(dialog->options())) << errors.back().toStdString();
    QFile::remove(path + ".window");  // from the clustered round
    ASSERT_TRUE(QFile::rename(path, path + ".window"));

    QString said;
    ASSERT_EQ(apptest::runInShell(dialog->command(), said), 0)
        << dialog->command().toStdString() << "\n"
        << said.toStdString();
    if (format == "png") {
      const QImage fromWindow(path + ".window", "PNG");
      const QImage fromCommand(path, "PNG");
      ASSERT_FALSE(fromWindow.isNull());
      EXPECT_EQ(fromWindow.size(), view().size());
      EXPECT_TRUE(fromWindow == fromCommand) << "the pictures differ";
    } else {
      const QByteArray fromWindow = readAll(path + ".window");
      EXPECT_FALSE(fromWindow.isEmpty());
      EXPECT_TRUE(fromWindow == readAll(path)) << "the files differ";
    }
  };
  for (const QString format : {"png", "svg", "json", "geojson"}) check(format);
  // The spiral layout at an angle of its own: the command lays the map out the same way.
  ASSERT_TRUE(window.mapLayout()->chooseLayout(flowmap::LayoutKind::Spiral));
  ASSERT_TRUE(window.mapLayout()->setSpiralAngle(32.0f));
  view().grabFramebuffer();
  for (const QString format : {"png", "json"}) check(format);
  EXPECT_TRUE(errors.empty());
}

// A page of an imported map has every count column, and the command the dialog shows (the
// import of every column piped into the exporter) makes the same page.
TEST_F(ExportTest, AWebPageOfImportedTablesHasEveryCountColumn) {
  flowmap::geo::RoleNames names;
  names[static_cast<std::size_t>(flowmap::geo::Role::Count)] = "2008";
  flowmap::LoadError error;
  auto tables =
      flowmap::geo::readFlowTables(FLOWMAP_GEO_FIXTURE_DIR "/locations.csv",
                                   FLOWMAP_TOOLS_FIXTURE_DIR "/flows_years.csv", names, error);
  ASSERT_TRUE(tables) << error.toString();
  ASSERT_TRUE(window.importFlows(std::make_shared<const flowmap::geo::FlowTables>(*tables),
                                 QStringLiteral("SOM"), flowmap::geo::FlowDirection::Out));
  window.legendViewAction()->setChecked(true);
  view().grabFramebuffer();
  ASSERT_TRUE(window.exportPageAction()->isEnabled());
  ExportDialog dialog(ExportDialog::Kind::Page, window.shownView(true), &window);
  const QString path = folder.filePath(QStringLiteral("years.html"));
  dialog.pathField()->setText(path);
  EXPECT_TRUE(dialog.command().contains(QStringLiteral("--column count=2007:2009")))
      << dialog.command().toStdString();
  ASSERT_TRUE(window.exportView(dialog.options())) << errors.back().toStdString();
  const QByteArray fromWindow = readAll(path);
  EXPECT_TRUE(
      fromWindow.contains("<th scope=\"col\">2007</th><th scope=\"col\">2008</th>"
                          "<th scope=\"col\">2009</th>"));
  ASSERT_TRUE(QFile::rename(path, path + ".window"));
  QString said;
  ASSERT_EQ(apptest::runInShell(dialog.command(), said), 0)
      << dialog.command().toStdString() << "\n"
      << said.toStdString();
  EXPECT_TRUE(readAll(path) == fromWindow) << "the pages differ";
  EXPECT_TRUE(errors.empty());
}

TEST_F(ExportTest, TheExportedPictureIsWhatTheViewDraws) {
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  ASSERT_TRUE(window.map());
  changeEverything();
  // Painting places the labels and lays out the legend for this view.
  view().grabFramebuffer();

  // The view's own box, scene, placement and legend, drawn offscreen at its size.
  const flowmap::PixelMap pixels = view().pixelMap();
  flowmap::Overlays overlays;
  overlays.placedLabels = &view().labelPlacement();
  overlays.legend = &view().legend();
  ASSERT_FALSE(view().labelPlacement().empty());
  ASSERT_FALSE(view().legend().empty());
  std::optional<flowmap::Image> drawn;
  std::string error;
  std::thread([&] {
    drawn = flowmap::renderOffscreen(view().scene(), view().viewBox(), pixels.width(),
                                     pixels.height(), error, nullptr, overlays, view().basemap());
  }).join();
  ASSERT_TRUE(drawn) << error;

  // The exporter, from --view, --scale and --size alone.
  const QString path = folder.filePath(QStringLiteral("view.png"));
  const auto dialog = dialogFor(QStringLiteral("png"), path);
  const QString command = dialog->command();
  EXPECT_TRUE(command.contains(QStringLiteral("--view ")));
  EXPECT_TRUE(command.contains(QStringLiteral("--scale ")));
  QString said;
  ASSERT_EQ(apptest::runInShell(command, said), 0) << command.toStdString() << "\n"
                                                   << said.toStdString();
  const QImage exported = QImage(path, "PNG").convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(exported.width(), drawn->width);
  ASSERT_EQ(exported.height(), drawn->height);
  int differing = 0;
  for (int y = 0; y < exported.height(); ++y) {
    const uchar* row = exported.constScanLine(y);
    const uchar* expected = drawn->rgba.data() + static_cast<std::size_t>(y) * drawn->width * 4;
    for (int x = 0; x < exported.width() * 4; x += 4) {
      if (!std::equal(row + x, row + x + 4, expected + x)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(ExportTest, TheDialogShowsTheCommandForWhatItWillWrite) {
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  ASSERT_TRUE(window.map());
  const QString path = folder.filePath(QStringLiteral("ca.png"));
  const auto dialog = dialogFor(QStringLiteral("png"), path);
  const ShownView shown = window.shownView();
  // A fresh view: its size and centre, the default scales left out.
  EXPECT_EQ(dialog->widthField()->value(), shown.pixelWidth);
  EXPECT_EQ(dialog->heightField()->value(), shown.pixelHeight);
  QString command = dialog->command();
  EXPECT_TRUE(command.startsWith(QStringLiteral("flowmap-export --size ")));
  EXPECT_FALSE(command.contains(QStringLiteral("--scale")));
  EXPECT_TRUE(command.endsWith(QStringLiteral(" -o ") + path + QLatin1Char(' ') +
                               QStringLiteral(FLOWMAP_EXAMPLE_FILE)));

  // Another format takes the path's extension with it; another size shows in the command.
  dialog->formatList()->setCurrentIndex(dialog->formatList()->findData(QStringLiteral("svg")));
  EXPECT_EQ(dialog->pathField()->text(), folder.filePath(QStringLiteral("ca.svg")));
  dialog->widthField()->setValue(320);
  dialog->heightField()->setValue(200);
  command = dialog->command();
  EXPECT_TRUE(command.contains(QStringLiteral("--size 320x200 ")));
  EXPECT_EQ(dialog->options().width, 320);

  dialog->copyCommandButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), command);
}

TEST_F(ExportTest, AFailedExportReportsAndLeavesNoFile) {
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  ASSERT_TRUE(window.map());

  // A folder that is not there.
  const QString nowhere = folder.filePath(QStringLiteral("missing/ca.png"));
  EXPECT_FALSE(window.exportView(dialogFor(QStringLiteral("png"), nowhere)->options()));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(nowhere)) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains(QStringLiteral("cannot write file")));

  // A width reference so small that widths leave the float range: refused, and the file that
  // was there stays as it was.
  const QString kept = folder.filePath(QStringLiteral("kept.svg"));
  {
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("before");
  }
  ShownView shown = window.shownView();
  shown.scene.widthReference = 1e-38f;
  EXPECT_FALSE(window.exportView(exportOptionsFor(shown, "svg", kept.toStdString())));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[1].contains(QStringLiteral("non-finite stroke width")))
      << errors[1].toStdString();
  EXPECT_EQ(readAll(kept), QByteArray("before"));
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.svg")});
}

TEST_F(ExportTest, ExportIsOfferedOnceAMapIsShownWithShortcutsOfItsOwn) {
  EXPECT_FALSE(window.exportPictureAction()->isEnabled());
  EXPECT_FALSE(window.exportDataAction()->isEnabled());
  window.loadFile(QStringLiteral(FLOWMAP_EXAMPLE_FILE));
  EXPECT_TRUE(window.exportPictureAction()->isEnabled());
  EXPECT_TRUE(window.exportDataAction()->isEnabled());

  // No two actions of the window answer the same keys.
  QSet<QString> taken;
  for (QAction* action : window.findChildren<QAction*>()) {
    if (action->shortcut().isEmpty()) continue;
    const QString keys = action->shortcut().toString();
    EXPECT_FALSE(taken.contains(keys)) << keys.toStdString();
    taken.insert(keys);
  }
  EXPECT_EQ(window.exportPictureAction()->text(), QStringLiteral("Export Picture…"));
  EXPECT_EQ(window.exportDataAction()->text(), QStringLiteral("Export Data…"));
  EXPECT_TRUE(taken.contains(QStringLiteral("Ctrl+O")));
  EXPECT_TRUE(taken.contains(QStringLiteral("Ctrl+E")));
  EXPECT_TRUE(taken.contains(QStringLiteral("Ctrl+0")));
}

// The view's state as the exporter's options, without a window.
TEST(ViewExportTest, EachFormatTakesWhatChangesIt) {
  ShownView shown;
  shown.view.zoom = 0.5f;
  shown.view.centerX = -100.25f;
  shown.view.centerY = 40.5f;
  shown.view.scaleX = 2.0f;
  shown.pixelWidth = 800;
  shown.pixelHeight = 600;
  shown.scene.maxSplineWidth = 3.0f;
  shown.scene.showBoundingBoxes = true;
  shown.scene.colourByFlow = true;
  shown.scene.labelHalos = true;
  shown.placeLabels = true;
  shown.legend = true;
  shown.basemap = "world";
  shown.mapFile = "/maps/a map.flm";

  struct Case {
    const char* format;
    bool view, boxes, labels, legend, basemap;
  };
  const Case cases[] = {
      {"png", true, true, true, true, true},
      {"svg", true, true, true, true, true},
      {"json", true, false, true, false, false},  // placement is for the view's picture
      {"geojson", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const flowmap::ExportOptions options = exportOptionsFor(shown, c.format, "out");
    EXPECT_EQ(options.format, c.format);
    EXPECT_EQ(options.input, "/maps/a map.flm");
    EXPECT_EQ(options.scene.maxSplineWidth, 3.0f);
    EXPECT_EQ(options.view.has_value(), c.view);
    EXPECT_EQ(options.scene.showBoundingBoxes, c.boxes);
    EXPECT_EQ(options.scene.colourByFlow, c.boxes) << "colour, as the boxes, only in pictures";
    EXPECT_EQ(options.scene.labelHalos, c.boxes) << "halos only in pictures";
    EXPECT_EQ(options.placeLabels, c.labels);
    EXPECT_EQ(options.legend, c.legend);
    EXPECT_EQ(!options.geography.basemap.empty(), c.basemap);
    if (c.view) {
      EXPECT_EQ(*options.view, (flowmap::ViewCentre{-100.25f, 40.5f, 0.5f}));
      EXPECT_EQ(options.scale, (flowmap::ViewScale{2.0f, 1.45f}));
      EXPECT_EQ(options.width, 800);
      EXPECT_EQ(options.height, 600);
    }
  }

  // A size given wins over the view's; the scales a plane starts with are left out; a map
  // made in memory comes from standard input.
  shown.view.scaleX = 1.0f;
  shown.view.scaleY = 1.0f;
  shown.projection = "equal-earth";
  shown.mapFile.clear();
  const flowmap::ExportOptions options = exportOptionsFor(shown, "png", "out.png", 300, 200);
  EXPECT_EQ(options.width, 300);
  EXPECT_EQ(options.height, 200);
  EXPECT_FALSE(options.scale);
  EXPECT_EQ(options.input, "-");
}

}  // namespace
