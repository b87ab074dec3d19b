#include "app/import_flows_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/local_text.h"

ImportFlowsDialog::ImportFlowsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Import Flows"));
  locations_ = new QLineEdit;
  flows_ = new QLineEdit;
  direction_ = new QComboBox;
  direction_->addItem(tr("Flows out of the origin"));
  direction_->addItem(tr("Flows into the origin"));
  origins_ = new QListWidget;
  message_ =
      new QLabel(tr("Choose the locations table (id, name, lat, lon) and the flows "
                    "table (origin, dest, count)."));
  message_->setWordWrap(true);

  const auto fileRow = [this](QLineEdit* edit, const QString& title) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    auto* button = new QPushButton(tr("Browse…"));
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, edit, title] {
      const QString path = browse(title);
      if (path.isEmpty()) return;
      edit->setText(path);
      readTables();
    });
    connect(edit, &QLineEdit::editingFinished, this, &ImportFlowsDialog::readTables);
    return row;
  };
  auto* form = new QFormLayout;
  form->addRow(tr("Locations:"), fileRow(locations_, tr("Locations table")));
  form->addRow(tr("Flows:"), fileRow(flows_, tr("Flows table")));
  form->addRow(tr("Direction:"), direction_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setEnabled(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(direction_, &QComboBox::currentIndexChanged, this, &ImportFlowsDialog::fillOrigins);
  connect(origins_, &QListWidget::currentRowChanged, this,
          [this](int row) { ok_->setEnabled(row >= 0); });
  connect(origins_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout;
  layout->addLayout(form);
  layout->addWidget(new QLabel(tr("Origin (by total flow):")));
  layout->addWidget(origins_, 1);
  layout->addWidget(message_);
  layout->addWidget(buttons);
  setLayout(layout);
  resize(520, 480);
}

QString ImportFlowsDialog::browse(const QString& title) {
  return QFileDialog::getOpenFileName(this, title, QString(),
                                      tr("Tables (*.csv *.tsv *.txt *.json *.geojson *.gpkg "
                                         "*.shp);;All files (*)"));
}

bool ImportFlowsDialog::setFiles(const QString& locations, const QString& flows) {
  locations_->setText(locations);
  flows_->setText(flows);
  readTables();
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
  const auto index = static_cast<std::size_t>(item->data(Qt::UserRole).toULongLong());
  return tables_->places[index].id;
}

void ImportFlowsDialog::readTables() {
  if (locations_->text().isEmpty() || flows_->text().isEmpty()) return;
  flowmap::LoadError error;
  auto tables =
      flowmap::geo::readFlowTables(toLocal(locations_->text()), toLocal(flows_->text()), error);
  if (!tables) {
    tables_.reset();
    origins_->clear();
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
  const auto totals = flowmap::geo::placesByTotal(*tables_, direction());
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
  message_->setText(totals.empty() ? tr("No place has flows in this direction.")
                                   : tr("%n place(s) with flows; choose the origin.", nullptr,
                                        static_cast<int>(totals.size())));
}
