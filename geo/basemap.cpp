#include "geo/basemap.h"

#include <cpl_vsi.h>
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

#include "data/data_set.h"
#include "geo/basemap_cut.h"
#include "geo/gdal_support.h"
#include "geo/projection.h"

namespace flowmap::geo {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

struct Collected {
  std::vector<GeoPolygon> polygons;
  std::vector<GeoPath> lines;
  bool points = false;  // the geometry held points, which a basemap leaves out
};

GeoPath pathOf(const OGRSimpleCurve& curve, bool ring) {
  GeoPath path;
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
        GeoPolygon polygon;
        for (const OGRLinearRing* ring : *g->toPolygon()) {
          GeoPath path = pathOf(*ring, true);
          if (path.size() >= 3) polygon.rings.push_back(std::move(path));
        }
        if (!polygon.rings.empty()) out.polygons.push_back(std::move(polygon));
        break;
      }
      case wkbLineString: {
        GeoPath path = pathOf(*g->toLineString(), false);
        if (path.size() >= 2) out.lines.push_back(std::move(path));
        break;
      }
      case wkbMultiPolygon:
      case wkbMultiLineString:
      case wkbGeometryCollection:
        for (const OGRGeometry* part : *g->toGeometryCollection()) stack.push_back(part);
        break;
      case wkbPoint:
      case wkbMultiPoint:
        out.points = true;
        break;
      default:
        break;
    }
  }
}

template <typename F>
void forEachPath(Collected& c, F f) {
  for (GeoPolygon& polygon : c.polygons) {
    for (GeoPath& ring : polygon.rings) f(ring);
  }
  for (GeoPath& line : c.lines) f(line);
}

void append(Collected& from, Collected& into) {
  for (GeoPolygon& p : from.polygons) into.polygons.push_back(std::move(p));
  for (GeoPath& l : from.lines) into.lines.push_back(std::move(l));
  into.points = into.points || from.points;
}

// Longitudes may run a turn beyond ±180 (data that crosses the antimeridian is often written
// so, or from 0 to 360); anything further is no longitude.
constexpr double kLongitudeLimit = 540.0;
// Reprojection can put a pole a rounding error beyond 90 degrees.
constexpr double kLatitudeSlack = 1e-9;

std::string pointText(double x, double y) {
  return "(" + numberText(x) + ", " + numberText(y) + ")";
}

// Why a point of a basemap in longitude/latitude cannot be used, or nothing; a latitude a
// rounding error beyond a pole is put on it.
std::optional<std::string> checkLonLat(GeoPoint& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
    return "the point " + pointText(p.x, p.y) + " is not a finite position";
  }
  if (std::fabs(p.x) > kLongitudeLimit) {
    return "longitude " + numberText(p.x) +
           " is beyond 540 degrees (-180 to 180 and one turn either way)";
  }
  if (std::fabs(p.y) > 90.0 + kLatitudeSlack) {
    return "latitude " + numberText(p.y) + " is beyond the poles (-90 to 90)";
  }
  p.y = std::clamp(p.y, -90.0, 90.0);
  return std::nullopt;
}

// The same for a basemap in the map's own units: the bound the reader puts on a place.
std::optional<std::string> checkPlane(const GeoPoint& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
    return "the point " + pointText(p.x, p.y) + " is not a finite position";
  }
  if (std::fabs(p.x) > static_cast<double>(maxCoordinate) ||
      std::fabs(p.y) > static_cast<double>(maxCoordinate)) {
    return "the point " + pointText(p.x, p.y) +
           " is beyond 1e18 in magnitude, where the map's plane ends";
  }
  return std::nullopt;
}

template <typename Check>
std::optional<std::string> checkPoints(Collected& c, const Check& check) {
  std::optional<std::string> problem;
  forEachPath(c, [&](GeoPath& path) {
    for (GeoPoint& p : path) {
      if (problem) return;
      problem = check(p);
    }
  });
  return problem;
}

bool withinLonLat(Collected& c) {
  bool inside = true;
  forEachPath(c, [&](GeoPath& path) {
    for (const GeoPoint& p : path)
      inside = inside && std::fabs(p.x) <= 180.0 && std::fabs(p.y) <= 90.0;
  });
  return inside;
}

