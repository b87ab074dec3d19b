/*
 * Builds the main window, wires the side panel and the GL view to each other, and takes every map
 * load through showMap, which opens a file or imported text on a LoadTask and puts the result on
 * screen only when it can be drawn. MapGeography and MapLayout receive callbacks into this window,
 * and they ask for a reload by calling showMap with the current source. The loading flag,
 * currentMap and currentSource are the state the parts share: showMap refuses to start while
 * loading is set, and merging, exports and the menus read currentMap. An export takes a ShownView
 * snapshot of the window, runs an ExportDialog on it and writes the file through exportView.
 */
#include "app/flow_map.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QUrl>
#include <cmath>
#include <filesystem>

#include "app/export_dialog.h"
#include "app/local_text.h"
#include "app/main_widget.h"
#include "app/map_geography.h"
#include "app/map_layout.h"
#include "app/sidebar.h"
#include "app/table_panel.h"
#include "render/glwidget.h"
#include "render/view_controls.h"
#include "scene/kept_view.h"
#include "scene/scene_builder.h"

FlowMap::FlowMap(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
  // mainWidget must exist before the connections below and before createActions, which reads its
  // view.
  mainWidget = new MainWidget;

  const Sidebar* panel = mainWidget->sidebar;
  GLWidget* view = mainWidget->glWidget;
  // A slider reports every position through valueChanged, whether dragged, stepped by keys or
  // paged; joining sliderMoved as well would redo each change.
  connect(panel->scaleXSlider, &QSlider::valueChanged, view, &GLWidget::setScaleX);
  connect(panel->scaleYSlider, &QSlider::valueChanged, view, &GLWidget::setScaleY);
  connect(panel->boundingBoxCheckBox, &QCheckBox::stateChanged, view, &GLWidget::toogleBoundingBox);
  connect(panel->minWidthSlider, &QSlider::valueChanged, view, &GLWidget::setMinSplineWidth);
  connect(panel->maxWidthSlider, &QSlider::valueChanged, view, &GLWidget::setMaxSplineWidth);
  connect(mainWidget->tablePanel, &TablePanel::choiceChanged, this, &FlowMap::chooseTables);
  connect(view, &GLWidget::placeDoubleClicked, this, &FlowMap::placeDoubleClicked);

  setCentralWidget(mainWidget);
  // The callbacks let the geography reload the current source with a new projection, read the map
  // on screen, give the view a basemap, set the vertical scale and report errors.
  geography = new MapGeography(
      {[this] { return showMap(currentSource); }, [this] { return currentMap.get(); },
       [view](std::shared_ptr<const flowmap::BasemapLayer> basemap) {
         view->setBasemap(std::move(basemap));
       },
       [this](float scaleY) { setVerticalScale(scaleY); },
       [this](const QString& message) { reportError(message); }},
      this);
  // The first callback reloads while keeping the view, and it counts as done when no map is shown
  // yet; the second exposes a running load; the third shows the angle in the panel in whole
  // degrees, so 29.6 shows as 30.
  layoutChoice =
      new MapLayout({[this] { return currentMap == nullptr || showMap(currentSource, true); },
                     [this] { return loading; },
                     [sidebar = mainWidget->sidebar](bool shown, float degrees) {
                       sidebar->showSpiralAngle(shown, static_cast<int>(std::lround(degrees)));
                     }},
                    this);
  // A new angle or new widths lay a spiral map out again; the layout decides when.
  connect(panel->spiralAngleSlider, &QSlider::valueChanged, this,
          [this](int degrees) { layoutChoice->setSpiralAngle(static_cast<float>(degrees)); });
  // The view already takes these sliders' widths directly; the layout is told here as well.
  for (QSlider* width : {panel->minWidthSlider, panel->maxWidthSlider}) {
    connect(width, &QSlider::valueChanged, this, [this] { layoutChoice->widthsChanged(); });
  }
  // The radius matters only while merging is on; otherwise moving the slider causes no reload.
  connect(panel->mergeRadiusSlider, &QSlider::valueChanged, this, [this] {
    if (mergeAction->isChecked()) mergeChanged();
  });
  // After the event that moved the view, which may be a paint's resize.
  connect(view, &GLWidget::viewChanged, this, &FlowMap::followView, Qt::QueuedConnection);
  // Widths in pixels are other widths in map units after a zoom. Queued: the view says so
  // while it paints.
  connect(
      view, &GLWidget::pixelSpanChanged, this, [this] { layoutChoice->widthsChanged(); },
      Qt::QueuedConnection);
  createActions();
  // Runs after geography and layoutChoice exist, because both add their own entries to the View
  // menu.
  createMenus();
  // Only drags that droppedMapFile accepts in dragEnterEvent lead to a drop.
  setAcceptDrops(true);
}

