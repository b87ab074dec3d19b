#include "geo/projection.h"

#include <ogr_spatialref.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "geo/gdal_support.h"

namespace flowmap::geo {

namespace {

// A user's text, or PROJ's (which can repeat a whole definition), as messages show it: cut
// short.
std::string shortened(const std::string& text) {
  constexpr std::size_t kShown = 120;
  return text.size() <= kShown ? text : text.substr(0, kShown) + "...";
}
std::string quoted(const std::string& text) {
  return "'" + shortened(text) + "'";
}

// Why PROJ could not take a point, in words: GDAL passes on PROJ's error number.
std::string reason(const std::string& message) {
  if (message.find("err = 2050") != std::string::npos ||
      message.find("outside of projection domain") != std::string::npos) {
    return "it lies outside the part of the globe the projection shows";
  }
  if (message.find("err = 2052") != std::string::npos) {
    return "it lies outside the area of the grid the projection uses";
  }
  const std::size_t cut = message.find(", further errors will be suppressed");
  return message.empty() ? "PROJ gives no reason" : shortened(message.substr(0, cut));
}

// Web Mercator shows the square of the world: it ends where y equals x at 180 degrees.
constexpr double kWebMercatorLatitude = 85.0511287798066;

// Exact text of a number, for PROJ strings.
std::string exactText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

struct OgrDeleter {
  void operator()(OGRCoordinateTransformation* ct) const {
    OGRCoordinateTransformation::DestroyCT(ct);
  }
};
using TransformPtr = std::unique_ptr<OGRCoordinateTransformation, OgrDeleter>;

// The central meridian of a projected system, under whichever name its method gives it.
double centralMeridianOf(const OGRSpatialReference& srs) {
  if (!srs.IsProjected()) return 0.0;
  for (const char* name :
       {SRS_PP_CENTRAL_MERIDIAN, SRS_PP_LONGITUDE_OF_CENTER, SRS_PP_LONGITUDE_OF_ORIGIN}) {
    OGRErr error = OGRERR_NONE;
    const double value = srs.GetNormProjParm(name, 0.0, &error);
    if (error != OGRERR_NONE || value == 0.0) continue;
    // PROJ takes a central meridian modulo a turn; so does the cut at the map's edge, whose
    // strips could not be counted from a meridian such as 1e100.
    if (!std::isfinite(value)) return 0.0;
    return std::fabs(value) <= 180.0 ? value : std::remainder(value, 360.0);
  }
  return 0.0;
}

// The orthographic projection shows the hemisphere round its centre; a hair less, so that
// points on the edge project on the ellipsoid too.
constexpr double kHemisphere = 90.0 - 1e-6;

std::optional<GeoProjection::Cap> visibleCapOf(const OGRSpatialReference& srs) {
  const char* method = srs.IsProjected() ? srs.GetAttrValue("PROJECTION") : nullptr;
  if (method == nullptr || !EQUAL(method, SRS_PT_ORTHOGRAPHIC)) return std::nullopt;
  return GeoProjection::Cap{srs.GetNormProjParm(SRS_PP_CENTRAL_MERIDIAN, 0.0),
                            srs.GetNormProjParm(SRS_PP_LATITUDE_OF_ORIGIN, 0.0), kHemisphere};
}

}  // namespace

struct GeoProjection::Impl {
  OGRSpatialReference source = lonLatWgs84();
  OGRSpatialReference target;
  TransformPtr toPlane;
  TransformPtr toLonLat;
  double centralMeridian = 0.0;
  double latitudeLimit = 90.0;
  std::optional<GeoProjection::Cap> cap;
  std::string name;          // for messages
  std::string definition;    // the PROJ string of a named projection
  mutable std::mutex mutex;  // OGR's transformations keep state between calls
};

GeoProjection::GeoProjection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GeoProjection::~GeoProjection() = default;

double GeoProjection::centralMeridian() const {
  return impl_->centralMeridian;
}
double GeoProjection::latitudeLimit() const {
  return impl_->latitudeLimit;
}
std::optional<GeoProjection::Cap> GeoProjection::visibleCap() const {
  return impl_->cap;
}

std::string GeoProjection::targetWkt() const {
  char* wkt = nullptr;
  const char* options[] = {"FORMAT=WKT2_2019", nullptr};
  impl_->target.exportToWkt(&wkt, options);
  std::string text = wkt != nullptr ? wkt : "";
  CPLFree(wkt);
  return text;
}

std::string GeoProjection::definition() const {
  if (!impl_->definition.empty()) return impl_->definition;
  GdalErrorCapture quiet;
  char* proj = nullptr;
  if (impl_->target.exportToProj4(&proj) == OGRERR_NONE && proj != nullptr && *proj != '\0') {
    std::string text = proj;
    CPLFree(proj);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  CPLFree(proj);
  return targetWkt();
}

std::optional<ProjectionFailure> GeoProjection::forward(std::span<double> x,
                                                        std::span<double> y) const {
  const double limit = impl_->latitudeLimit;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!(std::fabs(x[i]) <= 180.0)) {
      return ProjectionFailure{i, "x " + numberText(x[i]) +
                                      " is not a longitude (-180 to 180); the projection " +
                                      impl_->name + " needs longitude and latitude in degrees"};
    }
    if (!(std::fabs(y[i]) <= 90.0)) {
      return ProjectionFailure{i, "y " + numberText(y[i]) +
                                      " is not a latitude (-90 to 90); the projection " +
                                      impl_->name + " needs longitude and latitude in degrees"};
    }
    if (std::fabs(y[i]) > limit) {
      return ProjectionFailure{i, "latitude " + numberText(y[i]) + " is beyond the " +
                                      numberText(limit) + " degrees that " + impl_->name +
                                      " can show"};
    }
  }
  std::vector<int> success(x.size(), 0);
  std::string why;
  {
    const std::lock_guard lock(impl_->mutex);
    GdalErrorCapture quiet;
    transformPoints(*impl_->toPlane, x, y, success.data());
    why = quiet.lastError();
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!success[i] || !std::isfinite(x[i]) || !std::isfinite(y[i])) {
      return ProjectionFailure{i, "this position cannot be projected to " + impl_->name + ": " +
                                      (success[i] ? "it lies at infinity there" : reason(why))};
    }
  }
  return std::nullopt;
}