// Takes every point of a feature through ct; the first point that has no longitude and
// latitude is the message.
std::optional<std::string> toLonLat(OGRCoordinateTransformation& ct, Collected& c) {
  std::vector<double> x, y;
  forEachPath(c, [&](GeoPath& path) {
    for (const GeoPoint& p : path) {
      x.push_back(p.x);
      y.push_back(p.y);
    }
  });
  const std::vector<double> givenX = x, givenY = y;
  std::vector<int> success(x.size(), 0);
  GdalErrorCapture quiet;
  transformPoints(ct, x, y, success.data());
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!success[i] || !std::isfinite(x[i]) || !std::isfinite(y[i])) {
      const std::string why = quiet.lastError();
      return "the point " + pointText(givenX[i], givenY[i]) +
             " has no longitude and latitude in the layer's coordinate system" +
             (why.empty() ? "" : " (" + why + ")");
    }
  }
  std::size_t at = 0;
  forEachPath(c, [&](GeoPath& path) {
    for (GeoPoint& p : path) p = {x[at], y[at]}, ++at;
  });
  return std::nullopt;
}

// Projects every point; a line is broken where its points cannot be projected, and a ring
// loses those points (a projection that has no place for them cannot show them), so what can
// be shown stays.
template <typename Project>
void projectPaths(Collected& c, const Project& project) {
  std::size_t count = 0;
  forEachPath(c, [&](GeoPath& path) { count += path.size(); });
  std::vector<double> x, y;
  x.reserve(count);
  y.reserve(count);
  forEachPath(c, [&](GeoPath& path) {
    for (const GeoPoint& p : path) {
      x.push_back(p.x);
      y.push_back(p.y);
    }
  });
  std::vector<int> success(x.size(), 0);
  project(x, y, success);
  std::size_t at = 0;
  const auto next = [&](GeoPoint& p) {
    const bool ok = success[at] != 0 && std::isfinite(x[at]) && std::isfinite(y[at]);
    p = {x[at], y[at]};
    ++at;
    return ok;
  };
  for (GeoPolygon& polygon : c.polygons) {
    for (GeoPath& ring : polygon.rings) {
      std::size_t kept = 0;
      for (GeoPoint& p : ring) {
        if (next(p)) ring[kept++] = p;
      }
      ring.resize(kept < 3 ? 0 : kept);
    }
  }
  std::vector<GeoPath> lines;
  for (GeoPath& line : c.lines) {
    GeoPath run;
    for (GeoPoint& p : line) {
      if (next(p)) {
        run.push_back(p);
      } else {
        if (run.size() >= 2) lines.push_back(std::move(run));
        run.clear();
      }
    }
    if (run.size() >= 2) lines.push_back(std::move(run));
  }
  c.lines = std::move(lines);
  for (GeoPolygon& polygon : c.polygons) {
    std::erase_if(polygon.rings, [](const GeoPath& p) { return p.empty(); });
  }
  std::erase_if(c.polygons, [](const GeoPolygon& p) { return p.rings.empty(); });
}

constexpr double kEdge = 1e-9;
// Natural Earth closes Antarctica along -89.999, a thousandth short of the pole.
constexpr double kPoleLatitude = 89.99;

// The outlines of the polygons as border lines, without the edges where the data itself is
// cut (along the ±180 meridian or along a pole): those are no borders. An edge from -180 to
// 180 runs round the globe along a parallel, and is one.
std::vector<GeoPath> outlines(const std::vector<GeoPolygon>& polygons, bool lonLat) {
  const auto cutEdge = [&](const GeoPoint& a, const GeoPoint& b) {
    if (!lonLat) return false;
    const bool meridian = std::fabs(std::fabs(a.x) - 180.0) < kEdge && std::fabs(b.x - a.x) < kEdge;
    const bool pole = std::fabs(a.y) >= kPoleLatitude && std::fabs(b.y) >= kPoleLatitude;
    return meridian || pole;
  };
  std::vector<GeoPath> lines;
  for (const GeoPolygon& polygon : polygons) {
    for (const GeoPath& ring : polygon.rings) {
      // Start at a cut edge when there is one, so no line runs across it.
      std::size_t start = 0;
      for (std::size_t i = 0; i < ring.size(); ++i) {
        if (cutEdge(ring[i], ring[(i + 1) % ring.size()])) {
          start = (i + 1) % ring.size();
          break;
        }
      }
      GeoPath current{ring[start]};
      current.reserve(ring.size() + 1);
      for (std::size_t k = 1; k <= ring.size(); ++k) {
        const GeoPoint& a = ring[(start + k - 1) % ring.size()];
        const GeoPoint& b = ring[(start + k) % ring.size()];
        if (cutEdge(a, b)) {
          if (current.size() >= 2) lines.push_back(std::move(current));
          current = GeoPath{b};
        } else {
          current.push_back(b);
        }
      }
      if (current.size() >= 2) lines.push_back(std::move(current));
    }
  }
  return lines;
}

