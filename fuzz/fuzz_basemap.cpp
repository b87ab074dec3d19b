// Basemap reading and cutting: any bytes, as a GeoJSON file in GDAL's memory, give a layer or
// an error naming the file, drawn as they are, in a world projection centred anywhere, in Web
// Mercator (which cuts at a latitude) and in the orthographic (which clips to a hemisphere).
// The first byte picks the projection, the second its centre.
#include <cpl_vsi.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_gdal.h"
#include "geo/basemap.h"
#include "geo/projection.h"

using flowmap::fuzz::require;

namespace {

std::shared_ptr<const flowmap::geo::GeoProjection> projectionFor(std::uint8_t kind,
                                                                 std::uint8_t centre) {
  const double longitude = (centre - 128.0) * 1.41;
  std::string text;
  switch (kind % 4) {
    case 0:
      return nullptr;
    case 1:
      text = "equal-earth";
      break;
    case 2:
      text = "web-mercator";
      break;
    default:
      text = "+proj=ortho +lon_0=" + std::to_string(longitude) +
             " +lat_0=" + std::to_string((centre % 181) - 90.0);
      break;
  }
  std::string error;
  const auto choice = flowmap::geo::parseProjection(text, error);
  require(choice.has_value(), "the fuzzer's projections parse");
  auto made = flowmap::geo::makeProjection(*choice, longitude, error);
  require(made != nullptr, "the fuzzer's projections can be made");
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (!flowmap::fuzz::namesNoFile(text)) return 0;
  flowmap::fuzz::sealGdal();
  const auto projection = projectionFor(data[0], data[1]);

  const std::string path = "/vsimem/fuzz.geojson";
  VSIFCloseL(VSIFileFromMemBuffer(path.c_str(),
                                  reinterpret_cast<GByte*>(const_cast<char*>(text.data())),
                                  static_cast<vsi_l_offset>(text.size()), FALSE));
  std::string error;
  const auto layer = flowmap::geo::readBasemap(flowmap::geo::BasemapSource{path, {}, false},
                                               projection.get(), error);
  VSIUnlink(path.c_str());
  if (!layer) {
    require(error.rfind(path + ": ", 0) == 0 && error.size() > path.size() + 2,
            "a basemap that cannot be used gives a message naming its file");
    return 0;
  }
  require(!layer->empty(), "a basemap that is read has something to draw");

  // Every point is finite, in the plane's range; projected, within the projection's map.
  const auto check = [&](const std::vector<flowmap::Vec2>& points, std::size_t least) {
    require(points.size() >= least, "rings have three points, lines two");
    for (const flowmap::Vec2 p : points) {
      require(std::isfinite(p.x) && std::isfinite(p.y), "basemap points are finite");
      if (projection == nullptr) continue;
      const double x = static_cast<double>(p.x), y = static_cast<double>(p.y);
      if (projection->visibleCap()) {
        // The globe's disc: about 6378 km (the ellipsoid's limb a little more), in plane
        // units of 111.3 km.
        require(std::hypot(x, y) <= 57.9, "the orthographic stays on its disc");
      } else {
        require(std::fabs(x) <= 181.0 && std::fabs(y) <= 181.0,
                "a world projection stays within its map");
      }
    }
  };
  for (const auto& polygon : layer->land) {
    require(!polygon.empty(), "a polygon has a ring");
    for (const auto& ring : polygon) check(ring, 3);
  }
  for (const auto& line : layer->borders) check(line, 2);
  return 0;
}
