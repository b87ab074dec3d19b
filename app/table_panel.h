#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>

#include "geo/flow_table.h"
#include "geo/table_choice.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class QTreeWidget;

// The side panel's part for a map made from tables, below the sliders: which map of the
// tables is shown. Source (the places by total flow in the direction and count column chosen,
// with a search field), Direction, Count (with several count columns, a slider through them by
// name and a Play button that steps once a second and stops at the last), "Same widths for
// every count column" (on by default when there are several), and Minimum flow, with what it
// left out. It holds the tables and says what is chosen; the window makes the map, shows it
// and tells the panel what it showed.
class TablePanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kPlayStep{1000};

  explicit TablePanel(QWidget* parent = nullptr);

  // The tables of the map shown and the choice it was made with: the controls show them and
  // the panel appears. Null tables: the panel hides.
  void setTables(std::shared_ptr<const flowmap::geo::FlowTables> tables,
                 const flowmap::geo::TableChoice& choice);
  const std::shared_ptr<const flowmap::geo::FlowTables>& tables() const { return tables_; }
  // The choice the controls show: the last one made, shown or not yet.
  const flowmap::geo::TableChoice& choice() const { return choice_; }

  // The window has shown the map of choice: the panel says what it holds and left out.
  void mapShown(const flowmap::geo::TableChoice& choice, const flowmap::geo::ImportedMap& map);
  // A choice could not be shown: the controls go back to the one on screen, without a signal.
  void showChoice(const flowmap::geo::TableChoice& choice);

  QLineEdit* searchField() const { return search_; }
  QTreeWidget* sourceList() const { return sources_; }
  QComboBox* directionList() const { return direction_; }
  QLabel* countLabel() const { return countLabel_; }
  QSlider* countSlider() const { return countSlider_; }
  QPushButton* playButton() const { return play_; }
  QCheckBox* sameWidthsBox() const { return sameWidths_; }
  QLineEdit* minFlowField() const { return minFlow_; }
  QLabel* outcomeLabel() const { return outcome_; }
  bool isPlaying() const;

 public slots:
  // Makes a place the source, as a double click on it in the view does.
  void chooseSource(std::size_t place);

 signals:
  void choiceChanged(const flowmap::geo::TableChoice& choice);

 private:
  // Sets the controls from choice_ without signals; the source list is ranked again.
  void syncControls();
  void fillSources();
  // Makes the source's row the current one, without a signal; false when it has none.
  bool selectSource();
  void filterSources();
  void emitChoice();
  void stepPlay();
  void setPlaying(bool on);
  void minFlowEdited();

  std::shared_ptr<const flowmap::geo::FlowTables> tables_;
  flowmap::geo::TableChoice choice_;
  bool waiting_ = false;  // a choice is out and its map not shown yet: Play waits for it
  bool syncing_ = false;  // the controls are being set: their signals are not choices

  QLineEdit* search_;
  QTreeWidget* sources_;
  QComboBox* direction_;
  QLabel* countLabel_;
  QSlider* countSlider_;
  QPushButton* play_;
  QCheckBox* sameWidths_;
  QLineEdit* minFlow_;
  QLabel* outcome_;
  QTimer* playTimer_;
};
