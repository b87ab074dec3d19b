/*
 * Builds the side panel. Four scale and width sliders take their ranges from sliderRange and each
 * has a caption and a value label; below them come a spiral-angle row and a merge-radius row that
 * start hidden. updateSlider rewrites all four value labels from rows(), which pairs each slider
 * with its control, so a unit set by setWidthUnit shows at once. The angle and radius sliders
 * report their value only when let go, while their labels follow the drag, and showSpiralAngle
 * moves the angle without reporting it.
 */
#include "app/sidebar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "layout/layout_choice.h"
#include "render/view_controls.h"
#include "scene/place_merge.h"

using flowmap::SliderControl;

namespace {

// The range, page and single steps, and starting position all come from sliderRange for the given
// control. The slider has no parent until the grid takes it.
QSlider* makeSlider(SliderControl control) {
  const flowmap::SliderRange range = flowmap::sliderRange(control);
  auto* slider = new QSlider;
  slider->setOrientation(Qt::Horizontal);
  slider->setFocusPolicy(Qt::StrongFocus);
  slider->setMinimum(range.minimum);
  slider->setMaximum(range.maximum);
  slider->setPageStep(range.pageStep);
  slider->setSingleStep(range.singleStep);
  slider->setValue(range.value);
  return slider;
}

}  // namespace

Sidebar::Sidebar() : QWidget(nullptr) {
  boundingBoxCheckBox = new QCheckBox(tr("Draw Bounding Boxes"));
  boundingBoxCheckBox->setChecked(false);

  // Nothing is connected yet, so these values reach no slot.
  minWidthSlider = makeSlider(SliderControl::MinWidth);
  maxWidthSlider = makeSlider(SliderControl::MaxWidth);
  scaleXSlider = makeSlider(SliderControl::ScaleX);
  scaleYSlider = makeSlider(SliderControl::ScaleY);

  scaleXValue = new QLabel;
  scaleYValue = new QLabel;
  minWidthValue = new QLabel;
  maxWidthValue = new QLabel;
  // The labels are filled by hand here, because the valueChanged signals from makeSlider's
  // setValue fired before anything was connected.
  updateSlider();

  // Made before the main window joins the same signals to the view, so a label is current
  // before the view reacts.
  for (QSlider* slider : {scaleXSlider, scaleYSlider, minWidthSlider, maxWidthSlider}) {
    connect(slider, &QSlider::valueChanged, this, &Sidebar::updateSlider);
    // Both signals lead to the same refresh, which rewrites all four labels whichever slider sent
    // the signal.
    connect(slider, &QSlider::sliderMoved, this, &Sidebar::updateSlider);
  }

  auto* grid = new QGridLayout;
  grid->addWidget(boundingBoxCheckBox, 1, 1, 2, 2);
  // Each slider under its caption, its value to the right; rows 0 and 3 stay empty.
  int row = 4;
  for (const SliderRow& r : rows()) {
    grid->addWidget(new QLabel(r.caption), row, 1, 1, 1);
    grid->addWidget(r.slider, row + 1, 1, 1, 1);
    grid->addWidget(r.value, row + 1, 2, 1, 1);
    row += 2;
  }
  spiralAngleCaption = new QLabel(tr("Spiral angle: "));
  spiralAngleSlider = new QSlider;
  spiralAngleSlider->setOrientation(Qt::Horizontal);
  spiralAngleSlider->setFocusPolicy(Qt::StrongFocus);
  spiralAngleSlider->setRange(static_cast<int>(flowmap::kMinSpiralAngle),
                              static_cast<int>(flowmap::kMaxSpiralAngle));
  spiralAngleSlider->setPageStep(5);
  spiralAngleSlider->setSingleStep(1);
  spiralAngleSlider->setValue(static_cast<int>(flowmap::kDefaultSpiralAngle));
  // With tracking off, valueChanged fires once on release rather than at each step of a drag, and
  // sliderMoved keeps the label current in the meantime.
  spiralAngleSlider->setTracking(false);
  spiralAngleValue = new QLabel;
  spiralAngleValue->setNum(spiralAngleSlider->value());
  // The label follows a drag; the angle itself is reported when the slider is let go.
  connect(spiralAngleSlider, &QSlider::sliderMoved, spiralAngleValue,
          qOverload<int>(&QLabel::setNum));
  connect(spiralAngleSlider, &QSlider::valueChanged, spiralAngleValue,
          qOverload<int>(&QLabel::setNum));
  grid->addWidget(spiralAngleCaption, row, 1, 1, 1);
  grid->addWidget(spiralAngleSlider, row + 1, 1, 1, 1);
  grid->addWidget(spiralAngleValue, row + 1, 2, 1, 1);
  // Passing the slider's own value hides the row without moving the slider.
  showSpiralAngle(false, spiralAngleSlider->value());
  // The merge radius row then takes rows 14 and 15.
  row += 2;

  mergeRadiusCaption = new QLabel(tr("Merge radius: "));
  mergeRadiusSlider = new QSlider;
  mergeRadiusSlider->setOrientation(Qt::Horizontal);
  mergeRadiusSlider->setFocusPolicy(Qt::StrongFocus);
  mergeRadiusSlider->setRange(static_cast<int>(flowmap::kMinMergeRadius),
                              static_cast<int>(flowmap::kMaxMergeRadius));
  mergeRadiusSlider->setPageStep(8);
  mergeRadiusSlider->setSingleStep(1);
  mergeRadiusSlider->setValue(static_cast<int>(flowmap::kDefaultMergeRadius));
  mergeRadiusSlider->setTracking(false);
  mergeRadiusValue = new QLabel;
  mergeRadiusValue->setNum(mergeRadiusSlider->value());
  connect(mergeRadiusSlider, &QSlider::sliderMoved, mergeRadiusValue,
          qOverload<int>(&QLabel::setNum));
  connect(mergeRadiusSlider, &QSlider::valueChanged, mergeRadiusValue,
          qOverload<int>(&QLabel::setNum));
  grid->addWidget(mergeRadiusCaption, row, 1, 1, 1);
  grid->addWidget(mergeRadiusSlider, row + 1, 1, 1, 1);
  grid->addWidget(mergeRadiusValue, row + 1, 2, 1, 1);
  showMergeRadius(false);

  // Keeps the rows packed at the top when the panel is taller than its contents.
  grid->setAlignment(Qt::AlignTop);
  setLayout(grid);
}

