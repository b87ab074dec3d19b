/*
 * Holds the layout choice and sends each change through window_.relayOut, putting the former
 * choice back when that fails. After every attempt, syncMenu rebuilds the menu ticks and the
 * panel's angle row from choice_. Width changes under the spiral layout are gathered by one
 * single-shot timer. When its interval ends during a load, the timer is restarted, so the
 * relay-out waits for the load instead of being lost.
 */
#include "app/map_layout.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <utility>

MapLayout::MapLayout(Window window, QObject* parent)
    : QObject(parent), window_(std::move(window)), widthRest_(new QTimer(this)) {
  widthRest_->setSingleShot(true);
  widthRest_->setInterval(kWidthRestMs);
  // Restarting this same timer means repeated busy ticks and new width changes fold into one
  // pending relay-out. The kind is checked again when the timer fires, since the choice may have
  // become Clustered in the meantime.
  connect(widthRest_, &QTimer::timeout, this, [this] {
    // A load under way takes the widths it started with; try again after it.
    if (window_.busy()) {
      widthRest_->start();
      return;
    }
    if (choice_.kind == flowmap::LayoutKind::Spiral) window_.relayOut();
  });
}

void MapLayout::populateViewMenu(QMenu* view) {
  menu_ = view->addMenu(tr("Layout"));
  group_ = new QActionGroup(this);
  const std::pair<QString, flowmap::LayoutKind> kinds[] = {
      {tr("Clustered"), flowmap::LayoutKind::Clustered},
      {tr("Spiral"), flowmap::LayoutKind::Spiral},
  };
  for (const auto& [text, kind] : kinds) {
    QAction* action = menu_->addAction(text);
    action->setCheckable(true);
    action->setData(static_cast<int>(kind));
    group_->addAction(action);
    // The copy kind = kind is needed because a structured binding cannot be captured by a lambda
    // before C++20.
    connect(action, &QAction::triggered, this, [this, kind = kind] { chooseLayout(kind); });
  }
  syncMenu();
}

bool MapLayout::chooseLayout(flowmap::LayoutKind kind) {
  flowmap::LayoutChoice next = choice_;
  next.kind = kind;
  return apply(next);
}

bool MapLayout::setSpiralAngle(float degrees) {
  flowmap::LayoutChoice next = choice_;
  // Clamping happens before apply compares the choices. For example, asking for more than
  // kMaxSpiralAngle while the angle already sits at that bound changes nothing and lays nothing
  // out.
  next.spiralAngle = std::clamp(degrees, flowmap::kMinSpiralAngle, flowmap::kMaxSpiralAngle);
  return apply(next);
}

void MapLayout::widthsChanged() {
  if (choice_.kind == flowmap::LayoutKind::Spiral) widthRest_->start();
}

bool MapLayout::apply(flowmap::LayoutChoice next) {
  if (next == choice_) {
    syncMenu();
    return true;
  }
  const flowmap::LayoutChoice former = choice_;
  // choice_ takes the new value before relayOut runs, because the window lays the map out with the
  // current choice. It is restored below if relayOut returns false.
  choice_ = next;
  // The clustered layout does not read the angle: nothing to lay out again.
  const bool changes = former.kind != next.kind || next.kind == flowmap::LayoutKind::Spiral;
  if (changes && !window_.relayOut()) {
    choice_ = former;
    syncMenu();
    return false;
  }
  syncMenu();
  return true;
}

void MapLayout::syncMenu() {
  if (group_ != nullptr) {
    for (QAction* action : group_->actions()) {
      action->setChecked(action->data().toInt() == static_cast<int>(choice_.kind));
    }
  }
  window_.showAngle(choice_.kind == flowmap::LayoutKind::Spiral, choice_.spiralAngle);
}
