/*
 * Keeps the last full frame as an RGBA texture tagged with the view box it showed, so it can be
 * redrawn as one quad. capture copies the framebuffer into the texture and reallocates storage
 * only when the size changes; draw clears to white and maps the texture onto the kept box in the
 * loaded projection; release deletes the texture. valid_ gates draw: after a capture of zero size,
 * invalidate or release, draw shows only the white clear.
 */
#include "render/frame_cache.h"

#include <GL/gl.h>

#include <cmath>

namespace flowmap {

void FrameCache::capture(int width, int height, const ViewBox& box) {
  // A zero or negative size keeps no picture, so draw leaves plain white.
  if (width <= 0 || height <= 0) {
    valid_ = false;
    return;
  }
  // Saves the texture binding so the caller's bound texture comes back afterwards.
  glPushAttrib(GL_TEXTURE_BIT);
  if (texture_ == 0) glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Storage is reallocated only on a size change; a capture at the same size overwrites it in
  // place.
  if (width != width_ || height != height_) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    width_ = width;
    height_ = height;
  }
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
  glPopAttrib();
  box_ = box;
  valid_ = true;
}

void FrameCache::draw(const ViewBox& current) const {
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!valid_) return;
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
  // The pixels as they were: no blending, no smoothed edges around the quad.
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_SMOOTH);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // A pan moves whole pixels: each lands on one texel. A zoom resamples.
  const bool sameScale = std::fabs((current.right - current.left) - (box_.right - box_.left)) <=
                             1e-6f * std::fabs(box_.right - box_.left) &&
                         std::fabs((current.top - current.bottom) - (box_.top - box_.bottom)) <=
                             1e-6f * std::fabs(box_.top - box_.bottom);
  // Widths and heights equal to within a millionth of the kept box's count as a pan. For example,
  // a kept width of 100 and a current width of 100.00005 picks GL_NEAREST.
  const GLint filter = sameScale ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // Clamping stops linear filtering at the quad's edges from sampling the opposite side of the
  // texture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // The kept picture covers its own box, in data coordinates, in whatever projection is on.
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(box_.left, box_.bottom);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(box_.right, box_.bottom);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(box_.right, box_.top);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(box_.left, box_.top);
  glEnd();
  glPopAttrib();
}

void FrameCache::release() {
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  texture_ = 0;
  // Zeroed sizes make the next capture allocate fresh storage for the new texture.
  width_ = height_ = 0;
  valid_ = false;
}

}  // namespace flowmap
