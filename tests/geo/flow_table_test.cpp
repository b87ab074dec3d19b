// Flow tables: CSV through OGR (byte-order mark, quoted names, columns in any order and case),
// the .flm it makes, and errors that name the file and the line.
#include <gtest/gtest.h>

#include <string>

#include "data/data_set.h"
#include "geo/flow_table.h"

namespace flowmap::geo {
namespace {

const std::string kFixtures = FLOWMAP_GEO_FIXTURE_DIR;

FlowTables readTables(const std::string& locations, const std::string& flows) {
  LoadError error;
  auto tables = readFlowTables(kFixtures + "/" + locations, kFixtures + "/" + flows, error);
  EXPECT_TRUE(tables) << error.toString();
  return tables ? *tables : FlowTables{};
}

TEST(FlowTableTest, ReadsQuotedNamesBehindAByteOrderMark) {
  const FlowTables tables = readTables("locations.csv", "flows.csv");
  ASSERT_EQ(tables.places.size(), 5u);
  EXPECT_EQ(tables.places[0].id, "SOM");
  EXPECT_EQ(tables.places[0].name, "Mogadishu, Somalia");
  EXPECT_DOUBLE_EQ(tables.places[0].lon, 45.34);
  EXPECT_DOUBLE_EQ(tables.places[0].lat, 2.04);
  EXPECT_EQ(tables.places[1].name, "Nairobi\nKenya");
  EXPECT_EQ(tables.places[2].name, "Addis \"Ababa\"");
  EXPECT_EQ(tables.flows.size(), 9u);
}

TEST(FlowTableTest, MakesAMapOfTheOriginsFlowsWithRepeatedPairsAddedUp) {
  const FlowTables tables = readTables("locations.csv", "flows.csv");
  LoadError error;
  const auto out = makeFlowMap(tables, "SOM", FlowDirection::Out, error);
  ASSERT_TRUE(out) << error.toString();
  const std::string header = "# made by flowmap-import from " + kFixtures + "/locations.csv and " +
                             kFixtures + "/flows.csv\n# origin SOM, flows out of it\n";
  EXPECT_EQ(out->text, header +
                           "Mogadishu; Somalia, 45.34, 2.04\n"
                           "Nairobi Kenya, 36.82, -1.29, 125\n"
                           "Addis \"Ababa\", 38.75, 9.03, 50\n"
                           " #Hash, 10, 10, 3\n");
  EXPECT_EQ(out->destinations, 3u);
  EXPECT_EQ(out->selfFlowsSkipped, 1u);
  EXPECT_EQ(out->nonPositiveSkipped, 2u);  // SWZ 0 and HSH -4
  EXPECT_EQ(out->namesChanged, 3u);        // the comma, the line break, the leading "#"
  EXPECT_EQ(importNotes(*out).size(), 2u);

  // The map reads back as the reader sees it: the changed names are whole names.
  DataSet data;
  ASSERT_FALSE(data.loadFromText(out->text, "imported.flm"));
  EXPECT_EQ(data.source()->name, "Mogadishu; Somalia");
  ASSERT_EQ(data.destinations().size(), 3u);
  EXPECT_EQ(data.destinations()[2]->name, " #Hash");
  EXPECT_EQ(data.destinations()[0]->flow, 125.0f);

  // Flows into Somalia: from Ethiopia and Kenya; a name starting with e keeps off the
  // edge-routing switch.
  const auto in = makeFlowMap(tables, "SOM", FlowDirection::In, error);
  ASSERT_TRUE(in);
  EXPECT_NE(in->text.find("Addis \"Ababa\", 38.75, 9.03, 30\nNairobi Kenya, 36.82, -1.29, 12.5\n"),
            std::string::npos)
      << in->text;
  const auto swaziland = makeFlowMap(tables, "SWZ", FlowDirection::Out, error);
  ASSERT_TRUE(swaziland);
  EXPECT_NE(swaziland->text.find("\n eSwatini, 31.47, -26.52\n"), std::string::npos);
}

TEST(FlowTableTest, OriginsAreListedByTotalFlow) {
  const FlowTables tables = readTables("locations.csv", "flows.csv");
  const auto out = placesByTotal(tables, FlowDirection::Out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(tables.places[out[0].place].id, "SOM");
  EXPECT_DOUBLE_EQ(out[0].total, 178.0);  // 100 + 50 + 25 + 3; self and non-positive left out
  EXPECT_EQ(tables.places[out[1].place].id, "ETH");
  EXPECT_EQ(tables.places[out[2].place].id, "KEN");
  const auto in = placesByTotal(tables, FlowDirection::In);
  ASSERT_EQ(in.size(), 4u);
  EXPECT_EQ(tables.places[in[0].place].id, "KEN");
}

TEST(FlowTableTest, APointLayerServesAsLocations) {
  const FlowTables tables = readTables("places.geojson", "flows_ab.csv");
  ASSERT_EQ(tables.places.size(), 2u);
  EXPECT_EQ(tables.places[1].name, "Beta");
  EXPECT_DOUBLE_EQ(tables.places[1].lon, 13.25);
  EXPECT_DOUBLE_EQ(tables.places[1].lat, 52.5);
}

TEST(FlowTableTest, ErrorsNameTheFileTheLineAndWhatIsWrong) {
  struct Case {
    const char* locations;
    const char* flows;
    const char* file;  // the one the message names
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"locations_no_lat.csv", "flows_ab.csv", "locations_no_lat.csv", 0,
       "no column \"lat\" (the locations table needs: id, name, lat, lon)"},
      {"locations_lines.csv", "flows_no_count.csv", "flows_no_count.csv", 0,
       "no column \"count\" (the flows table needs: origin, dest, count)"},
      // A name over two lines and an empty line come before the unknown place.
      {"locations_lines.csv", "flows_unknown_dest.csv", "flows_unknown_dest.csv", 4,
       "dest 'C' is not an id in "},
      {"locations_lines.csv", "flows_bad_count.csv", "flows_bad_count.csv", 3,
       "count 'lots' is not a number"},
      {"locations_repeated_id.csv", "flows_ab.csv", "locations_repeated_id.csv", 3,
       "id 'A' is already used on line 2"},
      {"no_such_table.csv", "flows_ab.csv", "no_such_table.csv", 0, "cannot be read as a table"},
  };
  for (const Case& c : cases) {
    LoadError error;
    EXPECT_FALSE(readFlowTables(kFixtures + "/" + c.locations, kFixtures + "/" + c.flows, error))
        << c.flows;
    EXPECT_EQ(error.file, kFixtures + "/" + c.file);
    EXPECT_EQ(error.line, c.line) << error.toString();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.toString();
  }
  // The lines of a table with a name over two lines and an empty line are its own lines.
  const FlowTables tables = readTables("locations_lines.csv", "flows_ab.csv");
  EXPECT_EQ(tables.places[0].name, "Alpha\n(two lines)");

  LoadError error;
  EXPECT_FALSE(makeFlowMap(tables, "Z", FlowDirection::Out, error));
  EXPECT_EQ(error.toString(),
            kFixtures + "/locations_lines.csv: unknown origin 'Z': no place has that id");
}

}  // namespace
}  // namespace flowmap::geo
