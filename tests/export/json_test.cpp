// The layout JSON's placement: one entry per label, a leader for a label drawn away from its
// place.
#include <gtest/gtest.h>

#include <string>

#include "data/data_set.h"
#include "export/json_writer.h"
#include "layout/pipeline.h"
#include "scene/label_placement.h"
#include "scene/scene_builder.h"

namespace flowmap {
namespace {

TEST(JsonTest, PlacedLabelsCarryTheirLeaders) {
  DataSet data;
  ASSERT_FALSE(data.load(std::string(FLOWMAP_EXAMPLES_DIR) + "/edge_routing.flm"));
  const FlowNode* root = layoutDataSet(data);
  const Scene scene = buildScene(root, SceneOptions{});
  ASSERT_GE(scene.labels.size(), 2u);
  std::vector<PlacedLabel> placed(scene.labels.size());
  placed[0] = {true, LabelSpot::Own, 10, 20, {10, 8, 60, 24}, std::nullopt};
  placed[1] = {true, LabelSpot::Leader,   194,
               104,  {194, 92, 244, 108}, LeaderLine{170.25f, 100.5f, 194.0f, 100.0f}};

  std::string plain, withPlacement;
  ASSERT_FALSE(writeLayoutJson(plain, data, root, scene));
  ASSERT_FALSE(writeLayoutJson(withPlacement, data, root, scene, nullptr, &placed));
  // The layout itself stays as it was; "placement" comes last.
  EXPECT_EQ(withPlacement.substr(0, plain.size() - 2), plain.substr(0, plain.size() - 2));
  EXPECT_NE(withPlacement.find("{\"label\":0,\"shown\":true,\"box\":[10,8,60,24]}"),
            std::string::npos)
      << withPlacement.substr(plain.size() - 2);
  EXPECT_NE(withPlacement.find("{\"label\":1,\"shown\":true,\"box\":[194,92,244,108],"
                               "\"leader\":[170.25,100.5,194,100]}"),
            std::string::npos)
      << withPlacement.substr(plain.size() - 2);
}

}  // namespace
}  // namespace flowmap
