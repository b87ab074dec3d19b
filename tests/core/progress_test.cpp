// The reader and the layout tell a load's progress through a plain callback, and stop when it
// answers so: a stopped read leaves the data set as it was, a stopped layout says so, and
// asking changes nothing in the tree that is built.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/random_map.h"
#include "data/data_set.h"
#include "data/progress.h"
#include "export/json_writer.h"
#include "layout/pipeline.h"

namespace flowmap {
namespace {

std::string randomMap(int destinations, bool routing) {
  return bench::randomMap(destinations, 5, routing);
}

struct Report {
  LoadStage stage;
  double fraction;
};

// Records every report and answers stop at the report numbered stopAt (0-based; -1: never).
struct Recorder {
  std::vector<Report> reports;
  int stopAt = -1;

  ProgressCallback callback() {
    return [this](LoadStage stage, double fraction) {
      reports.push_back({stage, fraction});
      return static_cast<int>(reports.size()) - 1 != stopAt;
    };
  }
};

// Stages never go back, and within a stage the share done never shrinks nor leaves [0, 1].
void expectInOrder(const std::vector<Report>& reports) {
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_GE(reports[i].fraction, 0.0) << i;
    EXPECT_LE(reports[i].fraction, 1.0) << i;
    if (i == 0) continue;
    EXPECT_GE(reports[i].stage, reports[i - 1].stage) << i;
    if (reports[i].stage == reports[i - 1].stage) {
      EXPECT_GE(reports[i].fraction, reports[i - 1].fraction) << i;
    }
  }
}

std::size_t count(const std::vector<Report>& reports, LoadStage stage) {
  std::size_t n = 0;
  for (const Report& r : reports) n += r.stage == stage ? 1 : 0;
  return n;
}

TEST(ProgressTest, ReaderReportsAsItGoesAndAStopLeavesTheDataSetAsItWas) {
  const std::string text = randomMap(60000, false);
  const auto file = std::filesystem::temp_directory_path() / "flowmap_progress_test.flm";
  {
    std::ofstream out(file, std::ios::binary);
    out << text;
  }

  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "from a file" : "from text");
    const auto load = [&](DataSet& data, const ProgressCallback& progress) {
      return fromFile ? data.load(file.string(), progress)
                      : data.loadFromText(text, "random.flm", progress);
    };

    Recorder all;
    DataSet full;
    ASSERT_FALSE(load(full, all.callback()));
    EXPECT_EQ(full.destinations().size(), 60000u);
    ASSERT_GE(all.reports.size(), 3u) << "a large file reports more than once";
    EXPECT_EQ(count(all.reports, LoadStage::Reading), all.reports.size());
    expectInOrder(all.reports);
    EXPECT_GT(all.reports.back().fraction, 0.5);

    // Stopped at the first report, and at a later one: the earlier map stays.
    for (const int stopAt : {0, static_cast<int>(all.reports.size()) - 1}) {
      DataSet data;
      ASSERT_FALSE(data.loadFromText("Old, 1, 2\nA, 3, 4, 5\n", "old.flm"));
      Recorder stopper;
      stopper.stopAt = stopAt;
      const auto error = load(data, stopper.callback());
      ASSERT_TRUE(error);
      EXPECT_TRUE(error->cancelled);
      EXPECT_EQ(static_cast<int>(stopper.reports.size()), stopAt + 1) << "nothing asked after";
      ASSERT_NE(data.source(), nullptr);
      EXPECT_EQ(data.source()->name, "Old");
      EXPECT_EQ(data.destinations().size(), 1u);
    }
  }
  std::filesystem::remove(file);

  // A file's own error is no cancellation.
  DataSet data;
  const auto error = data.loadFromText("S, 1, 2\nA, 1, x, 3\n", "bad.flm", Recorder{}.callback());
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->cancelled);
}

std::string treeJson(DataSet& data, FlowNode* root) {
  std::string json;
  EXPECT_FALSE(writeLayoutJson(json, data, root, Scene{}));
  return json;
}

TEST(ProgressTest, LayoutReportsClusteringThenRoutingAndBuildsTheSameTree) {
  for (const bool routing : {false, true}) {
    SCOPED_TRACE(routing ? "edge routing" : "no routing");
    const std::string text = randomMap(20000, routing);
    DataSet plain;
    ASSERT_FALSE(plain.loadFromText(text, "random.flm"));
    const std::string expected = treeJson(plain, layoutDataSet(plain));

    DataSet watched;
    ASSERT_FALSE(watched.loadFromText(text, "random.flm"));
    Recorder recorder;
    FlowNode* root = layoutDataSet(watched, recorder.callback());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(treeJson(watched, root), expected);
    expectInOrder(recorder.reports);
    // Reports from inside the cluster search too, not only between the passes.
    EXPECT_GT(count(recorder.reports, LoadStage::Clustering), 2u);
    EXPECT_GE(count(recorder.reports, LoadStage::Routing), 3u);
    EXPECT_EQ(count(recorder.reports, LoadStage::Reading), 0u);
  }
}

TEST(ProgressTest, LayoutStopsAtWhicheverReportAnswersStop) {
  const std::string text = randomMap(20000, true);
  DataSet probe;
  ASSERT_FALSE(probe.loadFromText(text, "random.flm"));
  Recorder all;
  ASSERT_NE(layoutDataSet(probe, all.callback()), nullptr);

  // The first report, one inside the cluster search, the first of routing, the last.
  std::vector<int> stops{0, 2, static_cast<int>(all.reports.size()) - 1};
  for (std::size_t i = 0; i < all.reports.size(); ++i) {
    if (all.reports[i].stage == LoadStage::Routing) {
      stops.push_back(static_cast<int>(i));
      break;
    }
  }
  for (const int stopAt : stops) {
    SCOPED_TRACE(stopAt);
    DataSet data;
    ASSERT_FALSE(data.loadFromText(text, "random.flm"));
    Recorder stopper;
    stopper.stopAt = stopAt;
    EXPECT_EQ(layoutDataSet(data, stopper.callback()), nullptr);
    EXPECT_EQ(static_cast<int>(stopper.reports.size()), stopAt + 1) << "nothing asked after";
  }
}

}  // namespace
}  // namespace flowmap
