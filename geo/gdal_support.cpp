/*
 * Thin helpers over GDAL and OGR: one-time driver registration, a scope that silences GDAL's
 * messages while keeping the last one, a closer for dataset pointers, and conversion to WGS 84
 * longitude/latitude with x first. transformPoints splits large point spans so that OGR's int
 * count never overflows.
 */
#include "geo/gdal_support.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cstdio>

#include <mutex>

namespace flowmap::geo {

void ensureGdalRegistered() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

GdalErrorCapture::GdalErrorCapture() {
  // Resetting after the push means lastError reports only errors raised while this object lives.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
}

GdalErrorCapture::~GdalErrorCapture() {
  CPLPopErrorHandler();
}

std::string GdalErrorCapture::lastError() const {
  const char* message = CPLGetLastErrorMsg();
  return message != nullptr ? std::string(message) : std::string();
}

void GdalDatasetCloser::operator()(GDALDataset* dataset) const {
  GDALClose(dataset);
}

OGRSpatialReference lonLatWgs84() {
  OGRSpatialReference srs;
  srs.SetWellKnownGeogCS("WGS84");
  // Traditional order keeps x as longitude, although the authority lists latitude first.
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

std::unique_ptr<OGRCoordinateTransformation> transformToLonLat(const OGRSpatialReference& from) {
  OGRSpatialReference source(from);
  source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReference wgs84 = lonLatWgs84();
  return std::unique_ptr<OGRCoordinateTransformation>(
      OGRCreateCoordinateTransformation(&source, &wgs84));
}

std::string numberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", value);
  return buffer;
}

void transformPoints(OGRCoordinateTransformation& ct, std::span<double> x, std::span<double> y,
                     int* success) {
  // 16,777,216 points per call; 40,000,000 points take three calls, the last with 6,445,568.
  constexpr std::size_t kChunk = std::size_t{1} << 24;
  for (std::size_t start = 0; start < x.size(); start += kChunk) {
    const std::size_t count = std::min(kChunk, x.size() - start);
    ct.Transform(static_cast<int>(count), x.data() + start, y.data() + start, nullptr,
                 success + start);
  }
}

}  // namespace flowmap::geo