std::vector<Vec2> toPlane(const GeoPath& path) {
  std::vector<Vec2> out;
  out.reserve(path.size());
  for (const GeoPoint& p : path) {
    const Vec2 v{static_cast<float>(p.x), static_cast<float>(p.y)};
    if (std::isfinite(v.x) && std::isfinite(v.y)) out.push_back(v);
  }
  return out;
}

BasemapLayer toLayer(const Collected& c) {
  BasemapLayer layer;
  for (const GeoPolygon& polygon : c.polygons) {
    BasemapLayer::Polygon out;
    for (const GeoPath& ring : polygon.rings) {
      std::vector<Vec2> points = toPlane(ring);
      if (points.size() >= 3) out.push_back(std::move(points));
    }
    if (!out.empty()) layer.land.push_back(std::move(out));
  }
  for (const GeoPath& line : c.lines) {
    std::vector<Vec2> points = toPlane(line);
    if (points.size() >= 2) layer.borders.push_back(std::move(points));
  }
  return layer;
}

std::string featureText(OGRLayer& layer, GIntBig fid) {
  return "layer '" + std::string(layer.GetName()) + "', feature " + std::to_string(fid);
}

// One layer's geometry, with its borders, in longitude/latitude where it can be; lonLat
// tells whether it is. Every point is checked as it is read, before any geometry work: in
// longitude/latitude within ±540 and ±90, in the map's own units within ±1e18.
std::optional<std::string> readLayer(OGRLayer& layer, bool knownLonLat, Collected& out,
                                     bool& lonLat, std::string& notLonLat) {
  const OGRSpatialReference* srs = layer.GetSpatialRef();
  std::unique_ptr<OGRCoordinateTransformation> ct;
  if (srs != nullptr) {
    GdalErrorCapture quiet;
    ct = transformToLonLat(*srs);
    if (!ct) {
      return "cannot take layer '" + std::string(layer.GetName()) +
             "' to longitude and latitude: " + quiet.lastError();
    }
  }
  // A geographic layer's own numbers are checked too: a transformation may wrap them.
  const double degrees =
      srs != nullptr && srs->IsGeographic() ? srs->GetAngularUnits() / kRadiansPerDegree : 0.0;
  lonLat = srs != nullptr || knownLonLat;
  Collected c;
  // A feature GDAL fails to read (a truncated shapefile, say) is an error, not a gap.
  GdalErrorCapture quiet;
  layer.ResetReading();
  GIntBig lastRead = -1;
  for (;;) {
    CPLErrorReset();
    const OGRFeatureUniquePtr feature(layer.GetNextFeature());
    if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal) {
      return (feature ? featureText(layer, feature->GetFID())
                      : "layer '" + std::string(layer.GetName()) + "', after feature " +
                            std::to_string(lastRead)) +
             ": GDAL cannot read it (" + quiet.lastError() + ")";
    }
    if (!feature) break;
    lastRead = feature->GetFID();
    const OGRGeometry* geometry = feature->GetGeometryRef();
    if (geometry == nullptr) continue;
    Collected one;
    collect(*geometry, one);
    std::optional<std::string> problem;
    if (degrees > 0.0) {
      problem = checkPoints(one, [&](GeoPoint& p) {
        GeoPoint inDegrees{p.x * degrees, p.y * degrees};
        return checkLonLat(inDegrees);
      });
    }
    if (!problem && ct) {
      problem = checkPoints(one, [](const GeoPoint& p) { return checkPlane(p); });
      if (!problem) problem = toLonLat(*ct, one);
    }
    if (!problem) {
      problem = lonLat ? checkPoints(one, checkLonLat)
                       : checkPoints(one, [](const GeoPoint& p) { return checkPlane(p); });
    }
    if (problem) return featureText(layer, feature->GetFID()) + ": " + *problem;
    if (!lonLat && notLonLat.empty() && !withinLonLat(one)) {
      notLonLat = featureText(layer, feature->GetFID());
    }
    append(one, c);
  }
  if (!lonLat) lonLat = notLonLat.empty();
  std::vector<GeoPath> borders = outlines(c.polygons, lonLat);
  for (GeoPath& line : c.lines) borders.push_back(std::move(line));
  c.lines = std::move(borders);
  append(c, out);
  return std::nullopt;
}

