#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace flowmap::fuzz {

// Readies GDAL and PROJ for fuzzing, once: only the JSON vector drivers stay registered, no
// request goes to the network, and messages are kept quiet. Inputs never name a file: see
// namesNoFile.
void sealGdal();

// False for input that could name a file outside GDAL's memory: a '/' or an escape that could
// spell one. Such input is skipped, so a fuzzer reads nothing but what it was handed.
bool namesNoFile(std::string_view bytes);

}  // namespace flowmap::fuzz
