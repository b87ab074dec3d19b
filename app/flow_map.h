#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/export_dialog.h"
#include "app/load_task.h"
#include "app/view_export.h"
#include "geo/flow_table.h"
#include "geo/table_choice.h"
#include "output/export_options.h"
#include "scene/open_map.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QMimeData;
class MainWidget;
class MapGeography;
class MapLayout;

// The main window: File menu with Open Data, Import Flows, Export Picture, Export Data, Export
// Web Page and Exit, View menu with Place Labels, Legend, Colour by Flow, Label Halos, Widths in
// Pixels, Fit Map and the rest, the central widget, and the load pipeline from a chosen or
// dropped .flm file to the drawn tree. The map on screen is shared with the view that draws it.
class FlowMap : public QMainWindow {
  Q_OBJECT

 public:
  explicit FlowMap(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  // Replaces the open-file dialog: returns the chosen path, or an empty text for "cancel".
  void setFileChooser(std::function<QString()> chooser) { fileChooser = std::move(chooser); }
  // Replaces the message box that reports a file that could not be loaded.
  void setErrorReporter(std::function<void(const QString&)> reporter) {
    errorReporter = std::move(reporter);
  }

  // Runs on the loading thread at every progress report of a load (tests hold a load there).
  void setLoadHook(LoadTask::Hook hook) { loadHook = std::move(hook); }

  // The map on screen; null before the first load.
  const flowmap::LaidOutMap* map() const { return currentMap.get(); }
  MainWidget* centralMainWidget() const { return mainWidget; }
  QAction* openDataAction() const { return openAction; }
  QAction* exitDataAction() const { return exitAction; }
  QMenu* fileMenuBarMenu() const { return fileMenu; }
  QMenu* viewMenuBarMenu() const { return viewMenu; }
  QAction* placeLabelsViewAction() const { return placeLabelsAction; }
  QAction* legendViewAction() const { return legendAction; }
  QAction* colourByFlowViewAction() const { return colourByFlowAction; }
  QAction* labelHalosViewAction() const { return labelHalosAction; }
  QAction* widthsInPixelsViewAction() const { return widthsInPixelsAction; }
  QAction* fitMapViewAction() const { return fitAction; }
  QAction* mergePlacesViewAction() const { return mergeAction; }
  QAction* placeSymbolsViewAction() const { return symbolsAction; }
  // The radius within which nearby places merge, while they do.
  std::optional<float> mergeRadius() const;

  // The .flm file a drag carries (the first local file with that extension), or an empty text.
  static QString droppedMapFile(const QMimeData* mime);

  // Reads the file and shows its map; a file with an error is reported and changes nothing.
  // Reading and layout run on another thread; a long load shows its progress and can be
  // cancelled, which changes nothing either. Returns when the load has ended.
  void loadFile(const QString& path);
  // Makes a map from an origin-destination table and shows it, without writing a file; an
  // error is reported and changes nothing. What was skipped goes to the status bar.
  bool importFlows(const QString& locations, const QString& flows, const QString& originId,
                   flowmap::geo::FlowDirection direction);
  // The same from tables already read. The window keeps them: the side panel then chooses
  // which of their maps is shown.
  bool importFlows(std::shared_ptr<const flowmap::geo::FlowTables> tables, const QString& originId,
                   flowmap::geo::FlowDirection direction);

  MapGeography* mapGeography() const { return geography; }
  // View > Layout and the spiral angle: the layout maps are opened with.
  MapLayout* mapLayout() const { return layoutChoice; }
  QAction* importFlowsAction() const { return importAction; }
  QAction* exportPictureAction() const { return pictureAction; }
  QAction* exportDataAction() const { return dataAction; }
  QAction* exportPageAction() const { return pageAction; }

  // What the window shows now, as the export dialogs and their commands see it. For a web
  // page of an imported map, the import command makes every count column.
  ShownView shownView(bool everyColumn = false) const;
  // Writes the export of the map on screen that options describe (they name the file); an
  // error is reported and leaves no file. What was written goes to the status bar. A web page
  // of an imported map has every count column of its tables.
  bool exportView(const flowmap::ExportOptions& options);
  // A load is running (another one is refused until it ends).
  bool isLoading() const { return loading; }
  // The tables of an imported map on screen, and the choice its map was made with; null for a
  // map read from a .flm file.
  const flowmap::geo::FlowTables* tables() const { return shownTables.tables.get(); }
  const flowmap::geo::TableChoice& tableChoice() const { return shownTables.choice; }

 public slots:
  void loadDataSet();
  // File > Import Flows…: the dialog, then the map.
  void importFlowsDialog();
  // Fits the whole map into the view; a scale of 0 first goes back to its start position.
  void fitMap();
  // File > Export Picture… and File > Export Data…: the dialog, then the file.
  void exportPictureDialog();
  void exportDataDialog();
  // File > Export Web Page…: the dialog, then the page.
  void exportPageDialog();
  // Shows the map of another choice of the tables on screen, keeping the view; while a load
  // runs, the latest choice waits for it and is shown next.
  void chooseTables(const flowmap::geo::TableChoice& choice);

 protected:
  // A dropped .flm file is loaded like one chosen with Open Data.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void createActions();
  void createMenus();
  QString chooseFile();
  void reportError(const QString& message, const QString& title = QStringLiteral("Load dataset"));
  void runExportDialog(ExportDialog::Kind kind);
  // The map of every count column of the tables on screen, made with the shown choice; an
  // error is reported and gives nothing.
  std::optional<std::vector<flowmap::ColumnMap>> everyColumn();

  // Where the map on screen came from, so that a change of projection can read it again.
  struct MapSource {
    std::string path;  // a .flm file, or the name that stands for text in messages
    std::string text;  // the map itself when it was imported
    bool inMemory = false;
    std::optional<float> widthReference;  // the flow drawn at the maximum width, if not its total
  };
  // Opens the map with the current projection and layout and shows it with its basemap,
  // centred on it or, with keepView (the same places laid out again, or another map of the
  // same tables), keeping the same part of the world in view; an error is reported and the map
  // on screen stays.
  bool showMap(const MapSource& source, bool keepView = false);
  // Makes the map of choice from the tables and shows it; the panel follows.
  bool showTables(std::shared_ptr<const flowmap::geo::FlowTables> tables,
                  const flowmap::geo::TableChoice& choice, bool keepView);
  void takePendingChoice();
  // A double click on a place in the view makes it the source.
  void placeDoubleClicked(int place);
  void setVerticalScale(float scaleY);
  // Merging on, off or at another radius: the map on screen is laid out again, keeping the view.
  void mergeChanged();
  // The view moved: when its zoom or scales cut the places into other groups, the map is
  // merged and laid out again for it.
  void followView();
  // View > Widths in Pixels: the width sliders and the view take their widths in pixels.
  void setWidthsInPixels(bool on);

  MainWidget* mainWidget;
  QAction* openAction = nullptr;
  QAction* exitAction = nullptr;
  QMenu* fileMenu = nullptr;
  QAction* importAction = nullptr;
  QAction* pictureAction = nullptr;
  QAction* dataAction = nullptr;
  QAction* pageAction = nullptr;
  QAction* placeLabelsAction = nullptr;
  QAction* legendAction = nullptr;
  QAction* colourByFlowAction = nullptr;
  QAction* labelHalosAction = nullptr;
  QAction* widthsInPixelsAction = nullptr;
  QAction* fitAction = nullptr;
  QAction* mergeAction = nullptr;
  QAction* symbolsAction = nullptr;
  QMenu* viewMenu = nullptr;
  MapGeography* geography = nullptr;
  MapLayout* layoutChoice = nullptr;
  std::shared_ptr<const flowmap::LaidOutMap> currentMap;
  MapSource currentSource;
  // What the map on screen was made of, when it came from tables.
  struct ShownTables {
    std::shared_ptr<const flowmap::geo::FlowTables> tables;
    flowmap::geo::TableChoice choice;
    std::vector<std::size_t> destinations;  // the map's destinations as places of the tables
  };
  ShownTables shownTables;
  std::optional<flowmap::geo::TableChoice> pendingChoice;

  std::function<QString()> fileChooser;
  std::function<void(const QString&)> errorReporter;
  LoadTask::Hook loadHook;
  bool loading = false;
};
