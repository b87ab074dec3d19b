/*
 * Runs the panel for imported flow tables: a searchable list of places ranked by total, a
 * direction, a count column with a Play timer that steps through the columns, a same-widths switch
 * and a minimum flow. Each user change edits choice_ and goes out through emitChoice as
 * choiceChanged; the map comes back later through mapShown, which writes the outcome and clears
 * waiting_. Updates made from code raise syncing_, so the control handlers ignore the signals
 * those writes cause. Each routine saves and restores syncing_ rather than resetting it, so
 * fillSources and selectSource can run inside syncControls without dropping the flag early.
 */
#include "app/table_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "geo/column_roles.h"

using flowmap::geo::FlowDirection;

namespace {

// Writes up to 12 significant digits in the user's locale, for tooltips and the outcome text.
QString flowText(double flow) {
  return QLocale().toString(flow, 'g', 12);
}

// Three significant digits and a unit, for the narrow list; the tooltip has the whole number.
QString shortFlowText(double flow) {
  // The cut-offs sit where three digits would round up to 1000. For example, 999,600 shows as 1M,
  // not 1e+03k; 2,345,678 gives 2.35M, 12,345 gives 12.3k, and 9,999 stays whole. fabs lets
  // negative totals use the same steps.
  const double size = std::fabs(flow);
  const QLocale locale;
  if (size >= 999.5e6) return locale.toString(flow / 1e9, 'g', 3) + QLatin1Char('G');
  if (size >= 999.5e3) return locale.toString(flow / 1e6, 'g', 3) + QLatin1Char('M');
  if (size >= 1e4) return locale.toString(flow / 1e3, 'g', 3) + QLatin1Char('k');
  return locale.toString(flow, 'g', 6);
}

QLabel* caption(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

TablePanel::TablePanel(QWidget* parent) : QWidget(parent) {
  search_ = new QLineEdit;
  search_->setPlaceholderText(tr("Search"));
  search_->setClearButtonEnabled(true);

  // Name and total side by side; a long name is cut short with an ellipsis, the total stays.
  sources_ = new QTreeWidget;
  // Column 0 stretches to take whatever the total in column 1 leaves, and there is no horizontal
  // scroll bar, so a long name is elided instead of pushing the total out of sight.
  sources_->setColumnCount(2);
  sources_->setHeaderHidden(true);
  sources_->setRootIsDecorated(false);
  sources_->setUniformRowHeights(true);
  sources_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sources_->header()->setStretchLastSection(false);
  sources_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  sources_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

  direction_ = new QComboBox;
  direction_->addItem(tr("Out of the source"));
  direction_->addItem(tr("Into the source"));

  countLabel_ = new QLabel;
  countSlider_ = new QSlider(Qt::Horizontal);
  countSlider_->setFocusPolicy(Qt::StrongFocus);
  countSlider_->setPageStep(1);
  play_ = new QPushButton(tr("Play"));
  play_->setCheckable(true);
  play_->setToolTip(tr("Steps through the count columns once a second, to the last"));
  playTimer_ = new QTimer(this);
  playTimer_->setInterval(kPlayStep);

  // The panel is narrow: the text breaks where it would be cut off.
  sameWidths_ = new QCheckBox(tr("Same widths for\nevery count column"));
  sameWidths_->setToolTip(
      tr("Strokes take their widths from the largest total of the source over all count "
         "columns, so a column with half the flow has a trunk half as wide"));

  minFlow_ = new QLineEdit;
  minFlow_->setPlaceholderText(QStringLiteral("0"));
  minFlow_->setToolTip(tr("Destinations whose flow is below it are left out"));
  outcome_ = new QLabel;
  outcome_->setWordWrap(true);

  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 8, 0, 0);
  column->addWidget(caption(tr("Source")));
  column->addWidget(search_);
  column->addWidget(sources_, 1);
  column->addWidget(caption(tr("Direction")));
  column->addWidget(direction_);
  column->addWidget(caption(tr("Count")));
  // The column's name beside Play; the slider below, across the panel, for room to step.
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(countLabel_, 1);
  countRow->addWidget(play_);
  column->addLayout(countRow);
  column->addWidget(countSlider_);
  column->addWidget(sameWidths_);
  column->addWidget(caption(tr("Minimum flow")));
  column->addWidget(minFlow_);
  column->addWidget(outcome_);
  setLayout(column);

  connect(search_, &QLineEdit::textChanged, this, &TablePanel::filterSources);
  // The place index is stored in column 0's UserRole data. The item is null when the list is
  // cleared, and the setCurrentItem calls made while rebuilding are screened out by syncing_.
  connect(sources_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (syncing_ || item == nullptr) return;
    choice_.source = static_cast<std::size_t>(item->data(0, Qt::UserRole).toULongLong());
    emitChoice();
  });
  connect(direction_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (syncing_) return;
    // Direction and count change the ranking, so syncControls rebuilds the list (under syncing_)
    // before the choice goes out.
    choice_.map.direction = index == 0 ? FlowDirection::Out : FlowDirection::In;
    syncControls();
    emitChoice();
  });
  connect(countSlider_, &QSlider::valueChanged, this, [this](int value) {
    if (syncing_) return;
    choice_.map.countColumn = static_cast<std::size_t>(value);
    syncControls();
    emitChoice();
  });
  // setPlaying sets the check state again under a signal blocker, so the button cannot toggle back
  // into it.
  connect(play_, &QPushButton::toggled, this, &TablePanel::setPlaying);
  connect(playTimer_, &QTimer::timeout, this, &TablePanel::stepPlay);
  connect(sameWidths_, &QCheckBox::toggled, this, [this](bool on) {
    if (syncing_) return;
    choice_.sameWidths = on;
    emitChoice();
  });
  connect(minFlow_, &QLineEdit::editingFinished, this, &TablePanel::minFlowEdited);
  // The panel stays hidden until setTables gives it tables.
  hide();
}

