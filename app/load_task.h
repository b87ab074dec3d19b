#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "data/progress.h"
#include "scene/open_map.h"
#include "scene/scene_builder.h"

class QEventLoop;
class QWidget;

// Opens a map (read, lay out, build the scene) on a thread of its own while the GUI thread
// goes on repainting. A load that is still running after a moment shows a progress dialog
// with its stage and a Cancel button; the GL work that follows stays on the GUI thread.
class LoadTask : public QObject {
  Q_OBJECT

 public:
  // Runs on the loading thread at every progress report, before it is answered.
  using Hook = std::function<void(flowmap::LoadStage stage)>;

  // How long a load runs before the dialog shows, so it is on screen before half a second.
  static constexpr std::chrono::milliseconds kDialogDelay{300};

  // What the load runs on its thread: opening one map, hearing of its progress.
  using Open = std::function<flowmap::OpenedMap(const flowmap::ProgressCallback& progress)>;

  // window parents the dialog; closing it stops the load. name is the map's file (or what
  // stands for it), as the dialog shows it.
  LoadTask(QWidget* window, std::string name, Open open, Hook hook = {});
  ~LoadTask() override;
  LoadTask(const LoadTask&) = delete;
  LoadTask& operator=(const LoadTask&) = delete;

  // Starts the load and runs a local event loop until it ends: finished, failed, cancelled by
  // the dialog or by closing the window, or the application quitting. Cancelled loads come
  // back with OpenedMap::cancelled set, whatever the thread got to.
  flowmap::OpenedMap run();

  // After run: the dialog, if it is showing, says the map is being drawn (the GL work that
  // cannot be stopped), and is painted before the caller gets on with it.
  void showDrawing();

  // The dialog, once it has been shown; null before.
  QProgressDialog* dialog() const { return dialog_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showDialog();
  void updateDialog();
  QString dialogText(flowmap::LoadStage stage) const;
  void cancel();

  QPointer<QWidget> window_;
  std::string name_;
  Open open_;
  Hook hook_;
  QPointer<QProgressDialog> dialog_;
  QEventLoop* loop_ = nullptr;

  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<int> stage_{static_cast<int>(flowmap::LoadStage::Reading)};
  std::atomic<double> fraction_{0.0};
  flowmap::OpenedMap result_;  // written by the worker before done_, read after the join
};

// The dialog's text for a stage.
QString loadStageText(flowmap::LoadStage stage);
