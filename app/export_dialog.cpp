/*
 * Builds a modal form for one of three kinds of export (picture, data or web page) from a
 * ShownView snapshot of the window, and keeps a read-only command text in step with the form.
 * Every change of the path or of a size calls refresh, which turns options() into the shown
 * command through shownCommand and enables Export only while the path is not blank. The format
 * list and the path's extension follow each other: choosing a format rewrites the extension, and
 * finishing a path edit or a browse whose extension names a listed format selects that format.
 * Width and height boxes exist only for pictures and pages; without them, options() passes 0 for
 * both sides.
 */
#include "app/export_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <span>

#include "app/local_text.h"

namespace {

// One item of the format list: text is translated through tr when the item is added, and format is
// stored as the item's data, where format() reads it back.
struct FormatEntry {
  const char* text;
  const char* format;  // as flowmap-export names it, and the file's extension
};

// The first entry of each list is selected when the dialog opens, so it sets the default path's
// extension and the starting size.
constexpr FormatEntry kPictureFormats[] = {{"PNG picture", "png"}, {"SVG drawing", "svg"}};
constexpr FormatEntry kDataFormats[] = {{"GeoJSON", "geojson"}, {"Layout JSON", "json"}};
constexpr FormatEntry kPageFormats[] = {{"Web page", "html"}};

}  // namespace