void TablePanel::setTables(std::shared_ptr<const flowmap::geo::FlowTables> tables,
                           const flowmap::geo::TableChoice& choice) {
  // Play stops before the tables change, so the timer never steps through columns of tables it no
  // longer shows.
  setPlaying(false);
  tables_ = std::move(tables);
  // No map is pending for the new tables, so stepping is not held back.
  waiting_ = false;
  if (!tables_) {
    hide();
    return;
  }
  choice_ = choice;
  // Blocking the search box keeps clear() from filtering the old rows; fillSources filters the new
  // ones at its end.
  const QSignalBlocker block(search_);
  search_->clear();
  outcome_->clear();
  syncControls();
  show();
}

bool TablePanel::isPlaying() const {
  return playTimer_->isActive();
}

void TablePanel::syncControls() {
  if (!tables_) return;
  const bool wasSyncing = syncing_;
  syncing_ = true;
  const std::size_t columns = tables_->countColumns.size();
  direction_->setCurrentIndex(choice_.map.direction == FlowDirection::Out ? 0 : 1);
  // choice_.map.countColumn must name one of tables_->countColumns here, because it indexes the
  // vector directly.
  countLabel_->setText(QString::fromStdString(tables_->countColumns[choice_.map.countColumn]));
  countSlider_->setRange(0, static_cast<int>(columns) - 1);
  countSlider_->setValue(static_cast<int>(choice_.map.countColumn));
  // One count column: nothing to step through, and no widths to share.
  countSlider_->setVisible(columns > 1);
  play_->setVisible(columns > 1);
  sameWidths_->setVisible(columns > 1);
  sameWidths_->setChecked(choice_.sameWidths);
  // Written as the field reads it back, whatever the locale's separators.
  minFlow_->setText(choice_.map.minFlow > 0.0
                        ? QString::number(choice_.map.minFlow, 'g', QLocale::FloatingPointShortest)
                        : QString());
  fillSources();
  syncing_ = wasSyncing;
}

void TablePanel::fillSources() {
  const bool wasSyncing = syncing_;
  syncing_ = true;
  sources_->clear();
  const auto totals =
      flowmap::geo::placesByTotal(*tables_, choice_.map.direction, choice_.map.countColumn);
  QList<QTreeWidgetItem*> items;
  QTreeWidgetItem* current = nullptr;
  const auto add = [&](std::size_t place, double total) {
    const flowmap::geo::Place& p = tables_->places[place];
    const QString name = QString::fromStdString(p.name);
    auto* item = new QTreeWidgetItem({name, shortFlowText(total)});
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(place));
    item->setData(1, Qt::UserRole, QString::fromStdString(p.id));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    const QString facts =
        QStringLiteral("%1 (%2): %3").arg(name, QString::fromStdString(p.id), flowText(total));
    item->setToolTip(0, facts);
    item->setToolTip(1, facts);
    // The row for choice_.source is remembered so it can be made current once all rows are added.
    if (place == choice_.source) current = item;
    items.append(item);
  };
  for (const flowmap::geo::PlaceTotal& entry : totals) add(entry.place, entry.total);
  // A source with no flows in this direction and column still shows, at the end.
  if (current == nullptr) add(choice_.source, 0.0);
  sources_->addTopLevelItems(items);
  sources_->setCurrentItem(current);
  filterSources();
  syncing_ = wasSyncing;
}

void TablePanel::filterSources() {
  const QString text = search_->text().trimmed();
  for (int i = 0; i < sources_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = sources_->topLevelItem(i);
    // An empty search shows every row. Otherwise a row matches by name or by the id in column 1's
    // data, ignoring case, so "fr" finds a place named "France" as well as one whose id is "FRA".
    const bool match = text.isEmpty() || item->text(0).contains(text, Qt::CaseInsensitive) ||
                       item->data(1, Qt::UserRole).toString().contains(text, Qt::CaseInsensitive);
    item->setHidden(!match);
  }
  // The list scrolls to the current row only while the search leaves it visible.
  if (QTreeWidgetItem* current = sources_->currentItem(); current && !current->isHidden()) {
    sources_->scrollToItem(current);
  }
}