void GeoProjection::projectGeometry(std::span<double> x, std::span<double> y,
                                    std::vector<int>& success) const {
  success.assign(x.size(), 0);
  const std::lock_guard lock(impl_->mutex);
  GdalErrorCapture quiet;
  transformPoints(*impl_->toPlane, x, y, success.data());
}

bool GeoProjection::inverse(std::span<double> x, std::span<double> y) const {
  std::vector<int> success(x.size(), 0);
  {
    const std::lock_guard lock(impl_->mutex);
    GdalErrorCapture quiet;
    transformPoints(*impl_->toLonLat, x, y, success.data());
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!success[i] || !std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
  }
  return true;
}

namespace {

struct Named {
  ProjectionChoice::Kind kind;
  const char* name;
};
constexpr Named kNames[] = {
    {ProjectionChoice::Kind::None, "none"},
    {ProjectionChoice::Kind::EqualEarth, "equal-earth"},
    {ProjectionChoice::Kind::AlbersUs, "albers-us"},
    {ProjectionChoice::Kind::WebMercator, "web-mercator"},
};

// A file a definition names must be a regular file with something in it: PROJ opens init files
// and grids by path, and a FIFO or a device would block it or never end.
std::optional<std::string> checkNamedFile(const std::string& path) {
  std::error_code failed;
  const auto status = std::filesystem::status(path, failed);
  if (failed || !std::filesystem::exists(status)) return std::nullopt;  // PROJ says it is missing
  if (!std::filesystem::is_regular_file(status) || std::filesystem::file_size(path, failed) == 0 ||
      failed) {
    return path + ", which is not a regular file with data in it";
  }
  return std::nullopt;
}

// Every word of a definition that looks like a file path (it has a '/' and is no URL): the
// values of +init= (before its ':'), of grid lists (@name,@name) and WKT's file parameters.
std::optional<std::string> checkFileReferences(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of(" \t\r\n,\"'=@[]()", at);
    std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (word.find('/') == std::string::npos || word.find("://") != std::string::npos) continue;
    // +init=file:key
    const std::size_t colon = word.rfind(':');
    if (colon != std::string::npos && colon > word.rfind('/')) word.resize(colon);
    if (auto problem = checkNamedFile(word)) return problem;
  }
  return std::nullopt;
}

