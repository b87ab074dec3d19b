// Reader, the spiral layout, the scene walk and the JSON and SVG writers; then the same map
// with its coordinates and widths scaled down by a power of ten, as a city in degrees is.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "fuzz/fuzz_map_checks.h"

using flowmap::fuzz::require;

namespace {

// Scales the plane by one factor: the map as it would be in smaller units.
class Scaled : public flowmap::PlaneProjection {
 public:
  explicit Scaled(double factor) : factor_(factor) {}
  std::optional<flowmap::ProjectionFailure> forward(std::span<double> x,
                                                    std::span<double> y) const override {
    for (double& v : x) v *= factor_;
    for (double& v : y) v *= factor_;
    return std::nullopt;
  }
  bool inverse(std::span<double> x, std::span<double> y) const override {
    for (double& v : x) v /= factor_;
    for (double& v : y) v /= factor_;
    return true;
  }
  std::string definition() const override { return "+proj=affine"; }

 private:
  double factor_;
};

flowmap::fuzz::TreeWalk checkSpiral(const flowmap::OpenedMap& opened,
                                    const flowmap::SceneOptions& options, std::string& json) {
  require(opened.map->root == opened.map->data.source(), "the tree hangs from the source");
  const flowmap::fuzz::TreeWalk walk = flowmap::fuzz::checkLaidOutMap(opened, options, json);
  require(!walk.nodeSeenTwice, "no node is reached twice");
  require(walk.destinations == opened.map->data.destinations().size(),
          "every destination is in the tree");
  return walk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  flowmap::SceneOptions options;
  options.showBoundingBoxes = true;
  const flowmap::OpenOptions open(options, {}, {flowmap::LayoutKind::Spiral, 25.0f});
  const flowmap::OpenedMap opened = flowmap::openMapFromText(text, "fuzz.flm", open);
  if (opened.error) {
    require(!opened.map && opened.scene.order.empty(), "a refused map leaves nothing to draw");
    return 0;
  }
  std::string json;
  checkSpiral(opened, options, json);
  require(json.rfind("{\"layout\":\"spiral\"", 0) == 0, "the JSON names its layout");

  // Down by 10 to 10^6, chosen by the input so that every scale is tried.
  const double factor = std::pow(10.0, -static_cast<double>(1 + size % 6));
  flowmap::SceneOptions scaledOptions = options;
  scaledOptions.minSplineWidth =
      static_cast<float>(static_cast<double>(options.minSplineWidth) * factor);
  scaledOptions.maxSplineWidth =
      static_cast<float>(static_cast<double>(options.maxSplineWidth) * factor);
  const flowmap::OpenOptions scaledOpen(
      scaledOptions,
      [factor](flowmap::Vec2, std::string&) { return std::make_shared<const Scaled>(factor); },
      {flowmap::LayoutKind::Spiral, 25.0f});
  const flowmap::OpenedMap scaled = flowmap::openMapFromText(text, "fuzz.flm", scaledOpen);
  // Coordinates scaled below the float range may fail to project or draw; that is refused
  // cleanly, never half done.
  if (scaled.error) {
    require(!scaled.map && scaled.scene.order.empty(), "a refused map leaves nothing to draw");
    return 0;
  }
  std::string scaledJson;
  checkSpiral(scaled, scaledOptions, scaledJson);
  return 0;
}
