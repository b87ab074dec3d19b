// Opening a map tells every stage through the progress callback, and a stop at any of them
// gives neither a map nor an error. A projection that moves a place where the layout cannot
// measure it is an error naming the place's line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "scene/open_map.h"
#include "scene/plane_projection.h"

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

// Sends the place at one index to a fixed spot and leaves the others where they are.
class OnePlaceMoved : public PlaneProjection {
 public:
  OnePlaceMoved(std::size_t index, double x) : index_(index), x_(x) {}
  std::optional<ProjectionFailure> forward(std::span<double> x, std::span<double>) const override {
    x[index_] = x_;
    return std::nullopt;
  }
  bool inverse(std::span<double>, std::span<double>) const override { return true; }
  std::string definition() const override { return "test"; }

 private:
  std::size_t index_;
  double x_;
};

TEST(OpenMapTest, AProjectedPositionBeyondTheReadersBoundIsAnErrorOnItsLine) {
  struct Case {
    double x;
    const char* says;
  };
  const Case cases[] = {
      {1e20, "beyond 1e18"},
      {std::numeric_limits<double>::infinity(), "not finite"},
      {std::nan(""), "not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    OpenOptions options;
    options.projection = [&](Vec2, std::string&) {
      return std::make_shared<OnePlaceMoved>(2, c.x);  // B, on line 4
    };
    const OpenedMap opened = openMapFromText(kMap, "moved.flm", options);
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->line, 4);
    EXPECT_NE(opened.error->message.find(c.says), std::string::npos) << opened.error->message;
    EXPECT_FALSE(opened.map);
  }
  // Far, but inside the bound: laid out.
  OpenOptions options;
  options.projection = [](Vec2, std::string&) { return std::make_shared<OnePlaceMoved>(2, 1e17); };
  EXPECT_FALSE(openMapFromText(kMap, "moved.flm", options).error);
}

TEST(OpenMapTest, AMinimumFlowLeavesOutSmallerDestinationsBeforeTheLayout) {
  OpenOptions options;
  options.minFlow = 3.0f;  // B carries exactly 3 and stays
  const OpenedMap opened = openMapFromText(kMap, "m.flm", options);
  ASSERT_TRUE(opened.map) << opened.error->toString();
  EXPECT_EQ(opened.leftOut.destinations, 1u);
  EXPECT_EQ(opened.leftOut.flow, 2.0);
  EXPECT_EQ(opened.leftOut.totalFlow, 10.0);
  const DataSet& data = opened.map->data;
  ASSERT_EQ(data.destinations().size(), 2u);
  EXPECT_EQ(data.destinations()[1]->name, "B");
  EXPECT_EQ(opened.map->root->flow, 8.0f);
  // C, at -10, -4, no longer counts to the extents.
  EXPECT_EQ(data.minCorner(), (Vec2{0, 0}));
  EXPECT_EQ(data.maxCorner(), (Vec2{10, 10}));

  // What is left keeps its lines: with A left out, the place after B is C, on line 4.
  options.minFlow = 2.5f;
  const char* const map = "Src, 0, 0\nA, 10, 0, 1\nB, 0, 10, 3\nC, -10, -4, 4\n";
  options.projection = [](Vec2, std::string&) { return std::make_shared<OnePlaceMoved>(2, 1e20); };
  const OpenedMap moved = openMapFromText(map, "lines.flm", options);
  ASSERT_TRUE(moved.error);
  EXPECT_EQ(moved.error->line, 4);
}

// A width reference so far below the map's flows that its strokes cannot be drawn is named as
// the cause; references that leave the strokes drawable give a map, however wide.
TEST(OpenMapTest, AWidthReferenceTooSmallToDrawIsNamed) {
  for (const float reference : {1e-38f, std::numeric_limits<float>::denorm_min()}) {
    SCOPED_TRACE(reference);
    OpenOptions options;
    options.scene.widthReference = reference;
    const OpenedMap opened = openMapFromText(kMap, "m.flm", options);
    ASSERT_TRUE(opened.error);
    EXPECT_TRUE(opened.undrawable);
    EXPECT_NE(opened.error->message.find("the width reference"), std::string::npos)
        << opened.error->toString();
    EXPECT_NE(opened.error->message.find("total flow is 10"), std::string::npos);
  }
  OpenOptions options;
  for (const float reference : {1e-3f, 1e-30f}) {
    options.scene.widthReference = reference;
    EXPECT_FALSE(openMapFromText(kMap, "m.flm", options).error) << reference;
  }
  // Flows that cancel overflow against their own total too: the reference takes no blame.
  options.scene.widthReference = 1e-30f;
  const OpenedMap cancelling = openMapFromText(
      "S, 0, 0\nA, 10, 0, 1e30\nB, 10.5, 0, -1e30\nC, 0, 20, 1e-30\n", "c.flm", options);
  ASSERT_TRUE(cancelling.error);
  EXPECT_EQ(cancelling.error->message.find("width reference"), std::string::npos);
}

}  // namespace
}  // namespace flowmap
