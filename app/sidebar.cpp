#include "app/sidebar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include "render/view_controls.h"

namespace {

using flowmap::SliderControl;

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

QLabel* makeValueLabel(SliderControl control, const QSlider* slider) {
  auto* label = new QLabel;
  label->setNum(flowmap::sliderLabelValue(control, slider->value()));
  return label;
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

  scaleXValue = makeValueLabel(SliderControl::ScaleX, scaleXSlider);
  scaleYValue = makeValueLabel(SliderControl::ScaleY, scaleYSlider);
  minWidthValue = makeValueLabel(SliderControl::MinWidth, minWidthSlider);
  maxWidthValue = makeValueLabel(SliderControl::MaxWidth, maxWidthSlider);

  // Made before the main window joins the same signals to the view, so a label is current
  // before the view reacts.
  for (QSlider* slider : {scaleXSlider, scaleYSlider, minWidthSlider, maxWidthSlider}) {
    connect(slider, &QSlider::valueChanged, this, &Sidebar::updateSlider);
    connect(slider, &QSlider::sliderMoved, this, &Sidebar::updateSlider);
  }

  auto* grid = new QGridLayout;
  grid->addWidget(boundingBoxCheckBox, 1, 1, 2, 2);
  grid->addWidget(new QLabel(tr("Scale X: ")), 4, 1, 1, 1);
  grid->addWidget(scaleXSlider, 5, 1, 1, 1);
  grid->addWidget(scaleXValue, 5, 2, 1, 1);
  grid->addWidget(new QLabel(tr("Scale Y: ")), 6, 1, 1, 1);
  grid->addWidget(scaleYSlider, 7, 1, 1, 1);
  grid->addWidget(scaleYValue, 7, 2, 1, 1);
  grid->addWidget(new QLabel(tr("min LineWidth: ")), 8, 1, 1, 1);
  grid->addWidget(minWidthSlider, 9, 1, 1, 1);
  grid->addWidget(minWidthValue, 9, 2, 1, 1);
  grid->addWidget(new QLabel(tr("max LineWidth: ")), 10, 1, 1, 1);
  grid->addWidget(maxWidthSlider, 11, 1, 1, 1);
  grid->addWidget(maxWidthValue, 11, 2, 1, 1);
  grid->setAlignment(Qt::AlignTop);
  setLayout(grid);
}

void Sidebar::updateSlider() {
  scaleXValue->setNum(flowmap::sliderLabelValue(SliderControl::ScaleX, scaleXSlider->value()));
  scaleYValue->setNum(flowmap::sliderLabelValue(SliderControl::ScaleY, scaleYSlider->value()));
  minWidthValue->setNum(
      flowmap::sliderLabelValue(SliderControl::MinWidth, minWidthSlider->value()));
  maxWidthValue->setNum(
      flowmap::sliderLabelValue(SliderControl::MaxWidth, maxWidthSlider->value()));
}