ExportDialog::ExportDialog(Kind kind_, ShownView shown_, QWidget* parent)
    : QDialog(parent), shown(std::move(shown_)) {
  // A page has a size too: that of its first view.
  const bool picture = kind_ != Kind::Data;
  setWindowTitle(kind_ == Kind::Picture ? tr("Export Picture")
                 : kind_ == Kind::Data  ? tr("Export Data")
                                        : tr("Export Web Page"));

  formatBox = new QComboBox;
  // The page list is the fallback; Picture and Data replace it with their own lists.
  std::span<const FormatEntry> formats = kPageFormats;
  if (kind_ == Kind::Picture) formats = kPictureFormats;
  if (kind_ == Kind::Data) formats = kDataFormats;
  for (const FormatEntry& entry : formats) {
    formatBox->addItem(tr(entry.text), QString::fromLatin1(entry.format));
  }

  // Beside the map's file, named after it.
  const QFileInfo map(fromLocal(shown.mapFile));
  // Without a map file the name is map in the working directory; otherwise the map's name loses
  // only its last extension, so /data/trips.v2.flm gives /data/trips.v2.png for a picture.
  const QString stem = shown.mapFile.empty() ? QStringLiteral("map") : map.completeBaseName();
  const QDir folder = shown.mapFile.empty() ? QDir::current() : map.absoluteDir();
  // format() already answers here, because adding the first item made it the current one.
  pathEdit = new QLineEdit(folder.filePath(stem + QLatin1Char('.') + format()));
  auto* browseButton = new QPushButton(tr("Browse…"));
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(pathEdit, 1);
  pathRow->addWidget(browseButton);

  auto* form = new QFormLayout;
  form->addRow(tr("File:"), pathRow);
  form->addRow(tr("Format:"), formatBox);
  if (picture) {
    widthBox = new QSpinBox;
    heightBox = new QSpinBox;
    // Both sides keep to 1..maxPictureSide, so setValue clamps any view size outside that range.
    for (QSpinBox* box : {widthBox, heightBox}) box->setRange(1, flowmap::maxPictureSide);
    // The view's own size unless another is given.
    const flowmap::ExportOptions start =
        exportOptionsFor(shown, format().toStdString(), std::string());
    // No output path is known yet, so only the size of these starting options is used.
    widthBox->setValue(start.width);
    heightBox->setValue(start.height);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(widthBox);
    sizeRow->addWidget(new QLabel(QStringLiteral("×")));
    sizeRow->addWidget(heightBox);
    sizeRow->addWidget(new QLabel(tr("pixels")));
    sizeRow->addStretch(1);
    form->addRow(tr("Size:"), sizeRow);
  }

  // The whole command in view, wrapped between words, in a font where it reads as typed.
  commandEdit = new QPlainTextEdit;
  commandEdit->setReadOnly(true);
  commandEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  commandEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // A map made from tables has the import command in front: room for both.
  const int lines = shown.importArguments.empty() ? 4 : 7;
  // Height is lines of the fixed font plus 12 pixels; a line spacing of 15 gives 15*4+12 = 72
  // pixels, or 117 with an import command.
  commandEdit->setFixedHeight(commandEdit->fontMetrics().lineSpacing() * lines + 12);
  copyButton = new QPushButton(tr("Copy"));
  auto* commandRow = new QHBoxLayout;
  commandRow->addWidget(commandEdit, 1);
  commandRow->addWidget(copyButton, 0, Qt::AlignTop);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
  // The dialog writes nothing itself: its caller reads options() once exec returns Accepted.
  exportButton = buttons->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
  exportButton->setDefault(true);

  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addWidget(new QLabel(tr("The same file from the command line:")));
  column->addLayout(commandRow);
  // Shown only for a map with neither a file nor import arguments, the case the note describes.
  if (shown.mapFile.empty() && shown.importArguments.empty()) {
    auto* note =
        new QLabel(tr("The map on screen was made in memory, so the command reads it "
                      "from standard input (-): pipe the map into it, for example "
                      "from flowmap-import."));
    note->setWordWrap(true);
    column->addWidget(note);
  }
  column->addWidget(buttons);
  setMinimumWidth(640);

  // textChanged refreshes the command on every keystroke, while editingFinished (Return or leaving
  // the field) is when a typed extension may change the format.
  connect(formatBox, &QComboBox::currentIndexChanged, this, &ExportDialog::formatChosen);
  connect(pathEdit, &QLineEdit::textChanged, this, &ExportDialog::refresh);
  connect(pathEdit, &QLineEdit::editingFinished, this, &ExportDialog::pathEdited);
  if (picture) {
    connect(widthBox, &QSpinBox::valueChanged, this, &ExportDialog::refresh);
    connect(heightBox, &QSpinBox::valueChanged, this, &ExportDialog::refresh);
  }
  connect(browseButton, &QPushButton::clicked, this, &ExportDialog::browse);
  // Copies the text as shown, so the clipboard receives exactly what command() returns.
  connect(copyButton, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(commandEdit->toPlainText()); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Called once every widget exists, because refresh reads the path, the sizes and the command
  // field.
  refresh();
}

// The stored extension of the current item, not its translated text.
QString ExportDialog::format() const {
  return formatBox->currentData().toString();
}

// Read from the widgets on every call; the path goes through toLocal into the file system's
// encoding.
flowmap::ExportOptions ExportDialog::options() const {
  return exportOptionsFor(shown, format().toStdString(), toLocal(pathEdit->text()),
                          widthBox ? widthBox->value() : 0, heightBox ? heightBox->value() : 0);
}

QString ExportDialog::command() const {
  return commandEdit->toPlainText();
}

void ExportDialog::refresh() {
  commandEdit->setPlainText(fromLocal(shownCommand(shown, options())));
  // A blank or space-only path disables Export, but the command is still shown.
  exportButton->setEnabled(!pathEdit->text().trimmed().isEmpty());
}

void ExportDialog::formatChosen() {
  const QString path = pathEdit->text();
  const QFileInfo file(path);
  const QString suffix = file.suffix().toLower();
  // Only an extension of one of the formats is replaced; any other stays a part of the name.
  bool ours = false;
  // The suffix is lowercased, so a match against any format of this dialog's list ignores case.
  for (int i = 0; i < formatBox->count(); ++i) ours |= formatBox->itemData(i).toString() == suffix;
  // The cut is the suffix length plus the dot: /out/Map.PNG becomes /out/Map.svg after SVG is
  // chosen, /out/map.v2 becomes /out/map.v2.svg, and an empty path becomes .svg.
  const QString stem = ours ? path.left(path.size() - suffix.size() - 1) : path;
  pathEdit->setText(stem + QLatin1Char('.') + format());
  refresh();
}

void ExportDialog::pathEdited() {
  // findData gives -1 for an extension that names no listed format, which leaves the choice alone.
  const int index = formatBox->findData(QFileInfo(pathEdit->text()).suffix().toLower());
  // A new index fires currentIndexChanged and so formatChosen, which keeps the stem and lowercases
  // the extension: map.PNG becomes map.png.
  if (index >= 0 && index != formatBox->currentIndex()) formatBox->setCurrentIndex(index);
}

void ExportDialog::browse() {
  const QString filter =
      formatBox->currentText() + QStringLiteral(" (*.") + format() + QLatin1Char(')');
  const QString path = QFileDialog::getSaveFileName(this, windowTitle(), pathEdit->text(), filter);
  // A cancelled file dialog returns an empty path and changes nothing.
  if (path.isEmpty()) return;
  pathEdit->setText(path);
  // setText does not emit editingFinished, so the new path's extension is matched here.
  pathEdited();
}
