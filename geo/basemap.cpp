#include "geo/basemap.h"

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "geo/gdal_support.h"
#include "geo/projection.h"

namespace flowmap::geo {

namespace {

struct Point {
  double x, y;
};
using Path = std::vector<Point>;
// Rings are kept without their closing point; the first is the outer ring.
struct PolygonPaths {
  std::vector<Path> rings;
};

struct Collected {
  std::vector<PolygonPaths> polygons;
  std::vector<Path> lines;
};

Path pathOf(const OGRSimpleCurve& curve, bool ring) {
  Path path;
  const int n = curve.getNumPoints();
  path.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) path.push_back({curve.getX(i), curve.getY(i)});
  if (ring && path.size() > 1 && path.front().x == path.back().x &&
      path.front().y == path.back().y) {
    path.pop_back();
  }
  return path;
}

// Polygons and lines of any geometry; collections are walked with a stack, since files can
// nest them; points are left out.
void collect(const OGRGeometry& geometry, Collected& out) {
  std::vector<std::unique_ptr<OGRGeometry>> linearised;
  std::vector<const OGRGeometry*> stack{&geometry};
  while (!stack.empty()) {
    const OGRGeometry* g = stack.back();
    stack.pop_back();
    if (g->hasCurveGeometry()) {
      linearised.emplace_back(g->getLinearGeometry());
      if (!linearised.back()) continue;
      g = linearised.back().get();
    }
    switch (wkbFlatten(g->getGeometryType())) {
      case wkbPolygon: {
        PolygonPaths polygon;
        for (const OGRLinearRing* ring : *g->toPolygon()) {
          Path path = pathOf(*ring, true);
          if (path.size() >= 3) polygon.rings.push_back(std::move(path));
        }
        if (!polygon.rings.empty()) out.polygons.push_back(std::move(polygon));
        break;
      }
      case wkbLineString: {
        Path path = pathOf(*g->toLineString(), false);
        if (path.size() >= 2) out.lines.push_back(std::move(path));
        break;
      }
      case wkbMultiPolygon:
      case wkbMultiLineString:
      case wkbGeometryCollection:
        for (const OGRGeometry* part : *g->toGeometryCollection()) stack.push_back(part);
        break;
      default:
        break;
    }
  }
}

template <typename F>
void forEachPath(Collected& c, F f) {
  for (PolygonPaths& polygon : c.polygons) {
    for (Path& ring : polygon.rings) f(ring);
  }
  for (Path& line : c.lines) f(line);
}

bool withinLonLat(Collected& c) {
  bool inside = true;
  forEachPath(c, [&](Path& path) {
    for (const Point& p : path)
      inside = inside && std::fabs(p.x) <= 180.0 && std::fabs(p.y) <= 90.0;
  });
  return inside;
}

// Takes every point through transform(x, y, success); a path with a point that fails is
// dropped, and a polygon whose outer ring is dropped goes with it.
template <typename Transform>
void transformPaths(Collected& c, const Transform& transform) {
  std::vector<double> x, y;
  forEachPath(c, [&](Path& path) {
    for (const Point& p : path) {
      x.push_back(p.x);
      y.push_back(p.y);
    }
  });
  std::vector<int> success(x.size(), 0);
  transform(x, y, success);
  std::size_t at = 0;
  forEachPath(c, [&](Path& path) {
    bool ok = true;
    for (Point& p : path) {
      ok = ok && success[at] != 0 && std::isfinite(x[at]) && std::isfinite(y[at]);
      p = {x[at], y[at]};
      ++at;
    }
    if (!ok) path.clear();
  });
  std::erase_if(c.lines, [](const Path& p) { return p.empty(); });
  std::erase_if(c.polygons, [](const PolygonPaths& p) { return p.rings.front().empty(); });
  for (PolygonPaths& polygon : c.polygons) {
    std::erase_if(polygon.rings, [](const Path& p) { return p.empty(); });
  }
}

constexpr double kEdge = 1e-9;
// Natural Earth closes Antarctica along -89.999, a thousandth short of the pole.
constexpr double kPoleLatitude = 89.99;

// The outlines of the polygons as border lines, without the edges where the data itself is
// cut (along the ±180 meridian or along a pole): those are no borders.
std::vector<Path> outlines(const std::vector<PolygonPaths>& polygons, bool lonLat) {
  const auto cutEdge = [&](const Point& a, const Point& b) {
    if (!lonLat) return false;
    const bool meridian =
        std::fabs(std::fabs(a.x) - 180.0) < kEdge && std::fabs(std::fabs(b.x) - 180.0) < kEdge;
    const bool pole = std::fabs(a.y) >= kPoleLatitude && std::fabs(b.y) >= kPoleLatitude;
    return meridian || pole;
  };
  std::vector<Path> lines;
  for (const PolygonPaths& polygon : polygons) {
    for (const Path& ring : polygon.rings) {
      // Start at a cut edge when there is one, so no line runs across it.
      std::size_t start = 0;
      for (std::size_t i = 0; i < ring.size(); ++i) {
        if (cutEdge(ring[i], ring[(i + 1) % ring.size()])) {
          start = (i + 1) % ring.size();
          break;
        }
      }
      Path current{ring[start]};
      for (std::size_t k = 1; k <= ring.size(); ++k) {
        const Point& a = ring[(start + k - 1) % ring.size()];
        const Point& b = ring[(start + k) % ring.size()];
        if (cutEdge(a, b)) {
          if (current.size() >= 2) lines.push_back(std::move(current));
          current = Path{b};
        } else {
          current.push_back(b);
        }
      }
      if (current.size() >= 2) lines.push_back(std::move(current));
    }
  }
  return lines;
}

// Makes a path continuous in longitude: no step of more than 180 degrees. A ring that then
// does not close around (it goes round a pole) keeps its longitudes as they were.
void unwrap(Path& path, bool ring) {
  if (path.size() < 2) return;
  Path unwrapped = path;
  for (std::size_t i = 1; i < unwrapped.size(); ++i) {
    double x = unwrapped[i].x;
    const double previous = unwrapped[i - 1].x;
    while (x - previous > 180.0) x -= 360.0;
    while (x - previous < -180.0) x += 360.0;
    unwrapped[i].x = x;
  }
  if (ring && std::fabs(unwrapped.back().x - unwrapped.front().x) > 180.0) return;
  path = std::move(unwrapped);
}

struct Envelope {
  static constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double minX = kInfinity, maxX = -kInfinity, minY = kInfinity, maxY = -kInfinity;
  void add(const Path& path) {
    for (const Point& p : path) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
};

void shift(Path& path, double dx) {
  for (Point& p : path) p.x += dx;
}

OGRLinearRing ogrRing(const Path& path) {
  OGRLinearRing ring;
  ring.setNumPoints(static_cast<int>(path.size() + 1), FALSE);
  for (std::size_t i = 0; i <= path.size(); ++i) {
    const Point& p = path[i % path.size()];
    ring.setPoint(static_cast<int>(i), p.x, p.y);
  }
  return ring;
}

// Cuts longitude/latitude geometry into the strip from centre - 180 to centre + 180 (and
// between ±latitudeLimit), moving the pieces that lie a turn away by whole turns, so that no
// edge runs across the projection's map. OGR (through GEOS) does the cutting.
class Cutter {
 public:
  Cutter(double centre, double latitudeLimit) : centre_(centre), limit_(latitudeLimit) {}