// The definition itself, or the contents of the file it names (a .prj file of WKT, say).
std::optional<std::string> definitionText(const std::string& text, std::string& error) {
  constexpr std::uintmax_t kLargest = 1 << 20;
  std::error_code failed;
  const auto status = std::filesystem::status(text, failed);
  if (failed || !std::filesystem::exists(status)) return text;
  if (const auto problem = checkNamedFile(text)) {
    error = "cannot read the coordinate system in " + *problem;
    return std::nullopt;
  }
  if (std::filesystem::file_size(text, failed) > kLargest) {
    error = "cannot read the coordinate system in " + text + ": larger than 1 MiB";
    return std::nullopt;
  }
  std::string contents(static_cast<std::size_t>(std::filesystem::file_size(text, failed)), '\0');
  std::ifstream in(text, std::ios::binary);
  if (failed || !in.read(contents.data(), static_cast<std::streamsize>(contents.size()))) {
    error = "cannot read the coordinate system in " + text;
    return std::nullopt;
  }
  return contents;
}

// Reads a user's coordinate system; the message says why PROJ refused it. GDAL reads no file
// and asks no network for it: a file the user names is read here, with the checks above.
bool readCrs(const std::string& text, OGRSpatialReference& srs, std::string& error) {
  if (text.empty()) {
    error = "no projection or coordinate system given";
    return false;
  }
  const auto definition = definitionText(text, error);
  if (!definition) return false;
  if (const auto problem = checkFileReferences(*definition)) {
    error = "cannot use " + quoted(text) + ": it names " + *problem;
    return false;
  }
  GdalErrorCapture quiet;
  if (srs.SetFromUserInput(definition->c_str(),
                           OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
      OGRERR_NONE) {
    const std::string why = shortened(quiet.lastError());
    error = "unknown projection or coordinate system " + quoted(text) +
            (why.empty() ? "" : " (" + why + ")");
    return false;
  }
  if (!srs.IsProjected() && !srs.IsGeographic()) {
    error = quoted(text) + " is neither a projected nor a geographic coordinate system";
    return false;
  }
  return true;
}

// The grid files a PROJ string asks for, for a message when they are missing.
std::string gridsNamed(const std::string& text) {
  std::string grids;
  for (const char* key : {"nadgrids=", "geoidgrids="}) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) continue;
    const std::size_t start = at + std::string(key).size();
    grids += (grids.empty() ? "" : ", ") + text.substr(start, text.find(' ', start) - start);
  }
  return grids;
}

// PROJ's words when a grid file is not installed.
bool missingGrid(const std::string& message) {
  return message.find("could not find required grid") != std::string::npos ||
         message.find("File not found or invalid") != std::string::npos;
}

}  // namespace

std::optional<ProjectionChoice> parseProjection(std::string_view text, std::string& error) {
  for (const Named& named : kNames) {
    if (text == named.name) return ProjectionChoice{named.kind, {}};
  }
  OGRSpatialReference srs;
  if (!readCrs(std::string(text), srs, error)) return std::nullopt;
  return ProjectionChoice{ProjectionChoice::Kind::Custom, std::string(text)};
}

std::string projectionName(const ProjectionChoice& choice) {
  for (const Named& named : kNames) {
    if (choice.kind == named.kind) return named.name;
  }
  return choice.crs;
}

