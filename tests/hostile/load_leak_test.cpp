// One data set loads 100 different files in a row through the load pipeline, as the viewer
// does. In the sanitizer build LeakSanitizer checks at exit that nothing was left behind,
// failed loads included.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "data/data_set.h"
#include "layout/pipeline.h"
#include "scene/scene_builder.h"
#include "tests/hostile/hostile_support.h"

namespace flowmap::hostile {
namespace {

std::string randomMap(int index, std::mt19937& rng) {
  std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
  std::string text = index % 2 ? "e1\n" : "";
  text += "Source " + std::to_string(index) + ", 0, 0\n";
  const int count = 1 + index * 3;
  for (int i = 0; i < count; ++i) {
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on chains of operator+.
    text.append("D").append(std::to_string(i));
    text.append(", ").append(std::to_string(coord(rng)));
    text.append(", ").append(std::to_string(coord(rng)));
    text.append(", ").append(std::to_string(1 + rng() % 100)).append("\n");
  }
  // Every seventh file breaks off with an error after its nodes were made.
  if (index % 7 == 3) text += "Broken, 1\n";
  return text;
}

TEST(LoadPipeline, HundredFilesInARowThroughOneDataSet) {
  TempDir dir;
  std::mt19937 rng(42);
  DataSet dataSet;
  int maps = 0;
  for (int index = 0; index < 100; ++index) {
    const auto path = dir.file("map" + std::to_string(index) + ".flm");
    writeFile(path, randomMap(index, rng));
    const auto error = dataSet.load(path.string());
    if (index % 7 == 3) {
      ASSERT_TRUE(error);
      continue;
    }
    ASSERT_FALSE(error) << error->toString();
    FlowNode* root = layoutDataSet(dataSet);
    ASSERT_EQ(root, dataSet.source());
    ASSERT_EQ(dataSet.destinations().size(), static_cast<std::size_t>(1 + index * 3));
    const Scene scene = buildScene(root, {});
    EXPECT_GE(scene.strokes.size(), dataSet.destinations().size());
    ++maps;
  }
  EXPECT_EQ(maps, 100 - 14);
}

}  // namespace
}  // namespace flowmap::hostile
