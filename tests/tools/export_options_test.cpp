// flowmap-export's view, width, minimum-flow and standard-input options, run as a user runs
// them: each at its default changes no byte, and each away from it does what it says.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kMap = FLOWMAP_EXAMPLES_DIR "/us_states_from_CA.flm";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string quoted(const std::string& word) {
  std::string text = "'";
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

class ExportOptionsCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::temp_directory_path() / ("flowmap-export-options-" + std::to_string(getpid())) /
             test->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder.parent_path()); }

  // Runs the exporter with the arguments (already quoted for the shell) and returns its exit
  // status; what it printed on standard error goes to said.
  int run(const std::string& arguments, std::string& said) {
    const fs::path errors = folder / "stderr.txt";
    const std::string command =
        quoted(FLOWMAP_EXPORTER) + " " + arguments + " 2>" + quoted(errors.string());
    const int status = std::system(command.c_str());
    said = readFile(errors);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The export of the example map with extra arguments, as bytes.
  std::string exported(const std::string& format, const std::string& extra,
                       const std::string& input = quoted(kMap)) {
    const fs::path out = folder / ("out." + format);
    std::string said;
    EXPECT_EQ(
        run("--format " + format + " " + extra + " -o " + quoted(out.string()) + " " + input, said),
        0)
        << said;
    return readFile(out);
  }

  fs::path folder;
};

// The numbers in text that follow key ("flow":, "width":, …), in order.
std::vector<float> numbersAfter(const std::string& text, const std::string& key) {
  std::vector<float> values;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const char* begin = text.data() + at + key.size();
    float value = 0.0f;
    std::from_chars(begin, text.data() + text.size(), value);
    values.push_back(value);
  }
  return values;
}

// The first two numbers after key, separated by a comma ("min":[x,y]).
std::array<float, 2> pointAfter(const std::string& text, const std::string& key) {
  std::array<float, 2> point{};
  const char* at = text.data() + text.find(key) + key.size();
  const char* end = text.data() + text.size();
  at = std::from_chars(at, end, point[0]).ptr + 1;
  std::from_chars(at, end, point[1]);
  return point;
}

std::string shortest(float value) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

TEST_F(ExportOptionsCliTest, EachOptionAtItsDefaultChangesNoByte) {
  const std::string json = exported("json", "");
  // The extents' centre, as the view computes it, at zoom 1 with the default scales.
  const auto low = pointAfter(json, "\"min\":[");
  const auto high = pointAfter(json, "\"max\":[");
  const float cx = (low[0] + high[0]) / 2.0f;
  const float cy = (low[1] + high[1]) / 2.0f;
  const std::string view = "--view " + shortest(cx) + "," + shortest(cy) + ",1 --scale 1,1.45";
  for (const std::string format : {"svg", "png"}) {
    SCOPED_TRACE(format);
    EXPECT_TRUE(exported(format, "--place-labels --legend") ==
                exported(format, "--place-labels --legend " + view));
  }

  // The map's own total flow as the width reference, and a minimum below every flow.
  const float total = numbersAfter(json, "\"flow\":").front();
  const std::string same = "--width-reference " + shortest(total) + " --min-flow 0";
  EXPECT_TRUE(json == exported("json", same));
  EXPECT_TRUE(exported("geojson", "") == exported("geojson", same));
  EXPECT_TRUE(exported("svg", "--legend") == exported("svg", "--legend " + same));
}

TEST_F(ExportOptionsCliTest, AWidthReferenceTakesThePlaceOfTheTotalInEveryStroke) {
  const std::string plain = exported("geojson", "");
  const float total = numbersAfter(exported("json", ""), "\"flow\":").front();
  const float reference = 3.0f * total;
  const std::string geojson = exported(
      "geojson", "--min-width 0.25 --max-width 4 --width-reference " + shortest(reference));
  const std::vector<float> flows = numbersAfter(geojson, "\"kind\":\"stroke\",\"flow\":");
  const std::vector<float> widths = numbersAfter(geojson, "\"width\":");
  ASSERT_FALSE(flows.empty());
  ASSERT_EQ(flows.size(), widths.size());
  EXPECT_EQ(flows, numbersAfter(plain, "\"kind\":\"stroke\",\"flow\":"));
  for (std::size_t i = 0; i < flows.size(); ++i) {
    const double share = static_cast<double>(flows[i]) / static_cast<double>(reference);
    const auto expected = static_cast<float>((1.0 - share) * 0.25 + share * 4.0);
    EXPECT_EQ(widths[i], expected) << "stroke " << i << ", flow " << flows[i];
  }
}

TEST_F(ExportOptionsCliTest, AMinimumFlowLeavesOutSmallerDestinationsAndSaysSo) {
  // Counted from the file itself: destinations are the data lines after the first.
  std::ifstream in(kMap);
  std::string line;
  int places = 0, below = 0;
  double belowFlow = 0.0;
  for (bool source = true; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line[0] == 'e') continue;
    if (source) {
      source = false;
      continue;
    }
    ++places;
    const double flow = std::strtod(line.substr(line.rfind(',') + 1).c_str(), nullptr);
    if (flow < 20000) {
      ++below;
      belowFlow += flow;
    }
  }
  ASSERT_GT(below, 1);

  const fs::path out = folder / "small.json";
  std::string said;
  ASSERT_EQ(run("--min-flow 20000 -o " + quoted(out.string()) + " " + quoted(kMap), said), 0);
  EXPECT_NE(said.find(kMap + ": left out " + std::to_string(below) +
                      " destinations with a flow below 20,000, carrying "),
            std::string::npos)
      << said;
  const std::string json = readFile(out);
  EXPECT_EQ(numbersAfter(json, "{\"text\":").size(), static_cast<std::size_t>(places - below + 1));
  const float total = numbersAfter(exported("json", ""), "\"flow\":").front();
  EXPECT_NEAR(numbersAfter(json, "\"flow\":").front(), static_cast<double>(total) - belowFlow, 0.5);
}

TEST_F(ExportOptionsCliTest, StandardInputIsReadLikeTheFile) {
  const std::string piped = "- < " + quoted(kMap);
  EXPECT_TRUE(exported("json", "") == exported("json", "", piped));
  EXPECT_TRUE(exported("svg", "--legend") == exported("svg", "--legend", piped));
  // Through flowmap-export-geo, which the exporter hands a projected export to.
  EXPECT_TRUE(exported("svg", "--projection equal-earth") ==
              exported("svg", "--projection equal-earth", piped));

  // Messages name standard input and the line.
  const fs::path bad = folder / "bad.flm";
  std::ofstream(bad) << "Source, 0, 0\nA, 1, 1, many\n";
  std::string said;
  EXPECT_EQ(run("- < " + quoted(bad.string()), said), 1);
  EXPECT_NE(said.find("<stdin>:2: field \"flow\" holds no number"), std::string::npos) << said;
}

}  // namespace
