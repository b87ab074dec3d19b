// A map opened in the viewer as File > Open Data opens it, timed from the start of the load to
// the end of the first full frame: view_load FILE.flm [--place-labels]. Run it under Xvfb and
// /usr/bin/time -v for the peak memory.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "app/flow_map.h"
#include "app/main_widget.h"
#include "render/glwidget.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: view_load FILE.flm [--place-labels]\n", stderr);
    return 2;
  }
  GLWidget::setDefaultSurfaceFormat();
  QApplication application(argc, argv);
  FlowMap window;
  window.setErrorReporter([](const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  });
  window.resize(1440, 1000);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  GLWidget* view = window.centralMainWidget()->glWidget;
  if (argc > 2 && std::strcmp(argv[2], "--place-labels") == 0) {
    window.placeLabelsViewAction()->trigger();
  }

  QElapsedTimer clock;
  clock.start();
  window.loadFile(QString::fromLocal8Bit(argv[1]));
  if (window.map() == nullptr) return 1;
  const double loaded = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  // The first frame, painted now rather than at the display's next refresh.
  view->repaint();
  view->makeCurrent();
  QOpenGLContext::currentContext()->functions()->glFinish();
  view->doneCurrent();
  const double shown = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  std::printf("view %d x %d: loaded and compiled %.2f s, first frame %.2f s, on screen %.2f s\n",
              view->width(), view->height(), loaded, shown - loaded, shown);
  return 0;
}
