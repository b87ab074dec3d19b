/*
 * Runs a map's opening function on a worker thread while the GUI thread spins a local event loop,
 * and shows the load's progress on one bar. The worker writes its stage and fraction into atomics
 * through its progress callback, and a 50 ms timer reads them into the dialog, which is created
 * only after kDialogDelay. Cancelling, either from the dialog or by closing the window, sets
 * stop_. The worker sees this as a false answer at its next report. run joins the worker before
 * reading result_.
 */
#include "app/load_task.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "app/local_text.h"

namespace {

constexpr int kSteps = 1000;
constexpr std::chrono::milliseconds kPollInterval{50};

// Where each stage sits on the one bar, by what it takes on a large map: clustering is most
// of a load, and drawing includes compiling the picture after the thread is done.
struct Span {
  double start;
  double end;
};
Span stageSpan(flowmap::LoadStage stage) {
  switch (stage) {
    case flowmap::LoadStage::Reading:
      return {0.0, 0.05};
    case flowmap::LoadStage::Clustering:
      return {0.05, 0.75};
    case flowmap::LoadStage::Routing:
      return {0.75, 0.85};
    case flowmap::LoadStage::Drawing:
      return {0.85, 1.0};
  }
  return {0.0, 1.0};
}

}  // namespace

QString loadStageText(flowmap::LoadStage stage) {
  switch (stage) {
    case flowmap::LoadStage::Reading:
      return QCoreApplication::translate("LoadTask", "Reading the file");
    case flowmap::LoadStage::Clustering:
      return QCoreApplication::translate("LoadTask", "Clustering the destinations");
    case flowmap::LoadStage::Routing:
      return QCoreApplication::translate("LoadTask", "Routing the edges");
    case flowmap::LoadStage::Drawing:
      return QCoreApplication::translate("LoadTask", "Drawing the map");
  }
  return {};
}

LoadTask::LoadTask(QWidget* window, std::string name, Open open, Hook hook)
    : window_(window), name_(std::move(name)), open_(std::move(open)), hook_(std::move(hook)) {}

LoadTask::~LoadTask() {
  // Tells a worker that is still running to stop at its next report, then waits for it.
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  if (window_) window_->removeEventFilter(this);
  delete dialog_;
}

flowmap::OpenedMap LoadTask::run() {
  QEventLoop loop;
  loop_ = &loop;
  if (window_) window_->installEventFilter(this);

  worker_ = std::thread([this] {
    result_ = open_([this](flowmap::LoadStage stage, double fraction) {
      stage_ = static_cast<int>(stage);
      fraction_ = fraction;
      if (hook_) hook_(stage);
      // Answering false asks open_ to stop.
      return !stop_;
    });
    done_ = true;
    // Wakes the local loop at once instead of at the next poll.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The loop may already be gone when this queued call runs; run clears loop_ after exec.
          if (loop_) loop_->quit();
        },
        Qt::QueuedConnection);
  });

  QTimer poll;
  poll.setInterval(kPollInterval);
  connect(&poll, &QTimer::timeout, this, [this, &loop] {
    if (done_) loop.quit();
    updateDialog();
  });
  poll.start();
  QTimer delay;
  delay.setSingleShot(true);
  connect(&delay, &QTimer::timeout, this, &LoadTask::showDialog);
  delay.start(kDialogDelay);

  if (!done_) loop.exec();
  loop_ = nullptr;
  // The loop also ends when the application quits; the load is of no use then.
  if (!done_) stop_ = true;
  worker_.join();
  if (window_) window_->removeEventFilter(this);

  // Once stop_ is set the result is thrown away, even if the worker finished its map.
  if (stop_) {
    flowmap::OpenedMap stopped;
    stopped.cancelled = true;
    return stopped;
  }
  return std::move(result_);
}

void LoadTask::showDrawing() {
  QProgressDialog* dialog = dialog_;
  if (dialog == nullptr || !dialog->isVisible()) return;
  dialog->setCancelButton(nullptr);  // compiling the picture cannot be stopped
  dialog->setLabelText(dialogText(flowmap::LoadStage::Drawing));
  dialog->setValue(static_cast<int>(stageSpan(flowmap::LoadStage::Drawing).start * kSteps));
  dialog->repaint();
}

bool LoadTask::eventFilter(QObject* watched, QEvent* event) {
  // The close still goes ahead; the load stops at the worker's next report.
  if (watched == window_ && event->type() == QEvent::Close) cancel();
  return QObject::eventFilter(watched, event);
}

void LoadTask::showDialog() {
  // Not shown for a load that ended or was cancelled within the delay, and never shown twice.
  if (done_ || stop_ || dialog_) return;
  auto* dialog = new QProgressDialog(window_);
  dialog_ = dialog;
  dialog->setWindowTitle(QCoreApplication::translate("LoadTask", "Load dataset"));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setRange(0, kSteps);
  // Reaching kSteps neither resets nor hides the dialog. The minimum duration is zero because the
  // timer has already waited, so the dialog shows at once.
  dialog->setAutoReset(false);
  dialog->setAutoClose(false);
  dialog->setMinimumDuration(0);
  connect(dialog, &QProgressDialog::canceled, this, &LoadTask::cancel);
  updateDialog();
  dialog->show();
}

void LoadTask::updateDialog() {
  QProgressDialog* dialog = dialog_;
  // After a cancel, updates stop so the "Cancelling" label stays.
  if (dialog == nullptr || stop_) return;
  const auto stage = static_cast<flowmap::LoadStage>(stage_.load());
  const Span span = stageSpan(stage);
  const double fraction = std::clamp(fraction_.load(), 0.0, 1.0);
  dialog->setLabelText(dialogText(stage));
  // Places the stage's fraction inside its span: Clustering at 0.5 gives (0.05 + 0.70 × 0.5) ×
  // 1000 = 400.
  dialog->setValue(static_cast<int>((span.start + (span.end - span.start) * fraction) * kSteps));
}

QString LoadTask::dialogText(flowmap::LoadStage stage) const {
  return QFileInfo(fromLocal(name_)).fileName() + "\n" + loadStageText(stage);
}

void LoadTask::cancel() {
  if (stop_) return;
  stop_ = true;
  if (QProgressDialog* dialog = dialog_) {
    dialog->setLabelText(QCoreApplication::translate("LoadTask", "Cancelling"));
  }
  // The loading thread stops at its next report, which wakes the loop.
}
