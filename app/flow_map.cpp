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
#include "layout/pipeline.h"
#include "render/glwidget.h"
#include "render/scene_builder.h"

FlowMap::FlowMap(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
  mainWidget = new MainWidget;

  const Sidebar* panel = mainWidget->sidebar;
  const GLWidget* view = mainWidget->glWidget;
  connect(panel->scaleXSlider, SIGNAL(sliderMoved(int)), view, SLOT(setScaleX(int)));
  connect(panel->scaleYSlider, SIGNAL(sliderMoved(int)), view, SLOT(setScaleY(int)));
  connect(panel->boundingBoxCheckBox, SIGNAL(stateChanged(int)), view,
          SLOT(toogleBoundingBox(int)));
  connect(panel->minWidthSlider, SIGNAL(sliderMoved(int)), view, SLOT(setMinSplineWidth(int)));
  connect(panel->minWidthSlider, SIGNAL(valueChanged(int)), view, SLOT(setMinSplineWidth(int)));
  connect(panel->maxWidthSlider, SIGNAL(sliderMoved(int)), view, SLOT(setMaxSplineWidth(int)));
  connect(panel->maxWidthSlider, SIGNAL(valueChanged(int)), view, SLOT(setMaxSplineWidth(int)));
  // Keyboard, wheel and page steps move the scale sliders too; the view follows them all.
  connect(panel->scaleXSlider, SIGNAL(valueChanged(int)), view, SLOT(setScaleX(int)));
  connect(panel->scaleYSlider, SIGNAL(valueChanged(int)), view, SLOT(setScaleY(int)));

  setCentralWidget(mainWidget);
  createActions();
  createMenus();

  currentDataSet = std::make_unique<flowmap::DataSet>();
  mainWidget->glWidget->setDataSource(currentDataSet.get(), &flowRoot);
}

FlowMap::~FlowMap() {
  // The view reads the data set until it is gone.
  delete mainWidget;
}

void FlowMap::createActions() {
  openAction = new QAction(tr("Open Data"), this);
  openAction->setShortcut(QKeySequence(tr("Ctrl+O")));
  openAction->setStatusTip(tr("Opens a dataset"));
  connect(openAction, SIGNAL(triggered()), this, SLOT(loadDataSet()));

  exitAction = new QAction(tr("Exit"), this);
  exitAction->setShortcut(QKeySequence(tr("Ctrl+E")));
  exitAction->setStatusTip(QStringLiteral("Exit the application"));
  connect(exitAction, SIGNAL(triggered()), this, SLOT(close()));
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

void FlowMap::loadDataSet() {
  const QString chosen = chooseFile();
  // Cancelled: the map, the data set and the tree stay as they are.
  if (chosen.isEmpty()) return;
  loadFile(chosen);
}

void FlowMap::loadFile(const QString& chosen) {
  // The file system's own encoding, so non-ASCII paths open.
  const std::string path = QFile::encodeName(chosen).toStdString();
  // The new map is read and laid out on the side: the one on screen stays until the new one
  // is known to be drawable.
  flowmap::DataSet next;
  if (const auto error = next.load(path)) {
    reportError(QFile::decodeName(QByteArray::fromStdString(error->toString())));
    return;
  }
  flowmap::FlowNode* nextRoot = flowmap::layoutDataSet(next);
  // Flows that nearly cancel can push a stroke width past the float range; such a map
  // cannot be drawn.
  const flowmap::Scene scene = flowmap::buildScene(nextRoot, mainWidget->glWidget->sceneOptions());
  if (const auto bad = flowmap::findNonFinite(scene)) {
    reportError(QFile::decodeName(QByteArray::fromStdString(
        path + ": the layout has a non-finite " + *bad + " value; the map is not shown")));
    return;
  }
  // Moving the data set keeps its nodes where they are; the old tree is released here, so
  // point at the new one before anything reads it.
  *currentDataSet = std::move(next);
  flowRoot = nextRoot;
  mainWidget->updateView();
}