  void cutPolygon(PolygonPaths polygon, std::vector<PolygonPaths>& out) const {
    unwrap(polygon.rings.front(), true);
    Envelope envelope;
    envelope.add(polygon.rings.front());
    // Holes follow their outer ring by whole turns.
    for (std::size_t i = 1; i < polygon.rings.size(); ++i) {
      Path& hole = polygon.rings[i];
      unwrap(hole, true);
      const double middle = (envelope.minX + envelope.maxX) / 2.0;
      shift(hole, 360.0 * std::round((middle - hole.front().x) / 360.0));
    }
    const auto [low, high] = turns(envelope);
    if (low == high && envelope.minY >= -limit_ && envelope.maxY <= limit_) {
      for (Path& ring : polygon.rings) shift(ring, -360.0 * low);
      out.push_back(std::move(polygon));
      return;
    }
    OGRPolygon ogr;
    for (const Path& ring : polygon.rings) {
      OGRLinearRing r = ogrRing(ring);
      ogr.addRing(&r);
    }
    for (int k = low; k <= high; ++k) {
      std::unique_ptr<OGRGeometry> piece = intersect(ogr, k);
      if (!piece) continue;
      Collected parts;
      collect(*piece, parts);
      for (PolygonPaths& part : parts.polygons) {
        for (Path& ring : part.rings) shift(ring, -360.0 * k);
        out.push_back(std::move(part));
      }
    }
  }

  void cutLine(Path line, std::vector<Path>& out) const {
    unwrap(line, false);
    Envelope envelope;
    envelope.add(line);
    const auto [low, high] = turns(envelope);
    if (low == high && envelope.minY >= -limit_ && envelope.maxY <= limit_) {
      shift(line, -360.0 * low);
      out.push_back(std::move(line));
      return;
    }
    OGRLineString ogr;
    ogr.setNumPoints(static_cast<int>(line.size()), FALSE);
    for (std::size_t i = 0; i < line.size(); ++i) {
      ogr.setPoint(static_cast<int>(i), line[i].x, line[i].y);
    }
    for (int k = low; k <= high; ++k) {
      std::unique_ptr<OGRGeometry> piece = intersect(ogr, k);
      if (!piece) continue;
      Collected parts;
      collect(*piece, parts);
      for (Path& part : parts.lines) {
        shift(part, -360.0 * k);
        out.push_back(std::move(part));
      }
    }
  }