void FlowMap::createActions() {
  openAction = new QAction(tr("Open Data"), this);
  openAction->setShortcut(QKeySequence(tr("Ctrl+O")));
  openAction->setStatusTip(tr("Opens a dataset"));
  connect(openAction, &QAction::triggered, this, &FlowMap::loadDataSet);

  importAction = new QAction(tr("Import Flows…"), this);
  importAction->setStatusTip(tr("Makes a map from a locations table and a flows table"));
  connect(importAction, &QAction::triggered, this, &FlowMap::importFlowsDialog);

  // Not Ctrl+E, which is Exit.
  pictureAction = new QAction(tr("Export Picture…"), this);
  pictureAction->setShortcut(QKeySequence(tr("Ctrl+Shift+E")));
  pictureAction->setStatusTip(tr("Writes what the view shows as a PNG or SVG picture"));
  connect(pictureAction, &QAction::triggered, this, &FlowMap::exportPictureDialog);

  dataAction = new QAction(tr("Export Data…"), this);
  dataAction->setShortcut(QKeySequence(tr("Ctrl+Shift+D")));
  dataAction->setStatusTip(tr("Writes the laid-out map as GeoJSON or layout JSON"));
  connect(dataAction, &QAction::triggered, this, &FlowMap::exportDataDialog);
  pageAction = new QAction(tr("Export Web Page…"), this);
  pageAction->setStatusTip(
      tr("Writes the map as one web page that pans, zooms and explains it, with every count "
         "column of imported tables"));
  connect(pageAction, &QAction::triggered, this, &FlowMap::exportPageDialog);
  // Nothing to export before the first map.
  pictureAction->setEnabled(false);
  dataAction->setEnabled(false);
  pageAction->setEnabled(false);

  exitAction = new QAction(tr("Exit"), this);
  exitAction->setShortcut(QKeySequence(tr("Ctrl+E")));
  exitAction->setStatusTip(QStringLiteral("Exit the application"));
  connect(exitAction, &QAction::triggered, this, &FlowMap::close);

  GLWidget* view = mainWidget->glWidget;
  placeLabelsAction = new QAction(tr("Place Labels"), this);
  placeLabelsAction->setCheckable(true);
  placeLabelsAction->setStatusTip(tr("Moves or hides labels so that none overlap"));
  // This toggle and the ones below go straight to the view; shownView later reads their state back
  // from it.
  connect(placeLabelsAction, &QAction::toggled, view, &GLWidget::setPlaceLabels);

  legendAction = new QAction(tr("Legend"), this);
  legendAction->setCheckable(true);
  legendAction->setStatusTip(tr("Shows what the stroke widths stand for"));
  connect(legendAction, &QAction::toggled, view, &GLWidget::setShowLegend);

  colourByFlowAction = new QAction(tr("Colour by Flow"), this);
  colourByFlowAction->setCheckable(true);
  colourByFlowAction->setStatusTip(tr("Colours each stroke by its flow, light to dark"));
  connect(colourByFlowAction, &QAction::toggled, view, &GLWidget::setColourByFlow);

  labelHalosAction = new QAction(tr("Label Halos"), this);
  labelHalosAction->setCheckable(true);
  labelHalosAction->setStatusTip(tr("Draws every label over a white outline"));
  connect(labelHalosAction, &QAction::toggled, view, &GLWidget::setLabelHalos);

  widthsInPixelsAction = new QAction(tr("Widths in Pixels"), this);
  widthsInPixelsAction->setCheckable(true);
  widthsInPixelsAction->setStatusTip(
      tr("Gives stroke widths in pixels on screen, the same at every zoom and for any map"));
  // This toggle goes through the window, because the sidebar and the layout must follow the new
  // unit too.
  connect(widthsInPixelsAction, &QAction::toggled, this, &FlowMap::setWidthsInPixels);

  fitAction = new QAction(tr("Fit Map"), this);
  fitAction->setShortcut(QKeySequence(tr("Ctrl+0")));
  fitAction->setStatusTip(tr("Shows the whole map with its labels"));
  connect(fitAction, &QAction::triggered, this, &FlowMap::fitMap);

  mergeAction = new QAction(tr("Merge Nearby Places"), this);
  mergeAction->setCheckable(true);
  mergeAction->setStatusTip(tr("Draws places close together on screen as one, by zoom"));
  // mergeChanged reloads the map; if that reload fails, the check is set back.
  connect(mergeAction, &QAction::toggled, this, &FlowMap::mergeChanged);

  symbolsAction = new QAction(tr("Place Symbols"), this);
  symbolsAction->setCheckable(true);
  symbolsAction->setStatusTip(tr("Draws a circle at every place, its area by its flow"));
  connect(symbolsAction, &QAction::toggled, view, &GLWidget::setShowSymbols);
}

