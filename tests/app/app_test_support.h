#pragma once

#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QString>
#include <string>

class QWidget;

namespace apptest {

QString fixturePath(const char* name);

// Pixels of the stroke red and of the black label text on a grabbed frame.
struct Ink {
  int red = 0;
  int black = 0;
  int nonWhite = 0;
};
Ink countInk(const QImage& image);

// Mouse and wheel events with exactly the given set of held buttons.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
               Qt::MouseButtons held);
void sendWheel(QWidget* widget, int delta);

// Runs a command line the way a user pastes it into a shell, with the built flowmap-export and
// flowmap-import first on the PATH. Returns the exit status; what the command said goes to
// output.
int runInShell(const QString& command, QString& output);

}  // namespace apptest
