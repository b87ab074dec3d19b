#pragma once

#include "scene/view_box.h"

namespace flowmap {

// The last full frame kept as a texture with the view box it shows, so that while the view
// is dragged or zoomed each frame is one textured quad instead of the whole scene. Every
// call needs the GL context current; the texture belongs to that context.
class FrameCache {
 public:
  FrameCache() = default;
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // Copies the current framebuffer (width x height pixels from the lower left) into the
  // texture, as the picture of box.
  void capture(int width, int height, const ViewBox& box);
  // Clears to white and draws the kept picture where its box lies in the projection that is
  // loaded; what it does not cover stays white. The projection's box is current.
  void draw(const ViewBox& current) const;

  bool valid() const { return valid_; }
  // The scene or the size changed: the picture no longer stands for the view.
  void invalidate() { valid_ = false; }
  // Deletes the texture; the context is about to go.
  void release();

 private:
  unsigned int texture_ = 0;
  int width_ = 0;
  int height_ = 0;
  ViewBox box_;
  bool valid_ = false;
};

}  // namespace flowmap
