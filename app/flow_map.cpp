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
#include "scene/scene_builder.h"

FlowMap::FlowMap(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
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
  geography = new MapGeography(
      {[this] { return showMap(currentSource); }, [this] { return currentMap.get(); },
       [view](std::shared_ptr<const flowmap::BasemapLayer> basemap) {
         view->setBasemap(std::move(basemap));
       },
       [this](float scaleY) { setVerticalScale(scaleY); },
       [this](const QString& message) { reportError(message); }},
      this);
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
  for (QSlider* width : {panel->minWidthSlider, panel->maxWidthSlider}) {
    connect(width, &QSlider::valueChanged, this, [this] { layoutChoice->widthsChanged(); });
  }
  createActions();
  createMenus();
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
  // Nothing to export before the first map.
  pictureAction->setEnabled(false);
  dataAction->setEnabled(false);

  exitAction = new QAction(tr("Exit"), this);
  exitAction->setShortcut(QKeySequence(tr("Ctrl+E")));
  exitAction->setStatusTip(QStringLiteral("Exit the application"));
  connect(exitAction, &QAction::triggered, this, &FlowMap::close);

  GLWidget* view = mainWidget->glWidget;
  placeLabelsAction = new QAction(tr("Place Labels"), this);
  placeLabelsAction->setCheckable(true);
  placeLabelsAction->setStatusTip(tr("Moves or hides labels so that none overlap"));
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

  fitAction = new QAction(tr("Fit Map"), this);
  fitAction->setShortcut(QKeySequence(tr("Ctrl+0")));
  fitAction->setStatusTip(tr("Shows the whole map with its labels"));
  connect(fitAction, &QAction::triggered, this, &FlowMap::fitMap);
}

void FlowMap::createMenus() {
  fileMenu = menuBar()->addMenu(tr("File"));
  fileMenu->addAction(openAction);
  fileMenu->addAction(importAction);
  fileMenu->addSeparator();
  fileMenu->addAction(pictureAction);
  fileMenu->addAction(dataAction);
  fileMenu->addSeparator();
  fileMenu->addAction(exitAction);

  viewMenu = menuBar()->addMenu(tr("View"));
  viewMenu->addAction(placeLabelsAction);
  viewMenu->addAction(legendAction);
  viewMenu->addAction(colourByFlowAction);
  viewMenu->addAction(labelHalosAction);
  viewMenu->addSeparator();
  viewMenu->addAction(fitAction);
  viewMenu->addSeparator();
  geography->populateViewMenu(viewMenu);
  viewMenu->addSeparator();
  layoutChoice->populateViewMenu(viewMenu);
}

void FlowMap::fitMap() {
  // No zoom opens up an axis whose scale is 0; its slider goes back to the start first.
  const Sidebar* panel = mainWidget->sidebar;
  GLWidget* view = mainWidget->glWidget;
  if (view->viewState().scaleX == 0.0f) {
    panel->scaleXSlider->setValue(flowmap::sliderRange(flowmap::SliderControl::ScaleX).value);
  }
  if (view->viewState().scaleY == 0.0f) {
    panel->scaleYSlider->setValue(flowmap::sliderRange(flowmap::SliderControl::ScaleY).value);
  }
  view->fitMap();
}

QString FlowMap::droppedMapFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile() &&
        url.toLocalFile().endsWith(QStringLiteral(".flm"), Qt::CaseInsensitive)) {
      return url.toLocalFile();
    }
  }
  return {};
}

void FlowMap::dragEnterEvent(QDragEnterEvent* event) {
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
  if (fileChooser) return fileChooser();
  // The working directory, where the bundled examples are at hand.
  return QFileDialog::getOpenFileName(this, QStringLiteral("Load dataset"), QDir::currentPath(),
                                      QStringLiteral("flm (*.flm)"));
}

void FlowMap::reportError(const QString& message, const QString& title) {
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
  if (!shownTables.tables) return;
  // A map of its own: the tables of an imported one are done with, and what the import
  // skipped is no longer news. (Only an import makes the status bar: making it here would
  // take rows from the view.)
  shownTables = {};
  pendingChoice.reset();
  mainWidget->tablePanel->setTables(nullptr, {});
  statusBar()->clearMessage();
}

