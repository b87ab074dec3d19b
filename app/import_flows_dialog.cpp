/*
 * Reads the two tables a user names, offers for every role a list of that table's columns preset
 * to a guess, makes flow tables from the chosen columns and lists the places that can be the
 * origin, largest total first. Reading a file, by Browse or on finishing an edit, refills that
 * table's role lists and calls makeTables. A changed list also calls makeTables, while a changed
 * direction only refills the origins. filling_ holds makeTables off while lists are rebuilt, and
 * while setFiles has read only the first table.
 */
#include "app/import_flows_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/local_text.h"

namespace {

using flowmap::geo::Role;

// What an entry of a column list stands for besides a column.
constexpr int kNoColumn = -1;  // name: the id; lat and lon: the layer's points
// Both markers are negative so makeTables can tell them from a column index: kNoColumn leaves the
// role unset in RoleColumns, while kUnchosen adds a request to choose and keeps the tables from
// being made.
constexpr int kUnchosen = -2;  // no guess: the user has to choose

QString roleLabel(Role role) {
  switch (role) {
    case Role::Id:
      return ImportFlowsDialog::tr("Id:");
    case Role::Name:
      return ImportFlowsDialog::tr("Name:");
    case Role::Lat:
      return ImportFlowsDialog::tr("Latitude:");
    case Role::Lon:
      return ImportFlowsDialog::tr("Longitude:");
    case Role::Origin:
      return ImportFlowsDialog::tr("Origin:");
    case Role::Dest:
      return ImportFlowsDialog::tr("Destination:");
    case Role::Count:
      return ImportFlowsDialog::tr("Count:");
  }
  return {};
}

// Two roles a row, beside their labels.
QGroupBox* roleGroup(const QString& title, std::span<const Role> roles,
                     const std::array<QComboBox*, flowmap::geo::kRoleCount>& boxes) {
  auto* grid = new QGridLayout;
  for (std::size_t i = 0; i < roles.size(); ++i) {
    // Entry i goes to row i / 2, with its label in grid column (i % 2) * 2 and its box just right
    // of it. With three roles, roles 0 and 1 fill row 0 at columns 0–3 and role 2 starts row 1.
    const int row = static_cast<int>(i / 2);
    const int column = static_cast<int>(i % 2) * 2;
    grid->addWidget(new QLabel(roleLabel(roles[i])), row, column);
    grid->addWidget(boxes[static_cast<std::size_t>(roles[i])], row, column + 1);
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  auto* group = new QGroupBox(title);
  group->setLayout(grid);
  return group;
}

}  // namespace

ImportFlowsDialog::ImportFlowsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Import Flows"));
  locations_ = new QLineEdit;
  flows_ = new QLineEdit;
  for (QComboBox*& box : columns_) {
    box = new QComboBox;
    box->setEnabled(false);
    // Every change remakes the tables; fillColumns sets filling_ so that clearing and refilling a
    // box doesn't make them at each step.
    connect(box, &QComboBox::currentIndexChanged, this, &ImportFlowsDialog::makeTables);
  }
  direction_ = new QComboBox;
  direction_->addItem(tr("Flows out of the origin"));
  direction_->addItem(tr("Flows into the origin"));
  origins_ = new QListWidget;
  message_ = new QLabel(
      tr("Choose the locations table (id, name, lat, lon) and the flows table (origin, dest, "
         "count); their columns are guessed from their names and can be changed."));
  message_->setWordWrap(true);