void FlowMap::createMenus() {
  fileMenu = menuBar()->addMenu(tr("File"));
  fileMenu->addAction(openAction);
  fileMenu->addAction(importAction);
  fileMenu->addSeparator();
  fileMenu->addAction(pictureAction);
  fileMenu->addAction(dataAction);
  fileMenu->addAction(pageAction);
  fileMenu->addSeparator();
  fileMenu->addAction(exitAction);

  viewMenu = menuBar()->addMenu(tr("View"));
  viewMenu->addAction(placeLabelsAction);
  viewMenu->addAction(legendAction);
  viewMenu->addAction(colourByFlowAction);
  viewMenu->addAction(labelHalosAction);
  viewMenu->addAction(widthsInPixelsAction);
  viewMenu->addSeparator();
  viewMenu->addAction(fitAction);
  viewMenu->addSeparator();
  geography->populateViewMenu(viewMenu);
  viewMenu->addSeparator();
  layoutChoice->populateViewMenu(viewMenu);
  viewMenu->addSeparator();
  viewMenu->addAction(mergeAction);
  viewMenu->addAction(symbolsAction);
}

void FlowMap::fitMap() {
  // The scale sliders never reach a scale of 0, which no zoom could open up.
  mainWidget->glWidget->fitMap();
}

void FlowMap::setWidthsInPixels(bool on) {
  const flowmap::WidthUnit unit = on ? flowmap::WidthUnit::Pixels : flowmap::WidthUnit::Map;
  Sidebar* panel = mainWidget->sidebar;
  panel->setWidthUnit(unit);
  // The current slider values go to the view together with the new unit.
  mainWidget->glWidget->setWidthUnit(unit, panel->minWidthSlider->value(),
                                     panel->maxWidthSlider->value());
  // The layout is told only after the view and the sidebar have the new unit.
  layoutChoice->widthsChanged();
}

QString FlowMap::droppedMapFile(const QMimeData* mime) {
  // Null data, or a drag without URLs, gives an empty text.
  if (mime == nullptr || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    // Only the first local URL ending in .flm counts, matched regardless of case, so a.FLM is
    // taken and a remote URL is skipped.
    if (url.isLocalFile() &&
        url.toLocalFile().endsWith(QStringLiteral(".flm"), Qt::CaseInsensitive)) {
      return url.toLocalFile();
    }
  }
  return {};
}

