#include <QApplication>
#include <QScreen>

#include "app/flow_map.h"
#include "render/glwidget.h"

int main(int argc, char* argv[]) {
  // Display lists and immediate mode need a compatibility context, chosen before any window.
  GLWidget::setDefaultSurfaceFormat();
  QApplication application(argc, argv);
  FlowMap window;
  // The controls' size hints alone give a map a few names wide; most of the screen reads.
  if (const QScreen* screen = window.screen()) window.resize(screen->availableSize() * 4 / 5);
  window.show();
  // A file handed over by the desktop (opening a .flm file) is shown at once.
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 1) window.loadFile(arguments.at(1));
  // Closed while that file was loading: there is no window left to quit with.
  if (!window.isVisible()) return 0;
  QObject::connect(&application, &QApplication::lastWindowClosed, &application,
                   &QApplication::quit);
  return application.exec();
}
