/*
 * Helpers shared by the window tests. They locate fixtures and classify the colours of a grabbed
 * frame. They also deliver synthetic mouse and wheel events and run a command line in a shell with
 * the built tools first on the PATH.
 */
#include "app_test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QWheelEvent>
#include <QWidget>

namespace apptest {

QString fixturePath(const char* name) {
  return QStringLiteral(FLOWMAP_APP_FIXTURE_DIR "/") + QString::fromUtf8(name);
}

Ink countInk(const QImage& image) {
  Ink ink;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      const QColor c = rgb.pixelColor(x, y);
      // The three tests are independent, so one pixel can count under more than one kind; a
      // stroke-red pixel also counts as non-white.
      if (c.red() > 180 && c.green() < 80 && c.blue() < 80) ++ink.red;
      if (c.red() < 60 && c.green() < 60 && c.blue() < 60) ++ink.black;
      if (c.red() < 250 || c.green() < 250 || c.blue() < 250) ++ink.nonWhite;
    }
  }
  return ink;
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
               Qt::MouseButtons held) {
  const QPointF local(position);
  QMouseEvent event(type, local, QPointF(widget->mapToGlobal(position)), button, held,
                    Qt::NoModifier);
  // sendEvent delivers synchronously, so the widget has handled the event when this returns.
  QApplication::sendEvent(widget, &event);
}

void sendWheel(QWidget* widget, int delta) {
  const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
  // The wheel turns vertically by delta at the widget's centre, with no pixel delta.
  QWheelEvent event(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

int runInShell(const QString& command, QString& output) {
  QProcess shell;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PATH"),
                     QStringLiteral(FLOWMAP_EXPORTER_DIR ":" FLOWMAP_IMPORTER_DIR ":") +
                         environment.value(QStringLiteral("PATH")));
  shell.setProcessEnvironment(environment);
  // Merged channels put error output into output as well.
  shell.setProcessChannelMode(QProcess::MergedChannels);
  shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
  // The wait lasts two minutes; a command still running then reports -1, as does one that did not
  // exit normally.
  if (!shell.waitForFinished(120000)) return -1;
  output = QString::fromLocal8Bit(shell.readAll());
  return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}

}  // namespace apptest