  // Points on the strip's edges moved a hair inside, so the projection, which wraps
  // longitudes, puts each on its own side of the map.
  void keepInside(Path& path) const {
    const double lowest = centre_ - 180.0 + 1e-7;
    const double highest = centre_ + 180.0 - 1e-7;
    for (Point& p : path) p.x = std::clamp(p.x, lowest, highest);
  }

 private:
  // The whole turns k whose strips, centre - 180 + 360 k to centre + 180 + 360 k, the
  // envelope reaches into (touching an edge is not reaching in).
  std::pair<int, int> turns(const Envelope& e) const {
    const int low = static_cast<int>(std::floor((e.minX - centre_ - 180.0) / 360.0 + kEdge)) + 1;
    const int high = static_cast<int>(std::ceil((e.maxX - centre_ + 180.0) / 360.0 - kEdge)) - 1;
    // A line along a strip's edge belongs to the strip on its west.
    return {std::min(low, high), high};
  }

  std::unique_ptr<OGRGeometry> intersect(const OGRGeometry& geometry, int k) const {
    const double west = centre_ - 180.0 + 360.0 * k;
    const double east = centre_ + 180.0 + 360.0 * k;
    OGRLinearRing box;
    box.addPoint(west, -limit_);
    box.addPoint(east, -limit_);
    box.addPoint(east, limit_);
    box.addPoint(west, limit_);
    box.addPoint(west, -limit_);
    OGRPolygon strip;
    strip.addRing(&box);
    GdalErrorCapture quiet;
    std::unique_ptr<OGRGeometry> result(geometry.Intersection(&strip));
    if (!result) {
      // Real-world rings can touch themselves, which GEOS refuses; repaired, they cut.
      std::unique_ptr<OGRGeometry> valid(geometry.MakeValid());
      if (valid) result.reset(valid->Intersection(&strip));
    }
    if (result && result->IsEmpty()) result.reset();
    return result;
  }

  double centre_;
  double limit_;
};

std::vector<Vec2> toPlane(const Path& path) {
  std::vector<Vec2> out;
  out.reserve(path.size());
  for (const Point& p : path) {
    const Vec2 v{static_cast<float>(p.x), static_cast<float>(p.y)};
    if (std::isfinite(v.x) && std::isfinite(v.y)) out.push_back(v);
  }
  return out;
}

BasemapLayer toLayer(const Collected& c) {
  BasemapLayer layer;
  for (const PolygonPaths& polygon : c.polygons) {
    BasemapLayer::Polygon out;
    for (const Path& ring : polygon.rings) {
      std::vector<Vec2> points = toPlane(ring);
      if (points.size() >= 3) out.push_back(std::move(points));
    }
    if (!out.empty()) layer.land.push_back(std::move(out));
  }
  for (const Path& line : c.lines) {
    std::vector<Vec2> points = toPlane(line);
    if (points.size() >= 2) layer.borders.push_back(std::move(points));
  }
  return layer;
}

// One layer's geometry, with its borders, in longitude/latitude where it can be; lonLat
// tells whether it is.
std::optional<std::string> readLayer(OGRLayer& layer, bool knownLonLat, Collected& out,
                                     bool& lonLat) {
  Collected c;
  layer.ResetReading();
  for (const auto& feature : layer) {
    if (const OGRGeometry* geometry = feature->GetGeometryRef()) collect(*geometry, c);
  }
  const OGRSpatialReference* srs = layer.GetSpatialRef();
  if (srs != nullptr) {
    GdalErrorCapture quiet;
    const std::unique_ptr<OGRCoordinateTransformation> ct = transformToLonLat(*srs);
    if (!ct) {
      return "cannot take layer '" + std::string(layer.GetName()) +
             "' to longitude and latitude: " + quiet.lastError();
    }
    transformPaths(c,
                   [&](std::vector<double>& x, std::vector<double>& y, std::vector<int>& success) {
                     transformPoints(*ct, x, y, success.data());
                   });
    lonLat = true;
  } else {
    lonLat = knownLonLat || withinLonLat(c);
  }
  std::vector<Path> borders = outlines(c.polygons, lonLat);
  for (Path& line : c.lines) borders.push_back(std::move(line));
  c.lines = std::move(borders);
  for (PolygonPaths& p : c.polygons) out.polygons.push_back(std::move(p));
  for (Path& l : c.lines) out.lines.push_back(std::move(l));
  return std::nullopt;
}

}  // namespace

std::string bundledBasemapDirectory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  for (const char* relative :
       {FLOWMAP_BASEMAP_RELATIVE_DIR, FLOWMAP_BASEMAP_RELATIVE_DIR_LIBEXEC}) {
    const std::filesystem::path directory = (program.parent_path() / relative).lexically_normal();
    if (std::filesystem::is_directory(directory, error)) return directory.string();
  }
  return {};
}

