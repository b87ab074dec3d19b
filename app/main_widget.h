#pragma once

#include <QWidget>
#include <memory>

#include "scene/open_map.h"

class GLWidget;
class Sidebar;
class TablePanel;

// The central widget: the control panel on the left, the view taking the rest on the right.
class MainWidget : public QWidget {
  Q_OBJECT

 public:
  MainWidget();
  ~MainWidget() override;

  // After a load: the view centres on the new map and compiles its scene.
  void updateView(std::shared_ptr<const flowmap::LaidOutMap> map, flowmap::Scene scene);

  Sidebar* sidebar;
  GLWidget* glWidget;
  // Below the sidebar's controls, shown only for a map made from tables.
  TablePanel* tablePanel;
};