bool FlowMap::showMap(const MapSource& source, bool keepView) {
  // The new map is read and laid out on the side: the one on screen stays unless the new
  // one can be drawn.
  if (loading) return false;
  loading = true;
  GLWidget* view = mainWidget->glWidget;
  flowmap::SceneOptions sceneOptions = view->sceneOptions();
  sceneOptions.widthReference = source.widthReference;
  flowmap::OpenOptions options = geography->openOptions(sceneOptions);
  options.layout = layoutChoice->choice();
  LoadTask task(
      this, source.path,
      [source, options](const flowmap::ProgressCallback& progress) {
        return source.inMemory
                   ? flowmap::openMapFromText(source.text, source.path, options, progress)
                   : flowmap::openMap(source.path, options, progress);
      },
      loadHook);
  flowmap::OpenedMap opened = task.run();
  loading = false;
  // A choice of the panel made meanwhile is shown next.
  if (pendingChoice) {
    QMetaObject::invokeMethod(this, &FlowMap::takePendingChoice, Qt::QueuedConnection);
  }
  if (opened.cancelled) return false;
  if (opened.error) {
    const std::string consequence = opened.undrawable ? "; the map is not shown" : "";
    reportError(fromLocal(opened.error->toString() + consequence));
    return false;
  }
  task.showDrawing();
  currentMap = opened.map;
  currentSource = source;
  // The panel stayed live during the load: widths or boxes changed meanwhile make the scene
  // anew here, so the view compiles its list once.
  view->setWidthReference(source.widthReference);
  const flowmap::SceneOptions now = view->sceneOptions();
  if (!(now == sceneOptions)) {
    opened.scene = flowmap::buildScene(currentMap->root, now, currentMap->layout.kind);
  }
  if (keepView) {
    view->replaceScene(std::move(opened.map), std::move(opened.scene));
  } else {
    mainWidget->updateView(std::move(opened.map), std::move(opened.scene));
  }
  geography->mapShown(*currentMap);
  pictureAction->setEnabled(true);
  dataAction->setEnabled(true);
  return true;
}

ShownView FlowMap::shownView() const {
  const GLWidget* view = mainWidget->glWidget;
  ShownView shown;
  shown.view = view->viewState();
  const flowmap::PixelMap pixels = view->pixelMap();
  shown.pixelWidth = pixels.width();
  shown.pixelHeight = pixels.height();
  shown.scene = view->sceneOptions();
  if (currentMap) shown.layout = currentMap->layout;
  // Labels are placed only when there is a font to measure them with.
  shown.placeLabels = view->placesLabels();
  shown.legend = view->showsLegend();
  shown.projection = flowmap::geo::projectionName(geography->projection());
  shown.basemap = geography->basemapArgument();
  if (!currentSource.inMemory && !currentSource.path.empty()) {
    // The command may be run from anywhere.
    std::error_code ignored;
    shown.mapFile = std::filesystem::absolute(currentSource.path, ignored).string();
  }
  if (shownTables.tables) {
    shown.importArguments = flowmap::geo::importArguments(*shownTables.tables, shownTables.choice)
                                .value_or(std::vector<std::string>{});
  }
  return shown;
}

bool FlowMap::exportView(const flowmap::ExportOptions& options) {
  if (!currentMap) return false;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const std::optional<std::string> error =
      writeExportFile(options, *currentMap, mainWidget->glWidget->basemap());
  QGuiApplication::restoreOverrideCursor();
  if (error) {
    reportError(fromLocal(*error), tr("Export"));
    return false;
  }
  statusBar()->showMessage(tr("Wrote %1").arg(fromLocal(options.output)));
  return true;
}

void FlowMap::exportPictureDialog() {
  runExportDialog(true);
}

void FlowMap::exportDataDialog() {
  runExportDialog(false);
}

void FlowMap::runExportDialog(bool picture) {
  if (!currentMap) return;
  ExportDialog dialog(picture ? ExportDialog::Kind::Picture : ExportDialog::Kind::Data, shownView(),
                      this);
  if (dialog.exec() != QDialog::Accepted) return;
  exportView(dialog.options());
}
