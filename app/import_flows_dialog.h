#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <span>

#include "geo/flow_table.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// File > Import Flows…: the locations table and the flows table, the column of each role
// (one list per role, preset to the guess; the count list holds only columns of numbers), the
// direction, and the origin picked from the places that send (or receive) flows, largest
// total first.
class ImportFlowsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ImportFlowsDialog(QWidget* parent = nullptr);

  // Reads the two tables and guesses their columns; the origin list shows their places, or
  // the message says why not. True when both were read and every role has its column.
  bool setFiles(const QString& locations, const QString& flows);
  void setDirection(flowmap::geo::FlowDirection direction);

  // The tables made with the chosen columns, the chosen origin's id and the direction;
  // nothing until an origin is chosen.
  std::shared_ptr<const flowmap::geo::FlowTables> tables() const { return tables_; }
  std::optional<std::string> originId() const;
  flowmap::geo::FlowDirection direction() const;

  // The list of a role's columns.
  QComboBox* columnBox(flowmap::geo::Role role) const {
    return columns_[static_cast<std::size_t>(role)];
  }
  QListWidget* originList() const { return origins_; }
  QLabel* messageLabel() const { return message_; }

 private:
  void readLocations();
  void readFlows();
  void fillColumns(const flowmap::geo::Table& table, std::span<const flowmap::geo::Role> roles);
  void makeTables();
  void fillOrigins();
  QString browse(const QString& title);

  QLineEdit* locations_;
  QLineEdit* flows_;
  std::array<QComboBox*, flowmap::geo::kRoleCount> columns_{};
  QComboBox* direction_;
  QListWidget* origins_;
  QLabel* message_;
  QPushButton* ok_;
  std::optional<flowmap::geo::Table> locationsTable_;
  std::optional<flowmap::geo::Table> flowsTable_;
  QString locationsError_;
  QString flowsError_;
  std::shared_ptr<const flowmap::geo::FlowTables> tables_;
  bool filling_ = false;  // columns being filled: no tables made on each change
};
