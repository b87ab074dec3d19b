#pragma once

#include <memory>
#include <span>
#include <string>

class GDALDataset;
class OGRCoordinateTransformation;
class OGRSpatialReference;

namespace flowmap::geo {

// Registers GDAL's drivers once per process.
void ensureGdalRegistered();

// While alive, GDAL's messages on this thread are kept instead of printed; lastError() gives
// the last one. Programs report errors in their own words, naming the file.
class GdalErrorCapture {
 public:
  GdalErrorCapture();
  ~GdalErrorCapture();
  GdalErrorCapture(const GdalErrorCapture&) = delete;
  GdalErrorCapture& operator=(const GdalErrorCapture&) = delete;

  // The last error GDAL reported, or an empty text.
  std::string lastError() const;
};

// Closes a dataset that GDALOpenEx opened.
struct GdalDatasetCloser {
  void operator()(GDALDataset* dataset) const;
};
using DatasetPtr = std::unique_ptr<GDALDataset, GdalDatasetCloser>;

// WGS 84 longitude/latitude, x before y whatever the authority's axis order.
OGRSpatialReference lonLatWgs84();
// From a layer's coordinate system (x before y) to lonLatWgs84(); null, with GDAL's error
// left for a GdalErrorCapture, when there is no such transformation.
std::unique_ptr<OGRCoordinateTransformation> transformToLonLat(const OGRSpatialReference& from);

// A number as people write it (ten significant digits), for messages.
std::string numberText(double value);

// ct.Transform over any number of points (OGR counts them in an int); success gets 1 or 0 per
// point.
void transformPoints(OGRCoordinateTransformation& ct, std::span<double> x, std::span<double> y,
                     int* success);

}  // namespace flowmap::geo
