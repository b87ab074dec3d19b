#include "app/main_widget.h"

#include <QHBoxLayout>
#include <utility>

#include "app/sidebar.h"
#include "app/table_panel.h"
#include "render/glwidget.h"

namespace {
constexpr int kSidebarMaxWidth = 160;
}

MainWidget::MainWidget() : QWidget(nullptr, Qt::WindowFlags()) {
  glWidget = new GLWidget;
  glWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  sidebar = new Sidebar;
  sidebar->setMaximumWidth(kSidebarMaxWidth);
  tablePanel = new TablePanel;
  sidebar->addBelow(tablePanel);

  auto* row = new QHBoxLayout;
  row->addWidget(sidebar, 0);
  row->addWidget(glWidget, 0);
  setLayout(row);
}

MainWidget::~MainWidget() {
  delete glWidget;
  delete sidebar;
}

void MainWidget::updateView(std::shared_ptr<const flowmap::LaidOutMap> map, flowmap::Scene scene) {
  glWidget->updateScene(std::move(map), std::move(scene));
}
