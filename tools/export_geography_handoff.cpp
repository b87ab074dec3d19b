// flowmap-export without GDAL: geography is flowmap-export-geo's.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "tools/export_geography.h"

std::optional<std::string> checkProjection(const std::string& /*name*/) {
  return std::nullopt;  // flowmap-export-geo checks it
}

flowmap::ProjectionFactory projectionFactory(const ExportGeography& /*geography*/) {
  return {};
}

// This never succeeds. write calls it only for a picture format with a basemap named.
std::optional<flowmap::BasemapLayer> readBasemap(const ExportGeography& /*geography*/,
                                                 const flowmap::LaidOutMap& /*map*/,
                                                 std::string& error) {
  error = "this program cannot read basemaps";
  return std::nullopt;
}

// Replaces this process with the helper whose path is taken relative to the running executable,
// passing on the same arguments. It returns nothing when no geography option was asked for, and
// returns 1 only when execv comes back, which it does only on failure.
std::optional<int> handOverGeography(char** argv, const ExportGeography& geography) {
  if (!geography.asked()) return std::nullopt;
  std::error_code ignored;
  // On failure the error is dropped and self stays empty, so the helper path is built from an
  // empty parent.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
  const std::string helper =
      (self.parent_path() / FLOWMAP_EXPORT_GEO_RELATIVE_PATH).lexically_normal().string();
  // argv[0] is changed to name the helper. The string behind it lives until execv runs.
  argv[0] = const_cast<char*>(helper.c_str());
  execv(helper.c_str(), argv);
  std::cerr << "flowmap-export: --projection and --basemap need " << helper
            << ", which cannot be started: " << std::strerror(errno) << "\n";
  return 1;
}
