#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

#include "app/load_task.h"
#include "scene/open_map.h"

class QAction;
class QMenu;
class MainWidget;

// The main window: File menu with Open Data and Exit, the central widget, and the load
// pipeline from a chosen .flm file to the drawn tree. The map on screen is shared with the
// view that draws it.
class FlowMap : public QMainWindow {
  Q_OBJECT

 public:
  explicit FlowMap(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  // Replaces the open-file dialog: returns the chosen path, or an empty text for "cancel".
  void setFileChooser(std::function<QString()> chooser) { fileChooser = std::move(chooser); }
  // Replaces the message box that reports a file that could not be loaded.
  void setErrorReporter(std::function<void(const QString&)> reporter) {
    errorReporter = std::move(reporter);
  }

  // Runs on the loading thread at every progress report of a load (tests hold a load there).
  void setLoadHook(LoadTask::Hook hook) { loadHook = std::move(hook); }

  // The map on screen; null before the first load.
  const flowmap::LaidOutMap* map() const { return currentMap.get(); }
  MainWidget* centralMainWidget() const { return mainWidget; }
  QAction* openDataAction() const { return openAction; }
  QAction* exitDataAction() const { return exitAction; }
  QMenu* fileMenuBarMenu() const { return fileMenu; }

  // Reads the file and shows its map; a file with an error is reported and changes nothing.
  // Reading and layout run on another thread; a long load shows its progress and can be
  // cancelled, which changes nothing either. Returns when the load has ended.
  void loadFile(const QString& path);
  // A load is running (another one is refused until it ends).
  bool isLoading() const { return loading; }

 public slots:
  void loadDataSet();

 private:
  void createActions();
  void createMenus();
  QString chooseFile();
  void reportError(const QString& message);

  MainWidget* mainWidget;
  QAction* openAction = nullptr;
  QAction* exitAction = nullptr;
  QMenu* fileMenu = nullptr;
  std::shared_ptr<const flowmap::LaidOutMap> currentMap;

  std::function<QString()> fileChooser;
  std::function<void(const QString&)> errorReporter;
  LoadTask::Hook loadHook;
  bool loading = false;
};
