/*
 * Tests reading a map into a DataSet through loadFromText, or through load for fixture files. Each
 * destination line's fields are read as decimal numbers starting after each comma. Lowercase "e"
 * lines switch edge routing. A bad line gives an error naming the file, the line and the field. A
 * failed load keeps the previous map as it was. Most tests are tables of cases, each loaded into a
 * fresh DataSet and checked for its source, destinations, corners and routing flag.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/data_set.h"

namespace flowmap {
namespace {

// FLOWMAP_FIXTURE_DIR comes from the build; each fixture path appends "/name.flm" to it.
const std::string kFixtures = FLOWMAP_FIXTURE_DIR;

// One destination line with the name and the three floats it must read back as.
struct LineCase {
  const char* line;
  const char* name;
  float x, y, flow;
};

TEST(ReaderTest, DestinationLinesReadLikeAtofFromTheCharacterAfterEachComma) {
  // Each field takes its longest decimal prefix, like atof: "1e" reads 1, "+2." reads 2, and
  // "0x10" reads 0 because only the leading 0 is taken.
  const LineCase cases[] = {
      {"Depot, 2.0, 48.8, 120", "Depot", 2.0f, 48.8f, 120.0f},
      {"A,12,5,7", "A", 12, 5, 7},  // no blind skip of the character after a comma
      {"A,  1,  2,  3", "A", 1, 2, 3},
      {"A, -1.5e2, 2, 3 extra, 9", "A", -150, 2, 3},
      {", 1, 2, 3", "", 1, 2, 3},
      {"East, 1, 2, 3", "East", 1, 2, 3},
      {" #x, 1, 2, 3", " #x", 1, 2, 3},  // not a comment: the first character is a space
      {"  Spaced  , 1, 2, 3", "  Spaced  ", 1, 2, 3},
      {"A, 1e, +2., .5", "A", 1, 2, 0.5f},
      {"A, 0x10, 1e-50, 3", "A", 0, 0, 3},  // decimal prefixes only; underflow reads as 0
      {"A,\t7,\v8,\f9", "A", 7, 8, 9},
  };
  for (const auto& c : cases) {
    DataSet data;
    // The source line comes first, so c.line is the file's only destination; the source's flow of
    // 500 is there to show it is dropped.
    ASSERT_FALSE(data.loadFromText(std::string("Src, 10, 20, 500\n") + c.line, "t.flm")) << c.line;
    ASSERT_EQ(data.destinations().size(), 1u) << c.line;
    const FlowNode* node = data.destinations()[0];
    EXPECT_EQ(node->name, c.name);
    EXPECT_EQ(node->position, (Vec2{c.x, c.y})) << c.line;
    EXPECT_EQ(node->flow, c.flow) << c.line;
    EXPECT_EQ(node->kind, NodeKind::Destination);
    // Every destination gets a box centred on its position, 0.6 out from it each way.
    EXPECT_EQ(node->box->center(), node->position);
    EXPECT_EQ(node->box->halfWidth(), 0.6f);
    EXPECT_EQ(node->box->halfHeight(), 0.6f);
    EXPECT_EQ(data.source()->flow, 0.0f);  // the source's flow field is ignored
    EXPECT_EQ(data.source()->position, (Vec2{10, 20}));
  }
}

TEST(ReaderTest, LowercaseELinesSwitchEdgeRoutingAndMakeNoNode) {
  const struct {
    const char* line;
    bool routing;
  } cases[] = {
      {"e1", true},         {"e0", false}, {"e", false}, {"ex", false}, {"east, 1, 2, 3", false},
      {"e1 and more", true}};
  for (const auto& c : cases) {
    DataSet data;
    // The leading "e1" turns routing on, so each case expecting false shows that its own line
    // turned it off. Only "e1" and "e1 and more" leave it on, and no case line adds a destination,
    // not even "east, 1, 2, 3".
    ASSERT_FALSE(data.loadFromText(std::string("e1\nSrc, 0, 0\n") + c.line + "\n", "t.flm"));
    EXPECT_EQ(data.edgeRoutingEnabled(), c.routing) << c.line;
    EXPECT_TRUE(data.destinations().empty()) << c.line;
  }
}

// line is the line number the error must report; message is text that must appear in it.
struct ErrorCase {
  const char* text;
  int line;
  const char* message;
};

TEST(ReaderTest, BadLinesAreErrorsNamingFileLineAndField) {
  const ErrorCase cases[] = {
      {"Src, 0, 0\nA, x, y, z\n", 2, "field \"x\" holds no number"},
      {"Src, 0, 0\nA, 1, 2\n", 2, "missing field \"flow\""},
      {"Src, 0, 0\n\nA\n", 3, "missing field \"x\""},
      {"Src, 0, 0\nA, 1, 2,\n", 2, "field \"flow\" holds no number"},
      {"Src, 0, 0\nA, 1e39, 2, 3\n", 2, "field \"x\" is too large for a 32-bit float"},
      {"Src, 0, 0\nA, 1, 2, -1e400\n", 2, "field \"flow\" is too large for a 32-bit float"},
      {"Src, 0, 0\nA, inf, 2, 3\n", 2, "field \"x\" is not a finite number"},
      {"Src, 0, 0\nA, 1, -NaN, 3\n", 2, "field \"y\" is not a finite number"},
      {"# c\nSrc, 1\n", 2, "missing field \"y\""},
      {"# only a comment\n\n", 0, "no data line"},
      {"", 0, "no data line"},
  };
  for (const auto& c : cases) {
    DataSet data;
    const auto error = data.loadFromText(c.text, "map.flm");
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->file, "map.flm");
    EXPECT_EQ(error->line, c.line) << c.text;
    EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
    EXPECT_FALSE(data.isLoaded());
  }
}

TEST(ReaderTest, ErrorMessagesReadFileColonLine) {
  DataSet data;
  const auto error = data.load(kFixtures + "/missing_flow.flm");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->toString(),
            kFixtures +
                "/missing_flow.flm:3: missing field \"flow\" (a destination line needs: "
                "name, x, y, flow)");
  const auto missing = data.load(kFixtures + "/does_not_exist.flm");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->line, 0);
  EXPECT_EQ(missing->toString(),
            kFixtures + "/does_not_exist.flm: cannot open file: No such file or directory");
}

TEST(ReaderTest, FailedLoadKeepsThePreviousMapUntouched) {
  DataSet data;
  ASSERT_FALSE(data.load(kFixtures + "/comments_and_routing.flm"));
  FlowNode* source = data.source();
  const auto destinations = data.destinations();
  // A bad field, a file with no data line and an unopenable file must each leave the same source
  // pointer, destination list, routing flag and corners.
  for (const char* bad : {"/missing_flow.flm", "/no_data_line.flm", "/does_not_exist.flm"}) {
    EXPECT_TRUE(data.load(kFixtures + bad));
    EXPECT_EQ(data.source(), source);
    EXPECT_EQ(data.source()->name, "Factory");
    EXPECT_EQ(data.destinations(), destinations);
    EXPECT_TRUE(data.isLoaded());
    EXPECT_TRUE(data.edgeRoutingEnabled());
    EXPECT_EQ(data.minCorner(), (Vec2{2.0f, 48.8f}));
  }
}

TEST(ReaderTest, FixtureFiles) {
  DataSet commented;
  ASSERT_FALSE(commented.load(kFixtures + "/comments_and_routing.flm"));
  DataSet crlf;
  ASSERT_FALSE(crlf.load(kFixtures + "/crlf.flm"));
  for (const DataSet* data : {&commented, &crlf}) {
    EXPECT_EQ(data->source()->name, "Factory");
    ASSERT_EQ(data->destinations().size(), 2u);
    EXPECT_EQ(data->destinations()[0]->name, "Depot A");
    EXPECT_EQ(data->destinations()[1]->name, "Depot B");
    EXPECT_EQ(data->destinations()[1]->flow, 75.5f);
    EXPECT_EQ(data->minCorner(), (Vec2{2.0f, 48.8f}));
    EXPECT_EQ(data->maxCorner(), (Vec2{13.4f, 52.5f}));
  }
  EXPECT_TRUE(commented.edgeRoutingEnabled());  // the last "e" line wins
  EXPECT_FALSE(crlf.edgeRoutingEnabled());

  DataSet longLine;
  ASSERT_FALSE(longLine.load(kFixtures + "/long_line.flm"));
  ASSERT_EQ(longLine.destinations().size(), 2u);  // nothing after a long line is lost
  // The long name must come back whole, 17 * 20 = 340 characters.
  EXPECT_EQ(longLine.destinations()[0]->name.size(), 17u * 20u);
  EXPECT_EQ(longLine.destinations()[1]->name, "After");

  DataSet extents;
  ASSERT_FALSE(extents.load(kFixtures + "/extents.flm"));
  EXPECT_EQ(extents.minCorner(), (Vec2{-3, -2}));
  EXPECT_EQ(extents.maxCorner(), (Vec2{5, 4}));
}

// A source with no destinations puts both corners at its own position, (3, 4).
TEST(ReaderTest, EachLoadStartsAfreshWithRoutingOff) {
  DataSet data;
  ASSERT_FALSE(data.load(kFixtures + "/comments_and_routing.flm"));
  ASSERT_TRUE(data.edgeRoutingEnabled());
  ASSERT_FALSE(data.loadFromText("Alone, 3, 4\n", "alone.flm"));
  EXPECT_FALSE(data.edgeRoutingEnabled());
  EXPECT_TRUE(data.destinations().empty());
  EXPECT_EQ(data.source()->name, "Alone");
  EXPECT_EQ(data.minCorner(), (Vec2{3, 4}));
  EXPECT_EQ(data.maxCorner(), (Vec2{3, 4}));
}

}  // namespace
}  // namespace flowmap