void TablePanel::chooseSource(std::size_t place) {
  // Places out of range, and the place already chosen, are ignored, so no duplicate choice goes
  // out.
  if (!tables_ || place >= tables_->places.size() || place == choice_.source) return;
  choice_.source = place;
  // The place may be one the search hides.
  {
    const QSignalBlocker block(search_);
    search_->clear();
  }
  // The ranking stays for another source: only the current row moves, unless the place is
  // not in the list (no flows in this direction and column).
  if (!selectSource()) fillSources();
  filterSources();
  emitChoice();
}

bool TablePanel::selectSource() {
  for (int i = 0; i < sources_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = sources_->topLevelItem(i);
    if (item->data(0, Qt::UserRole).toULongLong() != choice_.source) continue;
    // syncing_ keeps setCurrentItem from running the source handler, which would emit the choice a
    // second time after chooseSource's own emitChoice.
    const bool wasSyncing = syncing_;
    syncing_ = true;
    sources_->setCurrentItem(item);
    syncing_ = wasSyncing;
    return true;
  }
  return false;
}

void TablePanel::emitChoice() {
  // waiting_ holds stepPlay back until mapShown reports the map for this exact choice.
  waiting_ = true;
  emit choiceChanged(choice_);
}

void TablePanel::mapShown(const flowmap::geo::TableChoice& choice,
                          const flowmap::geo::ImportedMap& map) {
  QString text =
      tr("Shown: %n destination(s), %1 in all", nullptr, static_cast<int>(map.destinations.size()))
          .arg(flowText(map.totalFlow));
  // A map of the source alone: say why, rather than show a count of none.
  if (map.destinations.empty() && map.belowMinimum == 0 && tables_ &&
      choice.source < tables_->places.size() &&
      choice.map.countColumn < tables_->countColumns.size()) {
    const flowmap::geo::Place& source = tables_->places[choice.source];
    // A place with no name is shown by its id.
    const QString name = QString::fromStdString(source.name.empty() ? source.id : source.name);
    const QString column = QString::fromStdString(tables_->countColumns[choice.map.countColumn]);
    text = choice.map.direction == flowmap::geo::FlowDirection::Out
               ? tr("No flows from %1 in %2.").arg(name, column)
               : tr("No flows into %1 in %2.").arg(name, column);
  }
  // The left-out line appears whenever a minimum is set, even when that minimum dropped nothing.
  if (choice.map.minFlow > 0.0) {
    text += QLatin1Char('\n') + tr("Left out: %n below the minimum, with %1", nullptr,
                                   static_cast<int>(map.belowMinimum))
                                    .arg(flowText(map.belowMinimumFlow));
  }
  outcome_->setText(text);
  // A newer choice is still on its way otherwise.
  if (choice == choice_) waiting_ = false;
}

void TablePanel::showChoice(const flowmap::geo::TableChoice& choice) {
  // Replaces the choice from outside without emitting it, stopping Play first as setTables does.
  setPlaying(false);
  choice_ = choice;
  waiting_ = false;
  syncControls();
}

void TablePanel::setPlaying(bool on) {
  if (on && tables_ && tables_->countColumns.size() > 1) {
    // From the last column, Play starts again at the first.
    if (choice_.map.countColumn + 1 >= tables_->countColumns.size()) countSlider_->setValue(0);
    playTimer_->start();
    play_->setText(tr("Stop"));
  } else {
    playTimer_->stop();
    play_->setText(tr("Play"));
  }
  // The blocker stops setChecked from toggling back into setPlaying. The check follows the timer,
  // so Play pressed with one column or with no tables springs back unchecked.
  const QSignalBlocker block(play_);
  play_->setChecked(playTimer_->isActive());
}

void TablePanel::stepPlay() {
  // Each column is shown before the next is asked for, however long its map takes.
  if (waiting_ || !tables_) return;
  // Example: with 4 columns and column 2 current, the step shows column 3 and, since that is the
  // last one, stops the timer. setValue runs the slider's handler, which emits the choice and sets
  // waiting_.
  const std::size_t next = choice_.map.countColumn + 1;
  if (next < tables_->countColumns.size()) countSlider_->setValue(static_cast<int>(next));
  if (next + 1 >= tables_->countColumns.size()) setPlaying(false);
}

void TablePanel::minFlowEdited() {
  if (!tables_) return;
  const QString text = minFlow_->text().trimmed();
  double minimum = 0.0;
  if (!text.isEmpty()) {
    // The text is read like a table cell. Anything but a finite number of zero or more is refused
    // with a note, and the former minimum is kept; NaN is refused as well, since it fails the >= 0
    // test.
    const flowmap::geo::CellNumber number = flowmap::geo::readCellNumber(text.toStdString());
    if (number.kind != flowmap::geo::CellNumber::Kind::Number || !(number.value >= 0.0) ||
        std::isinf(number.value)) {
      outcome_->setText(tr("The minimum flow is a number of 0 or more."));
      return;
    }
    minimum = number.value;
  }
  // An empty field means 0. An unchanged minimum emits nothing, so leaving the field without
  // changing its value starts no new map.
  if (minimum == choice_.map.minFlow) return;
  choice_.map.minFlow = minimum;
  emitChoice();
}
