// Writers streaming through a file buffer give byte for byte the text they give in memory,
// across many buffer refills, and a file that cannot take the bytes is reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "export/geojson_writer.h"
#include "export/json_writer.h"
#include "export/svg_writer.h"
#include "export/text_sink.h"
#include "scene/open_map.h"

namespace flowmap {
namespace {

std::string contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// A map of n destinations on a spiral, large enough to need many buffers.
std::string spiralMap(int n) {
  std::string text = "Hub, 0, 0\n";
  for (int i = 1; i <= n; ++i) {
    const double angle = 0.37 * i;
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on chains of operator+.
    text.append("P").append(std::to_string(i));
    text.append(", ").append(std::to_string(i * std::cos(angle)));
    text.append(", ").append(std::to_string(i * std::sin(angle)));
    text.append(", ").append(std::to_string(1 + i % 17)).append("\n");
  }
  return text;
}

TEST(TextSinkTest, StreamedWritersMatchTheirTextInMemory) {
  SceneOptions options;
  options.showBoundingBoxes = true;  // boxes too, for the SVG
  const OpenedMap opened = openMapFromText(spiralMap(3000), "spiral.flm", options);
  ASSERT_TRUE(opened.map) << (opened.error ? opened.error->toString() : "");
  const LaidOutMap& map = *opened.map;
  const ViewBox box{-1500.0f, 1500.0f, 1200.0f, -1200.0f};

  using Writer = void (*)(TextSink&, const LaidOutMap&, const Scene&, const ViewBox&);
  const std::pair<const char*, Writer> writers[] = {
      {"json", [](TextSink& out, const LaidOutMap& m, const Scene& s,
                  const ViewBox&) { EXPECT_FALSE(writeLayoutJson(out, m.data, m.root, s)); }},
      {"geojson", [](TextSink& out, const LaidOutMap& m, const Scene& s,
                     const ViewBox&) { EXPECT_FALSE(writeGeoJson(out, m.data, s)); }},
      {"svg", [](TextSink& out, const LaidOutMap&, const Scene& s,
                 const ViewBox& b) { writeSvg(out, s, b, 1280, 960); }},
  };
  for (const auto& [name, writer] : writers) {
    SCOPED_TRACE(name);
    std::string inMemory;
    TextSink memory(inMemory);
    writer(memory, map, opened.scene, box);
    EXPECT_TRUE(memory.finish());
    ASSERT_GT(inMemory.size(), std::size_t{4} << 16) << "the text spans several buffers";

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TextSink streamed(file);
    writer(streamed, map, opened.scene, box);
    EXPECT_TRUE(streamed.finish());
    EXPECT_LE(streamed.text().capacity(), std::size_t{1} << 18) << "the buffer never grew";
    EXPECT_TRUE(contents(file) == inMemory);
    std::fclose(file);
  }

  // A device that takes no bytes: the failure is reported, not lost.
  if (std::FILE* full = std::fopen("/dev/full", "wb")) {
    TextSink sink(full);
    writeSvg(sink, opened.scene, box, 1280, 960);
    EXPECT_FALSE(sink.finish());
    std::fclose(full);
  }
}

}  // namespace
}  // namespace flowmap
