#pragma once

#include <QDialog>
#include <QString>

#include "app/view_export.h"
#include "output/export_options.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// File > Export Picture… (PNG or SVG), File > Export Data… (GeoJSON or the layout JSON) and
// File > Export Web Page… (HTML): where to write, in which format, for a picture or a page at
// which size, and the flowmap-export
// command that makes the same file, ready to copy. The export and the command both come from
// options(), which the dialog makes from what the window shows.
class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Kind { Picture, Data, Page };

  ExportDialog(Kind kind, ShownView shown, QWidget* parent = nullptr);

  // The export as the dialog stands.
  flowmap::ExportOptions options() const;
  // The command as shown.
  QString command() const;

  QLineEdit* pathField() const { return pathEdit; }
  QComboBox* formatList() const { return formatBox; }
  QSpinBox* widthField() const { return widthBox; }    // null for data
  QSpinBox* heightField() const { return heightBox; }  // null for data
  QPlainTextEdit* commandField() const { return commandEdit; }
  QPushButton* copyCommandButton() const { return copyButton; }

 private:
  // The command again, after any change.
  void refresh();
  // A new format: the path takes its extension.
  void formatChosen();
  // A path whose extension names a format chooses it.
  void pathEdited();
  void browse();
  QString format() const;

  ShownView shown;
  QLineEdit* pathEdit;
  QComboBox* formatBox;
  QSpinBox* widthBox = nullptr;
  QSpinBox* heightBox = nullptr;
  QPlainTextEdit* commandEdit;
  QPushButton* copyButton;
  QPushButton* exportButton = nullptr;
};
