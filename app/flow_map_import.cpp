// FlowMap's File > Import Flows… and the vertical scale that follows the projection.
#include <QSlider>
#include <QStatusBar>

#include "app/flow_map.h"
#include "app/import_flows_dialog.h"
#include "app/local_text.h"
#include "app/main_widget.h"
#include "app/sidebar.h"
#include "render/glwidget.h"
#include "render/view_controls.h"

void FlowMap::importFlowsDialog() {
  ImportFlowsDialog dialog(this);
  if (dialog.exec() != QDialog::Accepted || !dialog.tables() || !dialog.originId()) return;
  // The dialog has read the tables already to list the origins.
  importFlows(*dialog.tables(), QString::fromStdString(*dialog.originId()), dialog.direction());
}

bool FlowMap::importFlows(const QString& locations, const QString& flows, const QString& originId,
                          flowmap::geo::FlowDirection direction) {
  const std::string locationsPath = toLocal(locations);
  const std::string flowsPath = toLocal(flows);
  flowmap::LoadError error;
  const auto tables = flowmap::geo::readFlowTables(locationsPath, flowsPath, error);
  if (!tables) {
    reportError(fromLocal(error.toString()));
    return false;
  }
  return importFlows(*tables, originId, direction);
}

bool FlowMap::importFlows(const flowmap::geo::FlowTables& tables, const QString& originId,
                          flowmap::geo::FlowDirection direction) {
  flowmap::LoadError error;
  std::optional<flowmap::geo::ImportedMap> imported = flowmap::geo::makeFlowMap(
      tables, originId.toStdString(), {direction, tables.countColumn}, error);
  if (!imported) {
    reportError(fromLocal(error.toString()));
    return false;
  }
  // Messages about the map name the flows table, where its lines came from.
  if (!showMap(MapSource{tables.flowsPath, std::move(imported->text), true})) return false;
  QStringList notes;
  for (const std::string& note : flowmap::geo::importNotes(tables, *imported)) {
    notes << QString::fromStdString(note);
  }
  statusBar()->showMessage(notes.join(QStringLiteral("; ")));
  return true;
}

void FlowMap::setVerticalScale(float scaleY) {
  // The panel's slider goes back to its start, which stands for 1.0, without driving the
  // view: the view takes the scale given.
  QSlider* slider = mainWidget->sidebar->scaleYSlider;
  const QSignalBlocker block(slider);
  slider->setValue(flowmap::sliderRange(flowmap::SliderControl::ScaleY).value);
  mainWidget->sidebar->updateSlider();
  mainWidget->glWidget->setVerticalScale(scaleY);
}
