#pragma once

#include <QWidget>
#include <memory>

#include "scene/open_map.h"

class GLWidget;
class Sidebar;

// The central widget: the control panel on the left, the view taking the rest on the right.
class MainWidget : public QWidget {
  Q_OBJECT

 public:
  MainWidget();
  ~MainWidget() override;

  // After a load: the view centres on the new map (or, with keepView, stays where it is) and
  // compiles its scene.
  void updateView(std::shared_ptr<const flowmap::LaidOutMap> map, flowmap::Scene scene,
                  bool keepView = false);

  Sidebar* sidebar;
  GLWidget* glWidget;
};