  const auto fileRow = [this](QLineEdit* edit, const QString& title,
                              void (ImportFlowsDialog::*read)()) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    auto* button = new QPushButton(tr("Browse…"));
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, edit, title, read] {
      const QString path = browse(title);
      if (path.isEmpty()) return;
      edit->setText(path);
      (this->*read)();
    });
    connect(edit, &QLineEdit::editingFinished, this, read);
    return row;
  };
  auto* files = new QFormLayout;
  files->addRow(tr("Locations:"),
                fileRow(locations_, tr("Locations table"), &ImportFlowsDialog::readLocations));
  files->addRow(tr("Flows:"), fileRow(flows_, tr("Flows table"), &ImportFlowsDialog::readFlows));
  auto* direction = new QFormLayout;
  direction->addRow(tr("Direction:"), direction_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  // OK is enabled only while an origin row is current.
  ok_->setEnabled(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(direction_, &QComboBox::currentIndexChanged, this, &ImportFlowsDialog::fillOrigins);
  connect(origins_, &QListWidget::currentRowChanged, this,
          [this](int row) { ok_->setEnabled(row >= 0); });
  connect(origins_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout;
  layout->addLayout(files);
  layout->addWidget(roleGroup(tr("Columns of the locations"), flowmap::geo::kPlaceRoles, columns_));
  layout->addWidget(roleGroup(tr("Columns of the flows"), flowmap::geo::kFlowRoles, columns_));
  layout->addLayout(direction);
  layout->addWidget(new QLabel(tr("Origin (by total flow):")));
  layout->addWidget(origins_, 1);
  layout->addWidget(message_);
  layout->addWidget(buttons);
  setLayout(layout);
  resize(560, 600);
}

QString ImportFlowsDialog::browse(const QString& title) {
  return QFileDialog::getOpenFileName(this, title, QString(),
                                      tr("Tables (*.csv *.tsv *.txt *.gz *.json *.geojson *.gpkg "
                                         "*.shp);;All files (*)"));
}

bool ImportFlowsDialog::setFiles(const QString& locations, const QString& flows) {
  locations_->setText(locations);
  flows_->setText(flows);
  // With filling_ set, the makeTables called by readLocations returns early (fillColumns restores
  // the flag it found), so the tables are made once, by readFlows, with both files read.
  filling_ = true;  // one set of tables once both are read
  readLocations();
  filling_ = false;
  readFlows();
  // True only when makeTables got as far as making the tables: both files read, no role left to
  // choose and makeFlowTables succeeding. An empty flows path skips readFlows and gives false.
  return tables_ != nullptr;
}

void ImportFlowsDialog::setDirection(flowmap::geo::FlowDirection direction) {
  direction_->setCurrentIndex(direction == flowmap::geo::FlowDirection::Out ? 0 : 1);
}

flowmap::geo::FlowDirection ImportFlowsDialog::direction() const {
  return direction_->currentIndex() == 0 ? flowmap::geo::FlowDirection::Out
                                         : flowmap::geo::FlowDirection::In;
}

std::optional<std::string> ImportFlowsDialog::originId() const {
  const QListWidgetItem* item = origins_->currentItem();
  if (item == nullptr || !tables_) return std::nullopt;
  // The row's user data is an index into tables_->places set by fillOrigins, not the row number,
  // because the rows are ordered by total.
  const auto index = static_cast<std::size_t>(item->data(Qt::UserRole).toULongLong());
  return tables_->places[index].id;
}

void ImportFlowsDialog::readLocations() {
  if (locations_->text().isEmpty()) return;
  flowmap::LoadError error;
  locationsTable_ = flowmap::geo::readTable(toLocal(locations_->text()), error);
  // A good read clears the earlier error, which would otherwise keep makeTables from making
  // tables.
  locationsError_ = locationsTable_ ? QString() : fromLocal(error.toString());
  if (locationsTable_) fillColumns(*locationsTable_, flowmap::geo::kPlaceRoles);
  makeTables();
}

void ImportFlowsDialog::readFlows() {
  if (flows_->text().isEmpty()) return;
  flowmap::LoadError error;
  flowsTable_ = flowmap::geo::readTable(toLocal(flows_->text()), error);
  flowsError_ = flowsTable_ ? QString() : fromLocal(error.toString());
  if (flowsTable_) fillColumns(*flowsTable_, flowmap::geo::kFlowRoles);
  makeTables();
}

void ImportFlowsDialog::fillColumns(const flowmap::geo::Table& table, std::span<const Role> roles) {
  // Keeps the flag it found, so a caller that set filling_ (setFiles) still has it set afterwards.
  const bool wasFilling = filling_;
  filling_ = true;
  std::vector<bool> numeric;
  // Only the count list reads these flags; for other role sets numeric stays empty and is never
  // indexed.
  if (std::find(roles.begin(), roles.end(), Role::Count) != roles.end()) {
    numeric = flowmap::geo::numericColumns(table);
  }
  const bool points = table.geometry() == flowmap::geo::Table::Geometry::Points;
  for (const Role role : roles) {
    QComboBox* box = columnBox(role);
    box->clear();
    box->setEnabled(true);
    const bool positional = role == Role::Lat || role == Role::Lon;
    if (role == Role::Name) box->addItem(tr("(none: the id is the name)"), kNoColumn);
    if (positional && points) box->addItem(tr("(the layer's points)"), kNoColumn);
    for (std::size_t i = 0; i < table.columnCount(); ++i) {
      if (role == Role::Count && !numeric[i]) continue;
      // The item's data is the column's index in the table. The count list skips columns, so box
      // positions and column indexes differ and entries are looked up with findData. For example,
      // with columns origin, dest and trips, and only trips numeric, the count box holds one entry
      // at position 0 whose data is 2.
      box->addItem(QString::fromStdString(table.columns()[i]), static_cast<int>(i));
    }
    const flowmap::geo::ColumnMatch guess = flowmap::geo::guessColumn(table, role);
    // A guess is used only when it names a column and guess.second is unset; otherwise nothing is
    // chosen yet.
    int chosen =
        guess.column && !guess.second ? box->findData(static_cast<int>(*guess.column)) : -1;
    // With no usable guess, Name falls back to its "(none…)" entry, and Lat or Lon on a point
    // layer falls back to "(the layer's points)", both at position 0; this fallback doesn't apply
    // when guess.second is set.
    if (chosen < 0 && !guess.second && (role == Role::Name || (positional && points))) {
      chosen = 0;
    }
    if (chosen < 0) {
      // Any other role without a guess gets a marker entry put first and selected, which
      // makeTables turns into a request to choose.
      box->insertItem(0, tr("(choose a column)"), kUnchosen);
      chosen = 0;
    }
    box->setCurrentIndex(chosen);
  }
  filling_ = wasFilling;
}

void ImportFlowsDialog::makeTables() {
  if (filling_) return;
  // Cleared first, so each early return below leaves no tables, no origins and OK disabled.
  tables_.reset();
  origins_->clear();
  ok_->setEnabled(false);
  QStringList problems;
  if (!locationsError_.isEmpty()) problems << locationsError_;
  if (!flowsError_.isEmpty()) problems << flowsError_;
  // While a file is simply not chosen yet, the message is left alone, so the opening instructions
  // stay.
  if (!problems.isEmpty() || !locationsTable_ || !flowsTable_) {
    if (!problems.isEmpty()) message_->setText(problems.join(QLatin1Char('\n')));
    return;
  }
  flowmap::geo::RoleColumns columns;
  for (std::size_t i = 0; i < flowmap::geo::kRoleCount; ++i) {
    const int choice = columns_[i]->currentData().toInt();
    if (choice == kUnchosen) {
      problems << tr("Choose the column of %1.")
                      .arg(QString::fromLatin1(flowmap::geo::roleName(static_cast<Role>(i))));
    } else if (choice >= 0) {
      columns[i] = static_cast<std::size_t>(choice);
    }
  }
  if (!problems.isEmpty()) {
    message_->setText(problems.join(QLatin1Char(' ')));
    return;
  }
  flowmap::LoadError error;
  auto tables = flowmap::geo::makeFlowTables(*locationsTable_, *flowsTable_, columns, error);
  if (!tables) {
    message_->setText(fromLocal(error.toString()));
    return;
  }
  tables_ = std::make_shared<const flowmap::geo::FlowTables>(std::move(*tables));
  fillOrigins();
}

void ImportFlowsDialog::fillOrigins() {
  origins_->clear();
  ok_->setEnabled(false);
  if (!tables_) return;
  const auto totals = flowmap::geo::placesByTotal(*tables_, direction(), tables_->countColumn);
  const QLocale locale;
  for (const flowmap::geo::PlaceTotal& entry : totals) {
    const flowmap::geo::Place& place = tables_->places[entry.place];
    auto* item = new QListWidgetItem(QStringLiteral("%1 (%2): %3")
                                         .arg(QString::fromStdString(place.name),
                                              QString::fromStdString(place.id),
                                              locale.toString(entry.total, 'g', 12)));
    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(entry.place));
    origins_->addItem(item);
  }
  QString text = totals.empty() ? tr("No place has flows in this direction.")
                                : tr("%n place(s) with flows; choose the origin.", nullptr,
                                     static_cast<int>(totals.size()));
  if (!tables_->unplaced.empty()) {
    text += QLatin1Char(' ') + tr("%n place(s) without a position are left out.", nullptr,
                                  static_cast<int>(tables_->unplaced.size()));
  }
  message_->setText(text);
}
