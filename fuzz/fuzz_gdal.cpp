/*
 * Locks GDAL down for the fuzzers. sealGdal deregisters every driver but GeoJSON and TopoJSON,
 * turns off PROJ's network use, sends every HTTP fetch to a callback that fails, and silences
 * error output. namesNoFile is the byte check fuzzers apply before handing input to GDAL.
 */
#include "fuzz/fuzz_gdal.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_http.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "geo/gdal_support.h"

namespace flowmap::fuzz {

namespace {

// Every HTTP request GDAL would make fails at once.
CPLHTTPResult* refuseFetch(const char* /*url*/, CSLConstList /*options*/,
                           GDALProgressFunc /*progress*/, void* /*progressArgument*/,
                           CPLHTTPFetchWriteFunc /*write*/, void* /*writeArgument*/,
                           void* /*userData*/) {
  // CPLCalloc zero-fills the result, so every field but the status and message stays empty.
  auto* result = static_cast<CPLHTTPResult*>(CPLCalloc(1, sizeof(CPLHTTPResult)));
  result->nStatus = 1;
  result->pszErrBuf = CPLStrdup("no network while fuzzing");
  return result;
}

}  // namespace

void sealGdal() {
  static std::once_flag once;
  // call_once lets every fuzz input call this cheaply, while the setup still runs only once per
  // process, even across threads.
  std::call_once(once, [] {
    setenv("PROJ_NETWORK", "OFF", 1);
    geo::ensureGdalRegistered();
    // The loop counts down because deregistering a driver shifts the ones after it; counting up
    // would skip a driver.
    for (int i = GDALGetDriverCount() - 1; i >= 0; --i) {
      GDALDriverH driver = GDALGetDriver(i);
      const std::string name = GDALGetDriverShortName(driver);
      if (name != "GeoJSON" && name != "TopoJSON") {
        GDALDeregisterDriver(driver);
        GDALDestroyDriver(driver);
      }
    }
    OSRSetPROJEnableNetwork(FALSE);
    CPLHTTPSetFetchCallback(refuseFetch, nullptr);
    CPLSetConfigOption("GDAL_HTTP_MAX_RETRY", "0");
    CPLSetErrorHandler(CPLQuietErrorHandler);
  });
}

bool namesNoFile(std::string_view bytes) {
  return bytes.find('/') == std::string_view::npos && bytes.find('\\') == std::string_view::npos;
}

}  // namespace flowmap::fuzz
