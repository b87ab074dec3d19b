#include "app/main_widget.h"

#include <QHBoxLayout>
#include <algorithm>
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
  // Narrow, but never narrower than its own controls need: with a larger font a cap of 160
  // pixels cut the check box's text off.
  sidebar->setMaximumWidth(std::max(kSidebarMaxWidth, sidebar->minimumSizeHint().width()));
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
