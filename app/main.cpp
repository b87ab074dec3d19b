#include <QApplication>

#include "app/flow_map.h"
#include "render/glwidget.h"

int main(int argc, char* argv[]) {
  // Display lists and immediate mode need a compatibility context, chosen before any window.
  GLWidget::setDefaultSurfaceFormat();
  QApplication application(argc, argv);
  FlowMap window;
  window.show();
  QObject::connect(&application, SIGNAL(lastWindowClosed()), &application, SLOT(quit()));
  return application.exec();
}
