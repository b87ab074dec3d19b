#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

#include "geo/flow_table.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// File > Import Flows…: the locations table and the flows table, the direction, and the
// origin picked from the places that send (or receive) flows, largest total first.
class ImportFlowsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ImportFlowsDialog(QWidget* parent = nullptr);

  // Reads the two tables; the origin list shows their places, or the message says why not.
  // True when both were read.
  bool setFiles(const QString& locations, const QString& flows);
  void setDirection(flowmap::geo::FlowDirection direction);

  // The tables read, the chosen origin's id and the direction; nothing until an origin is
  // chosen.
  std::shared_ptr<const flowmap::geo::FlowTables> tables() const { return tables_; }
  std::optional<std::string> originId() const;
  flowmap::geo::FlowDirection direction() const;

  QListWidget* originList() const { return origins_; }
  QLabel* messageLabel() const { return message_; }

 private:
  void readTables();
  void fillOrigins();
  QString browse(const QString& title);

  QLineEdit* locations_;
  QLineEdit* flows_;
  QComboBox* direction_;
  QListWidget* origins_;
  QLabel* message_;
  QPushButton* ok_;
  std::shared_ptr<const flowmap::geo::FlowTables> tables_;
};
