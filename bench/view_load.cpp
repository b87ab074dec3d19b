// A map opened in the viewer as File > Open Data opens it, timed from the start of the load to
// the end of the first full frame: view_load FILE.flm [--place-labels] [--halo] [--colour-by-flow]
// [--grab OUT.png]. Run it under Xvfb and /usr/bin/time -v for the peak memory; --grab saves the
// frame.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/flow_map.h"
#include "app/main_widget.h"
#include "render/glwidget.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(
        "usage: view_load FILE.flm [--place-labels] [--halo] [--colour-by-flow] [--grab OUT.png]\n",
        stderr);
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
  const char* grab = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--place-labels") == 0) window.placeLabelsViewAction()->trigger();
    if (std::strcmp(argv[i], "--halo") == 0) window.labelHalosViewAction()->trigger();
    if (std::strcmp(argv[i], "--colour-by-flow") == 0) window.colourByFlowViewAction()->trigger();
    if (std::strcmp(argv[i], "--grab") == 0 && i + 1 < argc) grab = argv[++i];
  }

  // Wall clock, and the process's CPU time (all threads), which a busy machine changes less.
  QElapsedTimer clock;
  clock.start();
  const std::clock_t cpuStart = std::clock();
  const auto cpu = [&] { return static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC; };
  window.loadFile(QString::fromLocal8Bit(argv[1]));
  if (window.map() == nullptr) return 1;
  const double loaded = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  const double loadedCpu = cpu();
  // The first frame, painted now rather than at the display's next refresh.
  const auto paint = [&] {
    view->repaint();
    view->makeCurrent();
    QOpenGLContext::currentContext()->functions()->glFinish();
    view->doneCurrent();
  };
  paint();
  const double shown = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  const double shownCpu = cpu();
  // A frame at rest afterwards, as after a pan has settled.
  view->update();
  paint();
  const double again = static_cast<double>(clock.nsecsElapsed()) / 1e9 - shown;
  const double againCpu = cpu() - shownCpu;
  std::printf(
      "view %d x %d: loaded and compiled %.2f s (CPU %.2f s), first frame %.2f s (CPU %.2f s), "
      "on screen %.2f s (CPU %.2f s); next frame %.2f s (CPU %.2f s)\n",
      view->width(), view->height(), loaded, loadedCpu, shown - loaded, shownCpu - loadedCpu, shown,
      shownCpu, again, againCpu);
  if (grab != nullptr && !view->grabFramebuffer().save(QString::fromLocal8Bit(grab))) return 1;
  return 0;
}