std::optional<BasemapSource> resolveBasemap(std::string_view nameOrPath, std::string& error,
                                            const std::string& directory) {
  struct Bundled {
    const char* name;
    const char* file;
    const char* layer;
  };
  static constexpr Bundled kBundled[] = {
      {"world", "countries-50m.json", "countries"},
      {"world-110m", "countries-110m.json", "countries"},
      {"us-states", "states-10m.json", "states"},
  };
  for (const Bundled& bundled : kBundled) {
    if (nameOrPath != bundled.name) continue;
    const std::filesystem::path path = std::filesystem::path(directory) / bundled.file;
    std::error_code ignored;
    if (directory.empty() || !std::filesystem::is_regular_file(path, ignored)) {
      error = "the bundled basemap '" + std::string(bundled.name) + "' is not installed (" +
              (directory.empty() ? std::string("no basemap folder beside the program")
                                 : path.string() + " is missing") +
              ")";
      return std::nullopt;
    }
    return BasemapSource{path.string(), bundled.layer, true};
  }
  return BasemapSource{std::string(nameOrPath), {}, false};
}

std::optional<BasemapLayer> readBasemap(const BasemapSource& source,
                                        const PlaneProjection* projection, std::string& error) {
  ensureGdalRegistered();
  const GeoProjection* geo = dynamic_cast<const GeoProjection*>(projection);
  if (projection != nullptr && geo == nullptr) {
    error = source.path + ": this projection cannot take a basemap";
    return std::nullopt;
  }
  DatasetPtr dataset;
  {
    GdalErrorCapture quiet;
    dataset.reset(GDALDataset::Open(source.path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset) {
      const std::string why = quiet.lastError();
      error = source.path + ": cannot be read as a basemap (" +
              (why.empty() ? std::string("not a vector file that OGR reads") : why) + ")";
      return std::nullopt;
    }
  }
  std::vector<OGRLayer*> layers;
  if (!source.layer.empty()) {
    OGRLayer* layer = dataset->GetLayerByName(source.layer.c_str());
    if (layer == nullptr) {
      error = source.path + ": has no layer '" + source.layer + "'";
      return std::nullopt;
    }
    layers.push_back(layer);
  } else {
    for (OGRLayer* layer : dataset->GetLayers()) layers.push_back(layer);
  }

  Collected lonLat, plane;
  for (OGRLayer* layer : layers) {
    Collected c;
    bool isLonLat = false;
    if (auto problem = readLayer(*layer, source.lonLat, c, isLonLat)) {
      error = source.path + ": " + *problem;
      return std::nullopt;
    }
    if (!isLonLat && geo != nullptr && !(c.polygons.empty() && c.lines.empty())) {
      error = source.path + ": layer '" + layer->GetName() +
              "' has no coordinate system and its coordinates are not longitude and latitude, "
              "so it cannot be projected";
      return std::nullopt;
    }
    Collected& into = isLonLat ? lonLat : plane;
    for (PolygonPaths& p : c.polygons) into.polygons.push_back(std::move(p));
    for (Path& l : c.lines) into.lines.push_back(std::move(l));
  }

  // Longitude/latitude is cut where the map ends (at ±180 when it is drawn as it is), then
  // projected.
  const Cutter cutter(geo ? geo->centralMeridian() : 0.0, geo ? geo->latitudeLimit() : 90.0);
  Collected cut;
  for (PolygonPaths& polygon : lonLat.polygons) cutter.cutPolygon(std::move(polygon), cut.polygons);
  for (Path& line : lonLat.lines) cutter.cutLine(std::move(line), cut.lines);
  if (geo != nullptr) {
    forEachPath(cut, [&](Path& path) { cutter.keepInside(path); });
    transformPaths(cut, [&](std::vector<double>& x, std::vector<double>& y,
                            std::vector<int>& success) { geo->projectGeometry(x, y, success); });
  }
  for (PolygonPaths& p : plane.polygons) cut.polygons.push_back(std::move(p));
  for (Path& l : plane.lines) cut.lines.push_back(std::move(l));

  BasemapLayer layer = toLayer(cut);
  if (layer.empty()) {
    error = source.path + ": holds no polygon or line that can be drawn" +
            (geo ? " in this projection" : "");
    return std::nullopt;
  }
  return layer;
}

}  // namespace flowmap::geo
