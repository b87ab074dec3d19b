#include "app/sidebar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>

namespace {

struct SliderRange {
  int minimum;
  int maximum;
  int pageStep;
  int singleStep;
  int value;
};

QSlider* makeSlider(const SliderRange& range) {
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

QLabel* makeValueLabel(double value) {
  auto* label = new QLabel;
  label->setNum(value);
  return label;
}

}  // namespace

Sidebar::Sidebar() : QWidget(nullptr) {
  boundingBoxCheckBox = new QCheckBox(tr("Draw Bounding Boxes"));
  boundingBoxCheckBox->setChecked(false);

  // Nothing is connected yet, so these values reach no slot.
  minWidthSlider = makeSlider({1, 8500, 100, 10, 20});
  maxWidthSlider = makeSlider({1, 20000, 100, 10, 1500});
  scaleXSlider = makeSlider({1, 100, 10, 1, 90});
  scaleYSlider = makeSlider({1, 100, 10, 1, 90});

  scaleXValue = makeValueLabel(scaleXSlider->value() / 10.0);
  scaleYValue = makeValueLabel(scaleYSlider->value() / 10.0);
  minWidthValue = makeValueLabel(minWidthSlider->value() / 1000.0);
  maxWidthValue = makeValueLabel(maxWidthSlider->value() / 1000.0);

  // Made before the main window joins the same signals to the view, so a label is current
  // before the view reacts.
  for (QSlider* slider : {scaleXSlider, scaleYSlider, minWidthSlider, maxWidthSlider}) {
    connect(slider, SIGNAL(valueChanged(int)), this, SLOT(updateSlider()));
    connect(slider, SIGNAL(sliderMoved(int)), this, SLOT(updateSlider()));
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
  scaleXValue->setNum(scaleXSlider->value() / 10.0);
  scaleYValue->setNum(scaleYSlider->value() / 10.0);
  minWidthValue->setNum(minWidthSlider->value() / 1000.0);
  maxWidthValue->setNum(maxWidthSlider->value() / 1000.0);
}