void FlowMap::dragEnterEvent(QDragEnterEvent* event) {
  // A drag that carries no .flm file is left unaccepted, which refuses the drop.
  if (!droppedMapFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void FlowMap::dropEvent(QDropEvent* event) {
  const QString path = droppedMapFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  // Loaded once the drop is over: a message box must not open inside the drag.
  QMetaObject::invokeMethod(
      this, [this, path] { loadFile(path); }, Qt::QueuedConnection);
}

QString FlowMap::chooseFile() {
  // A chooser set through setFileChooser replaces the dialog entirely.
  if (fileChooser) return fileChooser();
  // The working directory, where the bundled examples are at hand.
  return QFileDialog::getOpenFileName(this, QStringLiteral("Load dataset"), QDir::currentPath(),
                                      QStringLiteral("flm (*.flm)"));
}

void FlowMap::reportError(const QString& message, const QString& title) {
  // The reporter receives only the message; only the message box uses the title.
  if (errorReporter) {
    errorReporter(message);
    return;
  }
  QMessageBox::warning(this, title, message);
}

void FlowMap::loadDataSet() {
  const QString chosen = chooseFile();
  // Cancelled: the map, the data set and the tree stay as they are.
  if (chosen.isEmpty()) return;
  loadFile(chosen);
}

void FlowMap::loadFile(const QString& chosen) {
  // The file system's own encoding, so non-ASCII paths open.
  if (!showMap(MapSource{toLocal(chosen), {}, false, std::nullopt})) return;
  // A failed or cancelled load stops here, and so does a file load while no tables are shown; only
  // a successful load after an import clears the tables.
  if (!shownTables.tables) return;
  // A map of its own: the tables of an imported one are done with, and what the import
  // skipped is no longer news. (Only an import makes the status bar: making it here would
  // take rows from the view.)
  shownTables = {};
  // A table choice still waiting for a load would apply to tables that are gone, so it is dropped.
  pendingChoice.reset();
  mainWidget->tablePanel->setTables(nullptr, {});
  statusBar()->clearMessage();
}

bool FlowMap::showMap(const MapSource& source, bool keepView) {
  // The new map is read and laid out on the side: the one on screen stays unless the new
  // one can be drawn.
  if (loading) return false;
  // A call made while another load runs returns false at once, so callers such as mergeChanged
  // then put their own state back.
  loading = true;
  GLWidget* view = mainWidget->glWidget;
  // A snapshot from before the load, compared after it with the view's options of that moment.
  flowmap::SceneOptions sceneOptions = view->sceneOptions();
  sceneOptions.widthReference = source.widthReference;
  flowmap::OpenOptions options = geography->openOptions(sceneOptions);
  options.layout = layoutChoice->choice();
  // The merge gets a function that predicts the view from the laid-out places: the kept view when
  // keepView is set and a map is shown, otherwise the view centred on the new map's extents.
  if (const auto radius = mergeRadius()) {
    // Merged for the view the map will be shown in.
    options.merge = flowmap::OpenOptions::Merge{
        *radius, [state = view->viewState(), shown = currentMap,
                  keepView](const flowmap::LaidOutMap& places) {
          flowmap::ViewState next = state;
          if (keepView && shown) return flowmap::keepView(state, *shown, places);
          flowmap::centreOnExtents(next, places.data.minCorner(), places.data.maxCorner());
          return next;
        }};
  }
  if (sceneOptions.widthUnit == flowmap::WidthUnit::Pixels) {
    // In pixel units the layout also needs the map units of one pixel, taken from the view
    // according to keepView.
    options.unitsPerPixel = view->pixelSpanFor(keepView);
  }
  // The open runs inside the task on copies of source and options; loadHook lets tests hold the
  // load at its progress reports.
  LoadTask task(
      this, source.path,
      [source, options](const flowmap::ProgressCallback& progress) {
        return source.inMemory
                   ? flowmap::openMapFromText(source.text, source.path, options, progress)
                   : flowmap::openMap(source.path, options, progress);
      },
      loadHook);
  flowmap::OpenedMap opened = task.run();
  // Cleared before every return below, so a failed or cancelled load never blocks the next one.
  loading = false;
  // A choice of the panel made meanwhile is shown next.
  if (pendingChoice) {
    // Queued, so the waiting choice is taken after this call returns and the new map is in place.
    QMetaObject::invokeMethod(this, &FlowMap::takePendingChoice, Qt::QueuedConnection);
  }
  if (opened.cancelled) return false;
  if (opened.error) {
    // When the error leaves the map undrawable, the message says so; the map on screen stays
    // either way.
    const std::string consequence = opened.undrawable ? "; the map is not shown" : "";
    reportError(fromLocal(opened.error->toString() + consequence));
    return false;
  }
  task.showDrawing();
  // currentMap and currentSource change only after a success, so a later reload for a projection,
  // a layout or a merge reads the map that is shown.
  currentMap = opened.map;
  currentSource = source;
  // The panel stayed live during the load: widths or boxes changed meanwhile make the scene
  // anew here, so the view compiles its list once.
  view->setWidthReference(source.widthReference);
  // (In pixels the view makes the scene for the view it shows the map in.)
  const flowmap::SceneOptions now = view->sceneOptions();
  // Rebuilt only in map units and only when the options changed during the load, for example when
  // a width slider moved mid-load.
  if (!(now == sceneOptions) && now.widthUnit == flowmap::WidthUnit::Map) {
    opened.scene = flowmap::buildScene(currentMap->root, now, currentMap->layout.kind);
  }
  // With keepView the scene is swapped into the current view; otherwise updateView shows the map
  // afresh.
  if (keepView) {
    view->replaceScene(std::move(opened.map), std::move(opened.scene));
  } else {
    mainWidget->updateView(std::move(opened.map), std::move(opened.scene));
  }
  geography->mapShown(*currentMap);
  // The exports are enabled from the first shown map on; nothing here disables them again.
  pictureAction->setEnabled(true);
  dataAction->setEnabled(true);
  pageAction->setEnabled(true);
  return true;
}

std::optional<float> FlowMap::mergeRadius() const {
  // mergeAction is null before createActions has run; the radius is the slider's whole-number
  // value as a float.
  if (mergeAction == nullptr || !mergeAction->isChecked()) return std::nullopt;
  return static_cast<float>(mainWidget->sidebar->mergeRadiusSlider->value());
}

void FlowMap::mergeChanged() {
  mainWidget->sidebar->showMergeRadius(mergeAction->isChecked());
  // With no map there is nothing to lay out, and the setting waits for the next load.
  if (currentMap && !showMap(currentSource, true)) {
    // The map on screen stays as it was drawn; so does the menu.
    const QSignalBlocker quiet(mergeAction);
    // The check returns to whether the map on screen is actually merged.
    mergeAction->setChecked(currentMap->merge != nullptr);
    mainWidget->sidebar->showMergeRadius(mergeAction->isChecked());
  }
}

void FlowMap::followView() {
  // Only a merged map, while merging is still on and no load runs, is merged anew.
  if (loading || !currentMap || !currentMap->merge || !mergeRadius()) return;
  GLWidget* view = mainWidget->glWidget;
  const flowmap::ViewState shown = view->viewState();
  // When the new view leaves the groups as they were, nothing is redone.
  if (!flowmap::mergeChanges(*currentMap->merge, shown)) return;
  flowmap::SceneOptions sceneOptions = view->sceneOptions();
  flowmap::OpenOptions options = geography->openOptions(sceneOptions);
  options.layout = layoutChoice->choice();
  if (sceneOptions.widthUnit == flowmap::WidthUnit::Pixels) {
    options.unitsPerPixel = view->pixelSpanFor(true);
  }
  // Groups of a few hundred places at a time: fast enough for the window's own thread.
  flowmap::OpenedMap opened = flowmap::remergeMap(*currentMap->merge, shown, options);
  // Without a new map, any error is reported and the map on screen stays.
  if (!opened.map) {
    if (opened.error) reportError(fromLocal(opened.error->toString()));
    return;
  }
  // currentSource stays as it was: the remerge starts from currentMap->merge rather than from the
  // file.
  currentMap = opened.map;
  view->replaceScene(std::move(opened.map), std::move(opened.scene));
}

ShownView FlowMap::shownView(bool everyColumn) const {
  const GLWidget* view = mainWidget->glWidget;
  ShownView shown;
  shown.view = view->viewState();
  const flowmap::PixelMap pixels = view->pixelMap();
  // The view's pixel size is the size the export dialog starts from.
  shown.pixelWidth = pixels.width();
  shown.pixelHeight = pixels.height();
  shown.scene = view->sceneOptions();
  if (currentMap) shown.layout = currentMap->layout;
  // Labels are placed only when there is a font to measure them with.
  shown.placeLabels = view->placesLabels();
  shown.legend = view->showsLegend();
  shown.mergeRadius = mergeRadius();
  shown.symbols = view->showsSymbols();
  shown.projection = flowmap::geo::projectionName(geography->projection());
  shown.basemap = geography->basemapArgument();
  // Only a map read from a file has a path to give; an imported or in-memory map gives none.
  if (!currentSource.inMemory && !currentSource.path.empty()) {
    // The command may be run from anywhere.
    std::error_code ignored;
    // On error, absolute returns an empty path, so mapFile stays empty as it is for an in-memory
    // map.
    shown.mapFile = std::filesystem::absolute(currentSource.path, ignored).string();
  }
  if (shownTables.tables) {
    // When the import arguments cannot be made, the list is empty.
    shown.importArguments =
        flowmap::geo::importArguments(*shownTables.tables, shownTables.choice, everyColumn)
            .value_or(std::vector<std::string>{});
  }
  return shown;
}

bool FlowMap::exportView(const flowmap::ExportOptions& options) {
  if (!currentMap) return false;
  std::optional<std::vector<flowmap::ColumnMap>> columns;
  // Only a web page of tables with two or more count columns is written from every column; every
  // other export writes the map on screen.
  if (options.format == "html" && shownTables.tables &&
      shownTables.tables->countColumns.size() > 1) {
    columns = everyColumn();
    // everyColumn has already reported its error.
    if (!columns) return false;
  }
  // The wait cursor is restored before any error box opens.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const flowmap::BasemapLayer* basemap = mainWidget->glWidget->basemap();
  const std::optional<std::string> error =
      columns
          ? writeColumnsPage(options, *columns,
                             geography->openOptions(flowmap::SceneOptions{}).projection, basemap)
          : writeExportFile(options, *currentMap, basemap);
  QGuiApplication::restoreOverrideCursor();
  if (error) {
    reportError(fromLocal(*error), tr("Export"));
    return false;
  }
  statusBar()->showMessage(tr("Wrote %1").arg(fromLocal(options.output)));
  return true;
}

std::optional<std::vector<flowmap::ColumnMap>> FlowMap::everyColumn() {
  const flowmap::geo::FlowTables& tables = *shownTables.tables;
  std::vector<flowmap::ColumnMap> columns;
  // One map per count column, each made with the shown choice except for that column; columns
  // trips and people give two maps in that order.
  for (std::size_t c = 0; c < tables.countColumns.size(); ++c) {
    flowmap::geo::MapChoice choice = shownTables.choice.map;
    choice.countColumn = c;
    flowmap::LoadError error;
    auto map = flowmap::geo::makeFlowMap(tables, shownTables.choice.source, choice, error);
    // The first failure ends the loop, and no partial list is returned.
    if (!map) {
      reportError(fromLocal("count column " + tables.countColumns[c] + ": " + error.toString()),
                  tr("Export"));
      return std::nullopt;
    }
    columns.push_back({tables.countColumns[c], std::move(map->text)});
  }
  return columns;
}

void FlowMap::exportPictureDialog() {
  runExportDialog(ExportDialog::Kind::Picture);
}

void FlowMap::exportDataDialog() {
  runExportDialog(ExportDialog::Kind::Data);
}

void FlowMap::exportPageDialog() {
  runExportDialog(ExportDialog::Kind::Page);
}

void FlowMap::runExportDialog(ExportDialog::Kind kind) {
  // Also returns early for a direct call made before the first map.
  if (!currentMap) return;
  // Only a web page asks for every count column in the import command.
  ExportDialog dialog(kind, shownView(kind == ExportDialog::Kind::Page), this);
  if (dialog.exec() != QDialog::Accepted) return;
  // A cancelled dialog writes nothing; exportView reports its own errors.
  exportView(dialog.options());
}
