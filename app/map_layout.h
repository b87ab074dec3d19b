#pragma once

#include <QObject>
#include <functional>

#include "layout/layout_choice.h"

class QAction;
class QActionGroup;
class QMenu;
class QTimer;

// The viewer's choice of layout: View > Layout (Clustered, Spiral) and the spiral angle that
// the side panel shows while the spiral layout is on. This is the one place that holds the
// choice; maps are opened with choice(). A change lays the map on screen out again and keeps
// the view; when that fails, the choice goes back to what it was.
class MapLayout : public QObject {
  Q_OBJECT

 public:
  // What the layout asks of the window: lay the map on screen out again with the current
  // choice, keeping the view (false, having reported why, when it cannot; true when there is
  // no map), whether a load is running now, and show the angle in the panel (or hide it, for
  // the clustered layout).
  struct Window {
    std::function<bool()> relayOut;
    std::function<bool()> busy;
    std::function<void(bool shown, float degrees)> showAngle;
  };

  // How long the stroke widths rest before the spiral layout, which keeps places clear of the
  // strokes, lays the map out again for them.
  static constexpr int kWidthRestMs = 300;

  MapLayout(Window window, QObject* parent);

  // Adds View > Layout with Clustered and Spiral.
  void populateViewMenu(QMenu* view);

  const flowmap::LayoutChoice& choice() const { return choice_; }
  bool chooseLayout(flowmap::LayoutKind kind);
  // Degrees, kept within what the spiral layout accepts. Lays out again only when the spiral
  // layout is on.
  bool setSpiralAngle(float degrees);
  // The stroke widths changed: with the spiral layout on, the map is laid out again once they
  // have rested.
  void widthsChanged();

  QMenu* layoutMenu() const { return menu_; }

 private:
  bool apply(flowmap::LayoutChoice next);
  void syncMenu();

  Window window_;
  flowmap::LayoutChoice choice_;
  QMenu* menu_ = nullptr;
  QActionGroup* group_ = nullptr;
  QTimer* widthRest_;
};
