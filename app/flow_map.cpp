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

  // The file system's own encoding, so non-ASCII paths open.
  const std::string path = QFile::encodeName(chosen).toStdString();
  if (const auto error = currentDataSet->load(path)) {
    // The data set is untouched, so the tree on screen is still valid.
    reportError(QFile::decodeName(QByteArray::fromStdString(error->toString())));
    return;
  }
  // The old tree was released by the load; point at the new one before anything reads it.
  flowRoot = currentDataSet->source();
  flowRoot = flowmap::layoutDataSet(*currentDataSet);
  mainWidget->updateView();
}
