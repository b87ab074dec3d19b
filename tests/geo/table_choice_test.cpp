// What the side panel chooses of imported tables, without a window: the map of a choice, the
// width reference shared by all count columns, and the flowmap-import command that makes the
// same map, run through the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "geo/table_choice.h"
#include "output/export_options.h"

namespace flowmap::geo {
namespace {

const std::string kFixtures = FLOWMAP_GEO_FIXTURE_DIR;
const std::string kNodes = kFixtures + "/raw/jfm_refugee-nodes.csv.gz";
const std::string kFlows = kFixtures + "/raw/jfm_refugee-flows.csv.gz";

std::optional<FlowTables> readNamed(const std::string& locations, const std::string& flows,
                                    std::initializer_list<std::pair<Role, const char*>> pairs) {
  RoleNames names;
  for (const auto& [role, name] : pairs) names[static_cast<std::size_t>(role)] = name;
  LoadError error;
  auto tables = readFlowTables(locations, flows, names, error);
  EXPECT_TRUE(tables) << error.toString();
  return tables;
}

std::size_t columnNamed(const FlowTables& tables, const std::string& name) {
  for (std::size_t i = 0; i < tables.countColumns.size(); ++i) {
    if (tables.countColumns[i] == name) return i;
  }
  ADD_FAILURE() << "no count column " << name;
  return 0;
}

// Runs flowmap-import with the arguments; its standard output, or nothing when it failed.
std::optional<std::string> runImporter(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {FLOWMAP_IMPORTER};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::FILE* pipe = popen((shellCommand(words) + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

// The refugee tables have a count column a year: with the same widths, each year's strokes
// measure their flow against the source's largest year, in either direction.
TEST(TableChoiceTest, SameWidthsTakeTheLargestTotalOverAllCountColumns) {
  const auto tables = readNamed(kNodes, kFlows, {{Role::Count, "2009"}});
  ASSERT_TRUE(tables);
  ASSERT_EQ(tables->countColumns.size(), 35u);
  const std::size_t somalia = tables->placeById.at("SOM");
  for (const FlowDirection direction : {FlowDirection::Out, FlowDirection::In}) {
    SCOPED_TRACE(direction == FlowDirection::Out ? "out" : "in");
    // Each year's own map, as flowmap-import makes it.
    double largest = 0.0;
    std::size_t years = 0;
    for (std::size_t column = 0; column < tables->countColumns.size(); ++column) {
      LoadError error;
      const auto map = makeFlowMap(*tables, somalia, {direction, column, 0.0}, error);
      ASSERT_TRUE(map) << error.toString();
      largest = std::max(largest, map->totalFlow);
      years += map->totalFlow > 0.0 ? 1 : 0;
    }
    ASSERT_GT(years, 1u);
    EXPECT_NEAR(largestTotal(*tables, somalia, direction), largest, largest * 1e-7);

    TableChoice choice{somalia, {direction, columnNamed(*tables, "2009"), 500.0}, true};
    LoadError error;
    const auto chosen = makeChosenMap(*tables, choice, error);
    ASSERT_TRUE(chosen) << error.toString();
    ASSERT_TRUE(chosen->widthReference);
    EXPECT_NEAR(*chosen->widthReference, largest, largest * 1e-6);
    // The map itself is the one of the column and the minimum.
    const auto plain = makeFlowMap(*tables, somalia, choice.map, error);
    ASSERT_TRUE(plain);
    EXPECT_EQ(chosen->map.text, plain->text);

    choice.sameWidths = false;
    EXPECT_FALSE(makeChosenMap(*tables, choice, error)->widthReference);
  }

  // One count column: nothing to share, the map's own total is the reference.
  const auto single = readNamed(kFixtures + "/locations.csv", kFixtures + "/flows.csv", {});
  ASSERT_TRUE(single);
  LoadError error;
  const auto one = makeChosenMap(*single, {single->placeById.at("SOM"), {}, true}, error);
  ASSERT_TRUE(one) << error.toString();
  EXPECT_FALSE(one->widthReference);
}

// The command names what the guesses would not find and what is not the default; the program
// then makes the very map the window made, written to standard output with -o -.
TEST(TableChoiceTest, TheImportCommandMakesTheSameMap) {
  const auto refugees = readNamed(kNodes, kFlows, {{Role::Count, "2009"}});
  const auto counties = readNamed(kFixtures + "/raw/mfm_centroids_counties_slice.csv",
                                  kFixtures + "/raw/mfm_06_net_slice.csv",
                                  {{Role::Id, "FIPS"},
                                   {Role::Origin, "placeA_FIPS"},
                                   {Role::Dest, "placeB_FIPS"},
                                   {Role::Count, "AtoB"}});
  ASSERT_TRUE(refugees && counties);
  struct Case {
    const char* what;
    const FlowTables& tables;
    const char* origin;
    const char* column;
    FlowDirection direction;
    double minFlow;
    std::vector<std::string> options;  // after LOCATIONS FLOWS --origin ID
  };
  const Case cases[] = {
      {"as imported",
       *refugees,
       "SOM",
       "2009",
       FlowDirection::Out,
       0.0,
       {"--column", "count=2009", "-o", "-"}},
      {"another year, into the source, a minimum",
       *refugees,
       "SOM",
       "1995",
       FlowDirection::In,
       12.5,
       {"--column", "count=1995", "--direction", "in", "--min-flow", "12.5", "-o", "-"}},
      {"columns named, another count column",
       *counties,
       "6001",
       "BtoA",
       FlowDirection::Out,
       0.0,
       {"--column", "id=FIPS", "--column", "origin=placeA_FIPS", "--column", "dest=placeB_FIPS",
        "--column", "count=BtoA", "-o", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadError error;
    const auto source = findOrigin(c.tables, c.origin, error);
    ASSERT_TRUE(source) << error.toString();
    const TableChoice choice{
        *source, {c.direction, columnNamed(c.tables, c.column), c.minFlow}, true};
    const auto arguments = importArguments(c.tables, choice);
    ASSERT_TRUE(arguments);
    std::vector<std::string> expected = {c.tables.locationsPath, c.tables.flowsPath, "--origin",
                                         c.origin};
    expected.insert(expected.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(*arguments, expected);

    const auto chosen = makeChosenMap(c.tables, choice, error);
    ASSERT_TRUE(chosen) << error.toString();
    ASSERT_FALSE(chosen->map.destinations.empty());
    const auto made = runImporter(*arguments);
    ASSERT_TRUE(made) << shellCommand(*arguments);
    EXPECT_EQ(*made, chosen->map.text);
  }
}

// Names left to the ids although the table has a name column: no option says that.
TEST(TableChoiceTest, NoCommandWhenTheOptionsCannotSayHowTheTablesWereMade) {
  LoadError error;
  const auto places = readTable(kFixtures + "/locations.csv", error);
  const auto flows = readTable(kFixtures + "/flows.csv", error);
  ASSERT_TRUE(places && flows) << error.toString();
  RoleColumns columns;
  ASSERT_FALSE(findColumns(*places, *flows, {}, columns));
  ASSERT_TRUE(columns[static_cast<std::size_t>(Role::Name)]);
  const auto guessed = makeFlowTables(*places, *flows, columns, error);
  columns[static_cast<std::size_t>(Role::Name)].reset();
  const auto idsAsNames = makeFlowTables(*places, *flows, columns, error);
  ASSERT_TRUE(guessed && idsAsNames) << error.toString();
  const TableChoice choice{guessed->placeById.at("SOM"), {}, false};
  EXPECT_TRUE(importArguments(*guessed, choice));
  EXPECT_FALSE(importArguments(*idsAsNames, choice));

  // A count column without a name: "--column count=" would be a usage error.
  const auto named = parseTextTable("id,name,lat,lon\nA,a,1,2\nB,b,3,4\n", "l.csv", error);
  const auto unnamed = parseTextTable("origin,dest,\nA,B,1\n", "f.csv", error);
  ASSERT_TRUE(named && unnamed) << error.toString();
  const RoleColumns roles = {0, 1, 2, 3, 0, 1, 2};
  const auto unnamedCount = makeFlowTables(*named, *unnamed, roles, error);
  ASSERT_TRUE(unnamedCount) << error.toString();
  EXPECT_FALSE(importArguments(*unnamedCount, {unnamedCount->placeById.at("A"), {}, false}));
}

}  // namespace
}  // namespace flowmap::geo
