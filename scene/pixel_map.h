#pragma once

#include "scene/view_box.h"

namespace flowmap {

// Where data coordinates land in a picture of width x height pixels that shows a view box
// through the orthographic projection: origin at the top-left corner, y down, pixel (i, j)
// covering [i, i + 1) x [j, j + 1). Uses the box the projection is really made from, so
// degenerate boxes map as the back ends draw them.
class PixelMap {
 public:
  PixelMap(const ViewBox& box, int width, int height) : width_(width), height_(height) {
    const ViewBox shown = projectionBox(box);
    left_ = static_cast<double>(shown.left);
    right_ = static_cast<double>(shown.right);
    top_ = static_cast<double>(shown.top);
    bottom_ = static_cast<double>(shown.bottom);
  }

  double pictureX(double x) const { return (x - left_) / (right_ - left_) * width_; }
  double pictureY(double y) const { return (top_ - y) / (top_ - bottom_) * height_; }
  double dataX(double px) const { return left_ + px / width_ * (right_ - left_); }
  double dataY(double py) const { return top_ - py / height_ * (top_ - bottom_); }
  // Data units per pixel across and down.
  double unitsPerPixelX() const { return (right_ - left_) / width_; }
  double unitsPerPixelY() const { return (top_ - bottom_) / height_; }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  double left_ = 0.0, right_ = 0.0, top_ = 0.0, bottom_ = 0.0;
  int width_;
  int height_;
};

}  // namespace flowmap
