#pragma once

#include <QString>
#include <QWidget>
#include <array>

#include "render/view_controls.h"

class QCheckBox;
class QLabel;
class QSlider;

// The control panel left of the view: scale and stroke-width sliders, each with a caption and
// a live value label, and the switch for node boxes. The main window joins them to the view.
class Sidebar : public QWidget {
  Q_OBJECT

 public:
  Sidebar();

  QSlider* scaleXSlider;
  QSlider* scaleYSlider;
  QSlider* minWidthSlider;
  QSlider* maxWidthSlider;
  QCheckBox* boundingBoxCheckBox;
  QLabel* scaleXValue;
  QLabel* scaleYValue;
  QLabel* minWidthValue;
  QLabel* maxWidthValue;
  // The spiral layout's angle in degrees, shown only while that layout is on. The slider
  // reports a drag when it is let go, since each new angle lays the map out again.
  QLabel* spiralAngleCaption;
  QSlider* spiralAngleSlider;
  QLabel* spiralAngleValue;

  // The radius in pixels within which nearby places merge, shown only while they do; reported
  // when let go, as each radius lays the map out again.
  QLabel* mergeRadiusCaption;
  QSlider* mergeRadiusSlider;
  QLabel* mergeRadiusValue;

  // Shows or hides the angle row, set to degrees (without reporting it).
  void showSpiralAngle(bool shown, int degrees);
  // Shows or hides the merge radius row.
  void showMergeRadius(bool shown);

  // Puts a widget below every control, across the panel's width.
  void addBelow(QWidget* widget);

  // The width sliders' positions read in this unit from now on (pixels: "0.2 px").
  void setWidthUnit(flowmap::WidthUnit unit);

 public slots:
  // Refreshes all four value labels, whichever slider moved.
  void updateSlider();

 private:
  // A slider with its caption, what it controls and the label showing its value.
  struct SliderRow {
    QString caption;
    flowmap::SliderControl control;
    QSlider* slider;
    QLabel* value;
  };
  std::array<SliderRow, 4> rows() const;

  flowmap::WidthUnit widthUnit_ = flowmap::WidthUnit::Map;
};
