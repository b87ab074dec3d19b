// FlowMap's File > Import Flows…, the maps of the imported tables that the side panel chooses,
// and the vertical scale that follows the projection.
#include <QSlider>
#include <QStatusBar>

#include "app/flow_map.h"
#include "app/import_flows_dialog.h"
#include "app/local_text.h"
#include "app/main_widget.h"
#include "app/sidebar.h"
#include "app/table_panel.h"
#include "render/glwidget.h"
#include "render/view_controls.h"

void FlowMap::importFlowsDialog() {
  ImportFlowsDialog dialog(this);
  if (dialog.exec() != QDialog::Accepted || !dialog.tables() || !dialog.originId()) return;
  // The dialog has read the tables already to list the origins.
  importFlows(dialog.tables(), QString::fromStdString(*dialog.originId()), dialog.direction());
}

bool FlowMap::importFlows(const QString& locations, const QString& flows, const QString& originId,
                          flowmap::geo::FlowDirection direction) {
  const std::string locationsPath = toLocal(locations);
  const std::string flowsPath = toLocal(flows);
  flowmap::LoadError error;
  auto tables = flowmap::geo::readFlowTables(locationsPath, flowsPath, error);
  if (!tables) {
    reportError(fromLocal(error.toString()));
    return false;
  }
  return importFlows(std::make_shared<const flowmap::geo::FlowTables>(std::move(*tables)), originId,
                     direction);
}

bool FlowMap::importFlows(std::shared_ptr<const flowmap::geo::FlowTables> tables,
                          const QString& originId, flowmap::geo::FlowDirection direction) {
  if (!tables) return false;
  flowmap::LoadError error;
  const auto source = flowmap::geo::findOrigin(*tables, originId.toStdString(), error);
  if (!source) {
    reportError(fromLocal(error.toString()));
    return false;
  }
  // Several count columns share one scale of widths from the start, so stepping through
  // them compares like with like.
  const flowmap::geo::TableChoice choice{
      *source, {direction, tables->countColumn, 0.0}, tables->countColumns.size() > 1};
  return showTables(std::move(tables), choice, false);
}

bool FlowMap::showTables(std::shared_ptr<const flowmap::geo::FlowTables> tables,
                         const flowmap::geo::TableChoice& choice, bool keepView) {
  flowmap::LoadError error;
  std::optional<flowmap::geo::ChosenMap> chosen =
      flowmap::geo::makeChosenMap(*tables, choice, error);
  // Messages about the map name the flows table, where its lines came from.
  if (!chosen || !showMap(MapSource{tables->flowsPath, std::move(chosen->map.text), true,
                                    chosen->widthReference},
                          keepView)) {
    if (!chosen) reportError(fromLocal(error.toString()));
    return false;
  }
  TablePanel* panel = mainWidget->tablePanel;
  if (!keepView) {
    // Other tables, or another origin of the same: choices made for the map before are void.
    pendingChoice.reset();
    panel->setTables(tables, choice);
  }
  shownTables = {std::move(tables), choice, chosen->map.destinations};
  panel->mapShown(choice, chosen->map);
  QStringList notes;
  for (const std::string& note : flowmap::geo::importNotes(*shownTables.tables, chosen->map)) {
    notes << QString::fromStdString(note);
  }
  statusBar()->showMessage(notes.join(QStringLiteral("; ")));
  return true;
}

void FlowMap::chooseTables(const flowmap::geo::TableChoice& choice) {
  pendingChoice = choice;
  // A load under way takes the latest choice up when it ends.
  if (!loading) takePendingChoice();
}

void FlowMap::takePendingChoice() {
  while (pendingChoice && shownTables.tables && !loading) {
    const flowmap::geo::TableChoice choice = *pendingChoice;
    pendingChoice.reset();
    if (!showTables(shownTables.tables, choice, true) && !pendingChoice) {
      // Not shown (an error, or cancelled): the panel goes back to the map on screen.
      mainWidget->tablePanel->showChoice(shownTables.choice);
    }
  }
}

void FlowMap::placeDoubleClicked(int place) {
  // 0 is the source itself.
  if (!shownTables.tables || place < 1) return;
  const auto index = static_cast<std::size_t>(place - 1);
  if (index >= shownTables.destinations.size()) return;
  mainWidget->tablePanel->chooseSource(shownTables.destinations[index]);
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
