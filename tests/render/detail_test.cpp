// The view's level of detail against full detail, in a headless EGL context: at every zoom a
// compiled list serves (up to twice as close as it was compiled for), no pixel of ink moves
// by more than one. Edges are drawn unsmoothed and single-sampled here, so a pixel is inked
// exactly when the geometry covers its centre: the partial coverage of a stroke thinner than
// a pixel crosses any threshold at some pixel or other, which is no movement.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/random_map.h"
#include "render/offscreen.h"
#include "render/scene_renderer.h"
#include "scene/open_map.h"
#include "scene/scene_builder.h"
#include "scene/stroke_detail.h"
#include "scene/view_box.h"

namespace flowmap {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// One context and renderer for every picture of the test.
class Pictures {
 public:
  Pictures() {
    std::string error;
    context_ = OffscreenContext::create(kWidth, kHeight, error);
    EXPECT_TRUE(context_) << error;
    if (!context_) return;
    renderer_.initialize();
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_BLEND);
    glDisable(GL_MULTISAMPLE);
  }
  ~Pictures() {
    if (context_) renderer_.release();
  }

  Image render(const Scene& scene, const ViewBox& box, PixelScale detail) {
    if (!context_) return {};
    context_->setProjection(box);
    renderer_.compile(scene, true, detail);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    renderer_.replay();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return context_->readPixels();
  }

 private:
  std::unique_ptr<OffscreenContext> context_;
  SceneRenderer renderer_;
};

// A pixel covered by a stroke or a label.
std::vector<bool> ink(const Image& image) {
  std::vector<bool> mask(static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = image.rgba[4 * i + 1] < 128;
  return mask;
}

// Ink of a that has no ink of b within one pixel.
int strayPixels(const std::vector<bool>& a, const std::vector<bool>& b) {
  int stray = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!a[static_cast<std::size_t>(y) * kWidth + x]) continue;
      bool near = false;
      for (int ny = std::max(0, y - 1); !near && ny <= std::min(kHeight - 1, y + 1); ++ny) {
        for (int nx = std::max(0, x - 1); !near && nx <= std::min(kWidth - 1, x + 1); ++nx) {
          near = b[static_cast<std::size_t>(ny) * kWidth + nx];
        }
      }
      stray += near ? 0 : 1;
    }
  }
  return stray;
}

std::string randomMap(int destinations) {
  return bench::randomMap(destinations, 11, true);
}

TEST(DetailTest, NoInkMovesByMoreThanOnePixelAtAnyZoomAListServes) {
  struct Map {
    const char* name;
    OpenedMap opened;
  };
  Pictures pictures;
  std::vector<Map> maps;
  for (const char* file : {"us_states_from_CA.flm", "us_flights_from_ATL.flm",
                           "world_refugees_from_SOM_2009.flm", "edge_routing.flm"}) {
    maps.push_back({file, openMap(std::string(FLOWMAP_EXAMPLES_DIR) + "/" + file, {})});
  }
  maps.push_back({"random 3000", openMapFromText(randomMap(3000), "random.flm", {})});

  for (const Map& map : maps) {
    ASSERT_TRUE(map.opened.map) << map.name;
    ViewState view;
    view.viewWidth = kWidth;
    view.viewHeight = kHeight;
    const DataSet& data = map.opened.map->data;
    // The list is compiled for a view; it is shown there and up to twice as close.
    for (const float zoom : {1.0f, 0.3f, 0.05f}) {
      view.zoom = zoom;
      const ViewBox compiled = centreOnExtents(view, data.minCorner(), data.maxCorner());
      const PixelScale scale =
          pixelScale(compiled.left, compiled.right, compiled.bottom, compiled.top, kWidth, kHeight);
      const PixelScale detail{2.0f * scale.x, 2.0f * scale.y};
      // Every stroke at least two pixels wide: where a stroke is thinner than a pixel, which
      // pixel centres it happens to cover says nothing of where it is.
      SceneOptions options;
      options.minSplineWidth = 2.0f / std::min(scale.x, scale.y);
      options.maxSplineWidth = 8.0f * options.minSplineWidth;
      const Scene scene = buildScene(map.opened.map->root, options);
      for (const float closer : {1.0f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << map.name << ", zoom " << zoom << ", " << closer << "x");
        ViewState shownView = view;
        shownView.zoom = zoom / closer;
        const ViewBox box = centreOnExtents(shownView, data.minCorner(), data.maxCorner());
        const auto full = ink(pictures.render(scene, box, PixelScale{}));
        const auto reduced = ink(pictures.render(scene, box, detail));
        EXPECT_EQ(strayPixels(reduced, full), 0);
        EXPECT_EQ(strayPixels(full, reduced), 0);
      }
    }
  }
}

}  // namespace
}  // namespace flowmap
