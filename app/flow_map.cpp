#include "app/flow_map.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSlider>

#include "app/main_widget.h"
#include "app/sidebar.h"
#include "render/glwidget.h"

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

  setCentralWidget(mainWidget);
  createActions();
  createMenus();
}

void FlowMap::createActions() {
  openAction = new QAction(tr("Open Data"), this);
  openAction->setShortcut(QKeySequence(tr("Ctrl+O")));
  openAction->setStatusTip(tr("Opens a dataset"));
  connect(openAction, &QAction::triggered, this, &FlowMap::loadDataSet);

  exitAction = new QAction(tr("Exit"), this);
  exitAction->setShortcut(QKeySequence(tr("Ctrl+E")));
  exitAction->setStatusTip(QStringLiteral("Exit the application"));
  connect(exitAction, &QAction::triggered, this, &FlowMap::close);
}

void FlowMap::createMenus() {
  fileMenu = menuBar()->addMenu(tr("File"));
  fileMenu->addAction(openAction);
  fileMenu->addSeparator();
  fileMenu->addAction(exitAction);
}

QString FlowMap::chooseFile() {
  if (fileChooser) return fileChooser();
  // The working directory, where the bundled examples are at hand.
  return QFileDialog::getOpenFileName(this, QStringLiteral("Load dataset"), QDir::currentPath(),
                                      QStringLiteral("flm (*.flm)"));
}

void FlowMap::reportError(const QString& message) {
  if (errorReporter) {
    errorReporter(message);
    return;
  }
  QMessageBox::warning(this, QStringLiteral("Load dataset"), message);
}

namespace {

bool sameSceneOptions(const flowmap::SceneOptions& a, const flowmap::SceneOptions& b) {
  return a.minSplineWidth == b.minSplineWidth && a.maxSplineWidth == b.maxSplineWidth &&
         a.showBoundingBoxes == b.showBoundingBoxes;
}

}  // namespace

void FlowMap::loadDataSet() {
  const QString chosen = chooseFile();
  // Cancelled: the map, the data set and the tree stay as they are.
  if (chosen.isEmpty()) return;
  loadFile(chosen);
}

void FlowMap::loadFile(const QString& chosen) {
  // The file system's own encoding, so non-ASCII paths open.
  const std::string path = QFile::encodeName(chosen).toStdString();
  // The new map is read and laid out on the side: the one on screen stays unless the new
  // one can be drawn.
  if (loading) return;
  loading = true;
  const flowmap::SceneOptions options = mainWidget->glWidget->sceneOptions();
  LoadTask task(this, path, options, loadHook);
  flowmap::OpenedMap opened = task.run();
  loading = false;
  if (opened.cancelled) return;
  if (opened.error) {
    const std::string consequence = opened.undrawable ? "; the map is not shown" : "";
    reportError(
        QFile::decodeName(QByteArray::fromStdString(opened.error->toString() + consequence)));
    return;
  }
  task.showDrawing();
  currentMap = opened.map;
  mainWidget->updateView(std::move(opened.map), std::move(opened.scene));
  // The panel stayed live during the load; widths or boxes changed meanwhile are redrawn.
  if (!sameSceneOptions(options, mainWidget->glWidget->sceneOptions())) {
    mainWidget->glWidget->buildDisplayList();
  }
}