std::shared_ptr<const GeoProjection> makeProjection(const ProjectionChoice& choice,
                                                    double sourceLongitude, std::string& error) {
  using Kind = ProjectionChoice::Kind;
  if (choice.kind == Kind::None) return nullptr;
  auto impl = std::make_unique<GeoProjection::Impl>();
  impl->name = shortened(projectionName(choice));
  const double centre = std::fabs(sourceLongitude) <= 180.0 ? sourceLongitude : 0.0;
  const std::string unit = " +to_meter=" + exactText(planeUnitMetres) + " +no_defs";
  std::string proj;
  switch (choice.kind) {
    case Kind::EqualEarth:
      proj = "+proj=eqearth +lon_0=" + exactText(centre) + " +datum=WGS84" + unit;
      break;
    case Kind::WebMercator:
      proj = "+proj=webmerc +lon_0=" + exactText(centre) + " +datum=WGS84" + unit;
      impl->latitudeLimit = kWebMercatorLatitude;
      break;
    case Kind::AlbersUs:
      // The conterminous United States' equal-area conic (as in EPSG:5070), on WGS 84.
      proj = "+proj=aea +lat_0=23 +lon_0=-96 +lat_1=29.5 +lat_2=45.5 +x_0=0 +y_0=0 +datum=WGS84" +
             unit;
      break;
    case Kind::Custom:
    case Kind::None:
      break;
  }
  GdalErrorCapture quiet;
  if (choice.kind == Kind::Custom) {
    if (!readCrs(choice.crs, impl->target, error)) return nullptr;
    if (impl->target.IsProjected() && impl->target.SetLinearUnitsAndUpdateParameters(
                                          "plane unit", planeUnitMetres) != OGRERR_NONE) {
      error = "cannot use " + quoted(choice.crs) + ": " + shortened(quiet.lastError());
      return nullptr;
    }
  } else if (impl->target.importFromProj4(proj.c_str()) != OGRERR_NONE) {
    error = "cannot make the projection " + impl->name + ": " + shortened(quiet.lastError());
    return nullptr;
  } else {
    impl->definition = proj;
  }
  impl->target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  impl->toPlane.reset(OGRCreateCoordinateTransformation(&impl->source, &impl->target));
  impl->toLonLat.reset(OGRCreateCoordinateTransformation(&impl->target, &impl->source));
  // PROJ makes the transformation even when a grid it needs is missing, and then fails on
  // every point: that is the projection's fault, not the first place's.
  if (!impl->toPlane || !impl->toLonLat || missingGrid(quiet.lastError())) {
    const std::string why = shortened(quiet.lastError());
    const std::string grids = gridsNamed(choice.crs);
    error = missingGrid(why)
                ? "the projection " + impl->name + " needs a grid file (" +
                      (grids.empty() ? "a datum shift" : grids) +
                      ") that is not installed where PROJ looks for grids (" + why + ")"
                : "cannot transform longitude and latitude to " + impl->name + ": " + why;
    return nullptr;
  }
  impl->cap = visibleCapOf(impl->target);
  impl->centralMeridian = choice.kind == Kind::Custom     ? centralMeridianOf(impl->target)
                          : choice.kind == Kind::AlbersUs ? -96.0
                                                          : centre;
  return std::make_shared<const GeoProjection>(std::move(impl));
}

ProjectionFactory projectionFactory(const ProjectionChoice& choice) {
  if (choice.kind == ProjectionChoice::Kind::None) return {};
  return [choice](Vec2 source, std::string& error) -> std::shared_ptr<const PlaneProjection> {
    // The longitude as the file wrote it (45.34, not the float's 45.340000152587891), so the
    // projection's definition reads as the map's numbers do.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, source.x).ptr;
    return makeProjection(choice, std::strtod(std::string(text, end).c_str(), nullptr), error);
  };
}

}  // namespace flowmap::geo
