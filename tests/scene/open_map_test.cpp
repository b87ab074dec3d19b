// Opening a map tells every stage through the progress callback, and a stop at any of them
// gives neither a map nor an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/open_map.h"

namespace flowmap {
namespace {

const char* const kMap = "e1\nSrc, 0, 0\nA, 10, 0, 5\nB, 0, 10, 3\nC, -10, -4, 2\n";

TEST(OpenMapTest, StagesComeInOrderAndAStopAtAnyGivesNoMapAndNoError) {
  std::vector<LoadStage> seen;
  const OpenedMap full =
      openMapFromText(kMap, "m.flm", SceneOptions{}, [&](LoadStage stage, double) {
        if (seen.empty() || seen.back() != stage) {
          seen.push_back(stage);
        }
        return true;
      });
  ASSERT_TRUE(full.map);
  EXPECT_FALSE(full.cancelled);
  EXPECT_FALSE(full.scene.strokes.empty());
  EXPECT_EQ(seen,
            (std::vector<LoadStage>{LoadStage::Clustering, LoadStage::Routing, LoadStage::Drawing}))
      << "a map this small reads without a report of its own";

  for (const LoadStage stop : {LoadStage::Clustering, LoadStage::Routing, LoadStage::Drawing}) {
    const OpenedMap opened = openMapFromText(
        kMap, "m.flm", SceneOptions{}, [&](LoadStage stage, double) { return stage != stop; });
    EXPECT_TRUE(opened.cancelled) << static_cast<int>(stop);
    EXPECT_FALSE(opened.map);
    EXPECT_FALSE(opened.error);
    EXPECT_TRUE(opened.scene.strokes.empty());
  }

  // A read stopped early, from a file: cancelled too. A missing file is an error.
  const OpenedMap stopped = openMap(FLOWMAP_EXAMPLES_DIR "/us_states_from_CA.flm", SceneOptions{},
                                    [](LoadStage, double) { return false; });
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_FALSE(stopped.error);
  const OpenedMap missing =
      openMap("no_such_map.flm", SceneOptions{}, [](LoadStage, double) { return true; });
  EXPECT_FALSE(missing.cancelled);
  ASSERT_TRUE(missing.error);
  EXPECT_FALSE(missing.error->cancelled);
}

}  // namespace
}  // namespace flowmap