void Sidebar::showSpiralAngle(bool shown, int degrees) {
  {
    // Blocking the slider keeps setValue from emitting valueChanged, so an angle that comes from
    // the layout is not sent back as a new choice. The label's own connection is blocked along
    // with it, which is why the label is set by hand below.
    const QSignalBlocker quiet(spiralAngleSlider);
    spiralAngleSlider->setValue(degrees);
  }
  spiralAngleValue->setNum(degrees);
  for (QWidget* widget :
       {static_cast<QWidget*>(spiralAngleCaption), static_cast<QWidget*>(spiralAngleSlider),
        static_cast<QWidget*>(spiralAngleValue)}) {
    widget->setVisible(shown);
  }
}

void Sidebar::showMergeRadius(bool shown) {
  for (QWidget* widget :
       {static_cast<QWidget*>(mergeRadiusCaption), static_cast<QWidget*>(mergeRadiusSlider),
        static_cast<QWidget*>(mergeRadiusValue)}) {
    widget->setVisible(shown);
  }
}

void Sidebar::addBelow(QWidget* widget) {
  // The constructor set a QGridLayout, so the cast holds. rowCount is one past the last row used,
  // so a first widget lands on row 16 and spans both columns.
  auto* grid = static_cast<QGridLayout*>(layout());
  grid->addWidget(widget, grid->rowCount(), 1, 1, 2);
}

std::array<Sidebar::SliderRow, 4> Sidebar::rows() const {
  // The order here fixes the order of the rows in the grid.
  return {{{tr("Scale X: "), SliderControl::ScaleX, scaleXSlider, scaleXValue},
           {tr("Scale Y: "), SliderControl::ScaleY, scaleYSlider, scaleYValue},
           {tr("min LineWidth: "), SliderControl::MinWidth, minWidthSlider, minWidthValue},
           {tr("max LineWidth: "), SliderControl::MaxWidth, maxWidthSlider, maxWidthValue}}};
}

void Sidebar::setWidthUnit(flowmap::WidthUnit unit) {
  widthUnit_ = unit;
  updateSlider();
}

void Sidebar::updateSlider() {
  for (const SliderRow& r : rows()) {
    // sliderLabelValue turns a slider position into the number shown. Only the two width rows in
    // pixel units get the "px" suffix; the others show a plain number.
    const double value = flowmap::sliderLabelValue(r.control, r.slider->value(), widthUnit_);
    const bool pixels =
        widthUnit_ == flowmap::WidthUnit::Pixels &&
        (r.control == SliderControl::MinWidth || r.control == SliderControl::MaxWidth);
    if (pixels) {
      r.value->setText(tr("%1 px").arg(value));
    } else {
      r.value->setNum(value);
    }
  }
}
