#pragma once

#include <QWidget>

class GLWidget;
class Sidebar;

// The central widget: the control panel on the left, the view taking the rest on the right.
class MainWidget : public QWidget {
  Q_OBJECT

 public:
  MainWidget();
  ~MainWidget() override;

  // After a load: the view centres on the data set and rebuilds its scene.
  void updateView();

  Sidebar* sidebar;
  GLWidget* glWidget;
};