// Why path cannot be opened as a basemap, before GDAL tries: a FIFO or a device would block
// or never end.
std::optional<std::string> checkFile(const std::string& path) {
  VSIStatBufL stat;
  if (VSIStatExL(path.c_str(), &stat, VSI_STAT_EXISTS_FLAG | VSI_STAT_NATURE_FLAG) != 0) {
    return "no such file";
  }
  if (!VSI_ISREG(stat.st_mode) && !VSI_ISDIR(stat.st_mode)) {
    return "not a regular file (a basemap is read from a file, or from a folder of files)";
  }
  return std::nullopt;
}

// What GDAL said, or what the file is when it is no vector data at all.
std::string whyNotVector(const std::string& path, const std::string& gdalMessage) {
  if (GDALDriverH raster = GDALIdentifyDriverEx(path.c_str(), GDAL_OF_RASTER, nullptr, nullptr)) {
    return std::string("it is a raster (") + GDALGetDriverShortName(raster) +
           "); a basemap needs vector data, polygons or lines";
  }
  VSIStatBufL stat;
  if (VSIStatL(path.c_str(), &stat) == 0 && VSI_ISDIR(stat.st_mode)) {
    return "a folder in which OGR finds no vector data";
  }
  return gdalMessage.empty() ? std::string("not a vector file that OGR reads") : gdalMessage;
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
  if (const auto problem = checkFile(source.path)) {
    error = source.path + ": cannot be read as a basemap (" + *problem + ")";
    return std::nullopt;
  }
  DatasetPtr dataset;
  {
    GdalErrorCapture quiet;
    dataset.reset(GDALDataset::Open(source.path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset) {
      error = source.path + ": cannot be read as a basemap (" +
              whyNotVector(source.path, quiet.lastError()) + ")";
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
    std::string notLonLat;
    if (auto problem = readLayer(*layer, source.lonLat, c, isLonLat, notLonLat)) {
      error = source.path + ": " + *problem;
      return std::nullopt;
    }
    if (!isLonLat && geo != nullptr && !(c.polygons.empty() && c.lines.empty())) {
      error = source.path + ": layer '" + layer->GetName() +
              "' has no coordinate system and its coordinates are not longitude and latitude "
              "(" +
              notLonLat +
              " lies beyond -180 to 180 or -90 to 90), so it cannot be "
              "projected";
      return std::nullopt;
    }
    append(c, isLonLat ? lonLat : plane);
  }

  const bool onlyPoints = (lonLat.points || plane.points) && lonLat.polygons.empty() &&
                          lonLat.lines.empty() && plane.polygons.empty() && plane.lines.empty();
  // Longitude/latitude is cut where the map ends, then projected: at the meridian opposite the
  // map's centre (±180 when it is drawn as it is), or, for a projection that shows only part
  // of the globe round its centre, at the edge of that part.
  Collected cut;
  if (const auto cap = geo ? geo->visibleCap() : std::nullopt) {
    const CapClipper clipper(cap->longitude, cap->latitude, cap->radius);
    for (GeoPolygon& polygon : lonLat.polygons)
      clipper.clipPolygon(std::move(polygon), cut.polygons);
    for (GeoPath& line : lonLat.lines) clipper.clipLine(std::move(line), cut.lines);
  } else {
    const StripCutter cutter(geo ? geo->centralMeridian() : 0.0, geo ? geo->latitudeLimit() : 90.0);
    for (GeoPolygon& polygon : lonLat.polygons) cutter.cutPolygon(std::move(polygon), cut.polygons);
    for (GeoPath& line : lonLat.lines) cutter.cutLine(std::move(line), cut.lines);
    if (geo != nullptr) forEachPath(cut, [&](GeoPath& path) { cutter.keepInside(path); });
  }
  if (geo != nullptr) {
    projectPaths(cut, [&](std::vector<double>& x, std::vector<double>& y,
                          std::vector<int>& success) { geo->projectGeometry(x, y, success); });
  }
  append(plane, cut);

  BasemapLayer layer = toLayer(cut);
  if (layer.empty()) {
    error = source.path + ": holds no polygon or line that can be drawn" +
            (geo ? " in this projection" : "") +
            (onlyPoints ? " (only points, which a basemap leaves out)" : "");
    return std::nullopt;
  }
  return layer;
}

}  // namespace flowmap::geo
