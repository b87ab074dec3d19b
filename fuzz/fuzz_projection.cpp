// Projection strings: any text gives a projection or an error; a projection takes a few
// places to its plane and back, and cuts a small basemap, without crashing, hanging or giving
// a value that is not finite where it says it succeeded.
#include <cpl_vsi.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_gdal.h"
#include "geo/basemap.h"
#include "geo/projection.h"

using flowmap::fuzz::require;

namespace {

// A box across the date line, a band round the globe and a line over the pole.
constexpr std::string_view kBasemap =
    R"({"type":"FeatureCollection","features":[)"
    R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":)"
    R"([[[170,-10],[-170,-10],[-170,10],[170,10],[170,-10]]]}},)"
    R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":)"
    R"([[[-180,50],[180,50],[180,60],[-180,60],[-180,50]]]}},)"
    R"({"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":)"
    R"([[0,60],[0,89],[180,80],[100,-80]]}}]})";

bool finite(const std::vector<double>& values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A definition that names a file is read from it: none may be named here.
  std::error_code ignored;
  if (!flowmap::fuzz::namesNoFile(text) || std::filesystem::exists(text, ignored)) return 0;
  flowmap::fuzz::sealGdal();

  std::string error;
  const auto choice = flowmap::geo::parseProjection(text, error);
  if (!choice) {
    require(!error.empty() && error.size() < 1000, "a refused projection says why, briefly");
    return 0;
  }
  const auto projection = flowmap::geo::makeProjection(*choice, 45.34, error);
  if (!projection) {
    require(!error.empty() && error.size() < 1000, "a projection that cannot be made says why");
    return 0;
  }
  require(
      std::isfinite(projection->centralMeridian()) && std::isfinite(projection->latitudeLimit()),
      "the plane's centre and limit are numbers");
  if (const auto cap = projection->visibleCap()) {
    require(
        std::isfinite(cap->longitude) && std::isfinite(cap->latitude) && std::isfinite(cap->radius),
        "the visible cap is a place and a radius");
  }

  // Places one at a time: forward fails with a reason, or gives finite values that inverse
  // takes back to finite values (or fails).
  const double places[][2] = {{45.34, 2.04}, {0, 0}, {-179.9, -89.9}, {179.9, 85}, {-100, 40}};
  for (const auto& place : places) {
    std::vector<double> x{place[0]}, y{place[1]};
    if (const auto failure = projection->forward(x, y)) {
      require(failure->index == 0 && !failure->message.empty(), "a failed place says why");
      continue;
    }
    require(finite(x) && finite(y), "a projected place is finite");
    if (projection->inverse(x, y)) require(finite(x) && finite(y), "inverse gives numbers");
  }
  require(!projection->definition().empty(), "the plane has a definition");

  const std::string path = "/vsimem/fuzz_projection.geojson";
  VSIFCloseL(VSIFileFromMemBuffer(path.c_str(),
                                  reinterpret_cast<GByte*>(const_cast<char*>(kBasemap.data())),
                                  static_cast<vsi_l_offset>(kBasemap.size()), FALSE));
  const auto layer = flowmap::geo::readBasemap(flowmap::geo::BasemapSource{path, {}, false},
                                               projection.get(), error);
  VSIUnlink(path.c_str());
  if (!layer) {
    require(error.rfind(path + ": ", 0) == 0, "a basemap it cannot draw is named");
    return 0;
  }
  for (const auto& polygon : layer->land) {
    for (const auto& ring : polygon) {
      for (const flowmap::Vec2 p : ring) {
        require(std::isfinite(p.x) && std::isfinite(p.y), "projected land is finite");
      }
    }
  }
  return 0;
}
