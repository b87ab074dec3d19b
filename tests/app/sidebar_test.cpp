/*
 * Checks the sidebar on its own and inside MainWidget: each slider's starting range, step and
 * value, where the grid puts captions, sliders and value labels, that moving any slider rewrites
 * all four value labels, that neither end of a slider gives a view value of zero or less, that
 * keys step the sliders, and how wide the sidebar is beside the view. Labels, labelsOf and
 * expectLabels read and compare the four value labels together, so each check covers all of them
 * at once.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <utility>

#include "app/flow_map.h"
#include "app/main_widget.h"
#include "app/sidebar.h"
#include "render/glwidget.h"

namespace {

// The four value texts in the order labelsOf reads them: scale X, scale Y, min width, max width.
struct Labels {
  QString scaleX, scaleY, minWidth, maxWidth;
};

Labels labelsOf(const Sidebar& sidebar) {
  return {sidebar.scaleXValue->text(), sidebar.scaleYValue->text(), sidebar.minWidthValue->text(),
          sidebar.maxWidthValue->text()};
}

void expectLabels(const Sidebar& sidebar, const Labels& expected) {
  const Labels actual = labelsOf(sidebar);
  EXPECT_EQ(actual.scaleX, expected.scaleX);
  EXPECT_EQ(actual.scaleY, expected.scaleY);
  EXPECT_EQ(actual.minWidth, expected.minWidth);
  EXPECT_EQ(actual.maxWidth, expected.maxWidth);
}

TEST(SidebarTest, StartsWithItsRangesAndLabels) {
  Sidebar sidebar;
  expectLabels(sidebar, {"9", "9", "0.02", "1.5"});
  EXPECT_FALSE(sidebar.boundingBoxCheckBox->isChecked());
  EXPECT_EQ(sidebar.boundingBoxCheckBox->text(), "Draw Bounding Boxes");

  struct Range {
    QSlider* slider;
    int minimum, maximum, single, page, value;
  };
  // With the expected labels these show the scaling: scale positions read as tenths (90 reads "9")
  // and width positions as thousandths (20 reads "0.02", 1500 reads "1.5").
  const Range ranges[] = {
      {sidebar.scaleXSlider, 1, 99, 1, 10, 90},
      {sidebar.scaleYSlider, 1, 99, 1, 10, 90},
      {sidebar.minWidthSlider, 1, 8500, 10, 100, 20},
      {sidebar.maxWidthSlider, 1, 20000, 10, 100, 1500},
  };
  for (const Range& r : ranges) {
    EXPECT_EQ(r.slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(r.slider->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(r.slider->minimum(), r.minimum);
    EXPECT_EQ(r.slider->maximum(), r.maximum);
    EXPECT_EQ(r.slider->singleStep(), r.single);
    EXPECT_EQ(r.slider->pageStep(), r.page);
    EXPECT_EQ(r.slider->value(), r.value);
  }
}

TEST(SidebarTest, GridPlacesCaptionsSlidersAndLabels) {
  Sidebar sidebar;
  auto* grid = qobject_cast<QGridLayout*>(sidebar.layout());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->alignment(), Qt::AlignTop);
  struct Cell {
    int row, column, rowSpan, columnSpan;
    QString caption;  // empty: the widget is a field of the sidebar
  };
  auto cellOf = [&](QWidget* widget) {
    Cell cell{};
    const int index = grid->indexOf(widget);
    EXPECT_GE(index, 0);
    grid->getItemPosition(index, &cell.row, &cell.column, &cell.rowSpan, &cell.columnSpan);
    return cell;
  };
  auto expectAt = [&](QWidget* widget, int row, int column, int rowSpan, int columnSpan) {
    const Cell cell = cellOf(widget);
    EXPECT_EQ(cell.row, row);
    EXPECT_EQ(cell.column, column);
    EXPECT_EQ(cell.rowSpan, rowSpan);
    EXPECT_EQ(cell.columnSpan, columnSpan);
  };
  // The check box spans rows 1 and 2 across both columns; each slider sits in column 1 on the row
  // below its caption, with its value label beside it in column 2.
  expectAt(sidebar.boundingBoxCheckBox, 1, 1, 2, 2);
  expectAt(sidebar.scaleXSlider, 5, 1, 1, 1);
  expectAt(sidebar.scaleXValue, 5, 2, 1, 1);
  expectAt(sidebar.scaleYSlider, 7, 1, 1, 1);
  expectAt(sidebar.scaleYValue, 7, 2, 1, 1);
  expectAt(sidebar.minWidthSlider, 9, 1, 1, 1);
  expectAt(sidebar.minWidthValue, 9, 2, 1, 1);
  expectAt(sidebar.maxWidthSlider, 11, 1, 1, 1);
  expectAt(sidebar.maxWidthValue, 11, 2, 1, 1);
  // Captions are found by grid position rather than by member, so each must be a QLabel at the
  // even row just above its slider.
  const std::pair<const char*, int> captions[] = {
      {"Scale X: ", 4}, {"Scale Y: ", 6}, {"min LineWidth: ", 8}, {"max LineWidth: ", 10}};
  for (const auto& [text, row] : captions) {
    QLayoutItem* item = grid->itemAtPosition(row, 1);
    ASSERT_NE(item, nullptr) << text;
    auto* caption = qobject_cast<QLabel*>(item->widget());
    ASSERT_NE(caption, nullptr) << text;
    EXPECT_EQ(caption->text(), text);
  }
}

TEST(SidebarTest, AnySliderMoveRefreshesAllFourLabels) {
  Sidebar sidebar;
  struct Move {
    QSlider* slider;
    int value;
    Labels expected;
  };
  // Moves are applied in order and never undone, so each expected set carries the earlier values
  // forward; for example scale Y at 99 reads "9.9" while scale X stays "0.1" from the first move.
  const Move moves[] = {
      {sidebar.scaleXSlider, 1, {"0.1", "9", "0.02", "1.5"}},
      {sidebar.scaleYSlider, 99, {"0.1", "9.9", "0.02", "1.5"}},
      {sidebar.minWidthSlider, 1, {"0.1", "9.9", "0.001", "1.5"}},
      {sidebar.minWidthSlider, 8500, {"0.1", "9.9", "8.5", "1.5"}},
      {sidebar.maxWidthSlider, 20000, {"0.1", "9.9", "8.5", "20"}},
      // The width sliders do not hold each other back.
      {sidebar.maxWidthSlider, 1, {"0.1", "9.9", "8.5", "0.001"}},
  };
  for (const Move& m : moves) {
    m.slider->setValue(m.value);
    expectLabels(sidebar, m.expected);
  }
  // Labels that went stale are refreshed by a move of any slider.
  sidebar.scaleXValue->setText("stale");
  // These texts are set directly, not through a slider; moving only the min width slider to 8490
  // must still rewrite both, so every move refreshes every label, not just its own.
  sidebar.maxWidthValue->setText("stale");
  sidebar.minWidthSlider->setValue(8490);
  expectLabels(sidebar, {"0.1", "9.9", "8.49", "0.001"});
}

// No position of any slider gives the view a scale or a width of 0 or less: a zero scale folds
// the map onto a line, and the export command the window shows would be refused.
TEST(SidebarTest, NoSliderPositionGivesAZeroScaleOrWidth) {
  Sidebar sidebar;
  const std::pair<QSlider*, flowmap::SliderControl> sliders[] = {
      {sidebar.scaleXSlider, flowmap::SliderControl::ScaleX},
      {sidebar.scaleYSlider, flowmap::SliderControl::ScaleY},
      {sidebar.minWidthSlider, flowmap::SliderControl::MinWidth},
      {sidebar.maxWidthSlider, flowmap::SliderControl::MaxWidth},
  };
  for (const auto& [slider, control] : sliders) {
    for (const int end : {slider->minimum(), slider->maximum()}) {
      EXPECT_GT(flowmap::sliderViewValue(control, end), 0.0f)
          << static_cast<int>(control) << " at " << end;
    }
  }
}

TEST(SidebarTest, KeyboardAndPageStepsMoveTheSlidersAndLabels) {
  Sidebar sidebar;
  sidebar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
  // Key_Right adds one single step: scale X goes from 90 to 91 and reads "9.1", min width from 20
  // to 30 and reads "0.03".
  QTest::keyClick(sidebar.scaleXSlider, Qt::Key_Right);
  QTest::keyClick(sidebar.minWidthSlider, Qt::Key_Right);
  expectLabels(sidebar, {"9.1", "9", "0.03", "1.5"});
  // On these horizontal sliders PageDown takes off a page step and PageUp adds one: scale Y goes
  // from 90 to 80 and reads "8", max width from 1500 to 1600 and reads "1.6".
  QTest::keyClick(sidebar.scaleYSlider, Qt::Key_PageDown);
  QTest::keyClick(sidebar.maxWidthSlider, Qt::Key_PageUp);
  expectLabels(sidebar, {"9.1", "8", "0.03", "1.6"});
}

TEST(MainWidgetTest, SidebarIsNarrowAndTheViewTakesTheRest) {
  MainWidget widget;
  widget.resize(1400, 700);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  // At most 160 pixels, or what its check box's text needs in this font, whichever is more.
  QCheckBox* box = widget.sidebar->boundingBoxCheckBox;
  EXPECT_GE(box->width(), box->sizeHint().width()) << "the check box's text is cut off";
  // And no wider than that needs: the box, the margins and the spacing beside it.
  const QMargins m = widget.sidebar->layout()->contentsMargins();
  // A layout's spacing() can be -1 when no single spacing applies; clamping it to 0 keeps that
  // from shrinking the allowed width.
  const int spacing = std::max(widget.sidebar->layout()->spacing(), 0);
  EXPECT_LE(widget.sidebar->width(),
            std::max(160, box->sizeHint().width() + m.left() + m.right() + 2 * spacing));
  // The view must take nearly all the width the sidebar leaves, allowing 60 pixels for margins and
  // spacing, and lie to the sidebar's right.
  EXPECT_GT(widget.glWidget->width(), 1400 - widget.sidebar->width() - 60);
  EXPECT_LT(widget.sidebar->geometry().left(), widget.glWidget->geometry().left());
  EXPECT_EQ(widget.glWidget->sizeHint(), QSize(640, 480));
  EXPECT_EQ(widget.glWidget->minimumSizeHint(), QSize(640, 480));
}

}  // namespace
