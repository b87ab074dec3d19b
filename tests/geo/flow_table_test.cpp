// Flow tables: columns guessed or named, wide tables with many count columns, places without a
// position, the .flm it makes (and that the reader loads), and errors that name the file and
// the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "data/data_set.h"
#include "geo/flow_table.h"

namespace flowmap::geo {
namespace {

// The directory comes from a macro set at build time. Every path the tests hand to readFlowTables
// starts with it, so expected messages that name a file add the same prefix back.
const std::string kFixtures = FLOWMAP_GEO_FIXTURE_DIR;

// Reads both tables from the fixture directory. A failure is only an EXPECT, so the test carries
// on, and the function then returns an empty FlowTables rather than dereferencing an empty
// optional. The default names leave every role's column to be guessed.
FlowTables readTables(const std::string& locations, const std::string& flows,
                      const RoleNames& names = {}) {
  LoadError error;
  auto tables = readFlowTables(kFixtures + "/" + locations, kFixtures + "/" + flows, names, error);
  EXPECT_TRUE(tables) << error.toString();
  return tables ? *tables : FlowTables{};
}

// Tables from text, as a file named locations.csv and flows.csv would give them.
std::optional<FlowTables> fromText(const std::string& locations, const std::string& flows,
                                   LoadError& error, const RoleNames& names = {}) {
  // Each stage stops at the first failure, in this order: locations text, flows text, column
  // matching, building the tables. So a parse error is reported before any column problem.
  // findColumns returns its problem instead of filling error, which is why it is copied in here.
  const auto places = parseTextTable(locations, "locations.csv", error);
  if (!places) return std::nullopt;
  const auto rows = parseTextTable(flows, "flows.csv", error);
  if (!rows) return std::nullopt;
  RoleColumns columns;
  if (auto problem = findColumns(*places, *rows, names, columns)) {
    error = *problem;
    return std::nullopt;
  }
  return makeFlowTables(*places, *rows, columns, error);
}

// Each role's integer value is its index into RoleNames. Roles left out keep RoleNames' default,
// and a role listed twice keeps the last name given.
RoleNames named(std::initializer_list<std::pair<Role, const char*>> pairs) {
  RoleNames names;
  for (const auto& [role, name] : pairs) names[static_cast<std::size_t>(role)] = name;
  return names;
}

// The destinations of a map by name, with their flows, read back through the .flm reader.
std::map<std::string, float> readBack(const ImportedMap& map) {
  // error->toString() is only evaluated when the expectation fails, that is when error holds a
  // value. Keying by name means two destinations with the same name keep only the last flow. On a
  // load error the map comes back empty.
  DataSet data;
  const auto error = data.loadFromText(map.text, "imported.flm");
  EXPECT_FALSE(error) << error->toString();
  std::map<std::string, float> flows;
  if (!error) {
    for (const FlowNode* node : data.destinations()) flows[node->name] = node->flow;
  }
  return flows;
}

// Fields of the first place compare as plain values, so whatever precedes the header does not leak
// into the first id. Quoted cells keep their comma, their line break and their doubled quotes as
// one quote each.
TEST(FlowTableTest, ReadsQuotedNamesBehindAByteOrderMark) {
  const FlowTables tables = readTables("locations.csv", "flows.csv");
  ASSERT_EQ(tables.places.size(), 5u);
  EXPECT_EQ(tables.places[0].id, "SOM");
  EXPECT_EQ(tables.places[0].name, "Mogadishu, Somalia");
  EXPECT_DOUBLE_EQ(tables.places[0].lon, 45.34);
  EXPECT_DOUBLE_EQ(tables.places[0].lat, 2.04);
  EXPECT_EQ(tables.places[1].name, "Nairobi\nKenya");
  EXPECT_EQ(tables.places[2].name, "Addis \"Ababa\"");
  EXPECT_EQ(tables.rowCount(), 9u);
}

// The expected text shows the three name changes: the comma becomes a semicolon, the line break
// becomes a space, and " #Hash" gains a leading space. The source line carries only lon and lat;
// each destination line adds its flow.
TEST(FlowTableTest, MakesAMapOfTheOriginsFlowsWithRepeatedPairsAddedUp) {
  const FlowTables tables = readTables("locations.csv", "flows.csv");
  LoadError error;
  const auto out = makeFlowMap(tables, "SOM", {FlowDirection::Out}, error);
  ASSERT_TRUE(out) << error.toString();
  const std::string header = "# made by flowmap-import from " + kFixtures + "/locations.csv and " +
                             kFixtures + "/flows.csv\n# origin SOM, flows out of it\n";
  // Nairobi's 125 is two rows of the same pair added up, 100 + 25, matching the 178 total checked
  // in the next test.
  EXPECT_EQ(out->text, header +
                           "Mogadishu; Somalia, 45.34, 2.04\n"
                           "Nairobi Kenya, 36.82, -1.29, 125\n"
                           "Addis \"Ababa\", 38.75, 9.03, 50\n"
                           " #Hash, 10, 10, 3\n");
  EXPECT_EQ(out->destinations.size(), 3u);
  EXPECT_EQ(out->selfFlowsSkipped, 1u);
  EXPECT_EQ(out->nonPositiveSkipped, 2u);  // SWZ 0 and HSH -4
  EXPECT_EQ(out->namesChanged, 3u);        // the comma, the line break, the leading "#"
  // Only the number of notes is pinned here, not their wording.
  EXPECT_EQ(importNotes(tables, *out).size(), 2u);

  // The map reads back as the reader sees it: the changed names are whole names.
  DataSet data;
  // loadFromText returns an optional error, so ASSERT_FALSE means the text loaded.
  ASSERT_FALSE(data.loadFromText(out->text, "imported.flm"));
  EXPECT_EQ(data.source()->name, "Mogadishu; Somalia");
  ASSERT_EQ(data.destinations().size(), 3u);
  // The space kept in front of the name stops the line from starting with '#', which the header
  // lines use. The reader still takes the whole name, space included.
  EXPECT_EQ(data.destinations()[2]->name, " #Hash");
  EXPECT_EQ(data.destinations()[0]->flow, 125.0f);

  // Flows into Somalia: from Ethiopia and Kenya; a name starting with e keeps off the
  // edge-routing switch.
  const auto in = makeFlowMap(tables, "SOM", {FlowDirection::In}, error);
  // In this direction the counts are the flows into SOM, so the places listed are the senders.
  ASSERT_TRUE(in);
  EXPECT_NE(in->text.find("Addis \"Ababa\", 38.75, 9.03, 30\nNairobi Kenya, 36.82, -1.29, 12.5\n"),
            std::string::npos)
      << in->text;
  // When SWZ is the origin, its own line is the source line: no count, and a leading space before
  // the name.
  const auto swaziland = makeFlowMap(tables, "SWZ", {FlowDirection::Out}, error);
  ASSERT_TRUE(swaziland);
  EXPECT_NE(swaziland->text.find("\n eSwatini, 31.47, -26.52\n"), std::string::npos);
}

TEST(FlowTableTest, OriginsAreListedByTotalFlow) {
  const FlowTables tables = readTables("locations.csv", "flows.csv");
  // The third argument is the index into countColumns. The result is sorted by total, largest
  // first, and holds only places with some flow in the asked direction: three origins here, four
  // receivers below.
  const auto out = placesByTotal(tables, FlowDirection::Out, 0);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(tables.places[out[0].place].id, "SOM");
  EXPECT_DOUBLE_EQ(out[0].total, 178.0);  // 100 + 50 + 25 + 3; self and non-positive left out
  EXPECT_EQ(tables.places[out[1].place].id, "ETH");
  EXPECT_EQ(tables.places[out[2].place].id, "KEN");
  const auto in = placesByTotal(tables, FlowDirection::In, 0);
  ASSERT_EQ(in.size(), 4u);
  EXPECT_EQ(tables.places[in[0].place].id, "KEN");
}

TEST(FlowTableTest, APointLayerServesAsLocationsAndOtherShapesDoNot) {
  // A point layer gives each place's lon and lat from its geometry, and its name from an
  // attribute.
  const FlowTables tables = readTables("places.geojson", "flows_ab.csv");
  ASSERT_EQ(tables.places.size(), 2u);
  EXPECT_EQ(tables.places[1].name, "Beta");
  EXPECT_DOUBLE_EQ(tables.places[1].lon, 13.25);
  EXPECT_DOUBLE_EQ(tables.places[1].lat, 52.5);

  LoadError error;
  // This overload takes no role names. The error has no line, so toString is just "file: message".
  EXPECT_FALSE(readFlowTables(kFixtures + "/regions.geojson", kFixtures + "/flows_ab.csv", error));
  EXPECT_EQ(error.toString(), kFixtures +
                                  "/regions.geojson: holds polygons, not points: the locations "
                                  "need points, or lat and lon columns");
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
       "no column for \"lat\" (looked for lat, latitude, y); the table's columns: id, name, lon; "
       "pick one with --column lat=NAME"},
      {"locations_lines.csv", "flows_no_count.csv", "flows_no_count.csv", 0,
       "no column for \"count\" (looked for count, flow, value, weight, volume, n); the columns "
       "that hold numbers: amount; pick one with --column count=amount"},
      // A name over two lines and an empty line come before the bad count.
      {"locations_lines.csv", "flows_bad_count.csv", "flows_bad_count.csv", 3,
       "count 'lots' is not a number (an empty cell is no flow)"},
      {"locations_repeated_id.csv", "flows_ab.csv", "locations_repeated_id.csv", 3,
       "id 'A' is already used on line 2"},
      {"no_such_table.csv", "flows_ab.csv", "no_such_table.csv", 0,
       "cannot open file: No such file or directory"},
      {"no_such_layer.gpkg", "flows_ab.csv", "no_such_layer.gpkg", 0,
       "cannot open file: No such file or directory"},
  };
  // File, line and message are checked separately, and the message only has to contain the listed
  // text.
  for (const Case& c : cases) {
    LoadError error;
    EXPECT_FALSE(readFlowTables(kFixtures + "/" + c.locations, kFixtures + "/" + c.flows, error))
        << c.flows;
    EXPECT_EQ(error.file, kFixtures + "/" + c.file);
    EXPECT_EQ(error.line, c.line) << error.toString();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.toString();
  }
  // A gzip file cut short is an error, not a table that ends early.
  const std::string cut = ::testing::TempDir() + "cut_short.csv.gz";
  {
    // Only the first 20,000 bytes of the gzip file are copied, so the stream ends in mid-data. The
    // read must fail naming the cut file rather than return the rows before the cut.
    std::ifstream whole(kFixtures + "/raw/jfm_refugee-flows.csv.gz", std::ios::binary);
    std::string bytes(20'000, '\0');
    whole.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(cut, std::ios::binary) << bytes;
  }
  LoadError cutError;
  EXPECT_FALSE(readFlowTables(kFixtures + "/raw/jfm_refugee-nodes.csv.gz", cut,
                              named({{Role::Count, "2009"}}), cutError));
  EXPECT_EQ(cutError.toString(), cut + ": cannot read file: the gzip data is broken or cut short");

  // A quoted name over two lines stays one name, with its line break.
  const FlowTables tables = readTables("locations_lines.csv", "flows_ab.csv");
  EXPECT_EQ(tables.places[0].name, "Alpha\n(two lines)");
  LoadError error;
  // An origin id that is not in the table fails with the locations file named and no line number.
  EXPECT_FALSE(makeFlowMap(tables, "Z", {}, error));
  EXPECT_EQ(error.toString(),
            kFixtures + "/locations_lines.csv: unknown origin 'Z': no place has that id");
}

// Roles 0 to 3 belong to the locations table and 4 to 6 to the flows table, in the order id, name,
// lat, lon, origin, dest, count. The cases show that spaces around a header are trimmed and that
// letter case is ignored.
TEST(FlowTableTest, GuessesColumnsFromCommonNames) {
  struct Case {
    const char* locations;                         // header
    const char* flows;                             // header
    std::array<const char*, kRoleCount> expected;  // column names; "" for none
  };
  const Case cases[] = {
      {"Code,Name,Lat,Lon,region1",
       "Origin,Dest,Count",
       {"Code", "Name", "Lat", "Lon", "Origin", "Dest", "Count"}},
      {" iso , label ,LATITUDE,lng",
       "from,to,value",
       {"iso", "label", "LATITUDE", "lng", "from", "to", "value"}},
      {"key,title,y,x", "src,dst,n", {"key", "title", "y", "x", "src", "dst", "n"}},
      {"id,lat,long",
       "source,target,weight",
       {"id", "", "lat", "long", "source", "target", "weight"}},
      // Earlier names win: id before code, lon before x, flow before volume.
      {"code,ID,x,LONGITUDE,latitude,lat",
       "orig,destination,volume,flow",
       {"ID", "", "lat", "LONGITUDE", "orig", "destination", "flow"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locations) + " / " + c.flows);
    // A header and one row of empty cells: the guess looks at the names only.
    const auto withRow = [](std::string_view header) {
      return std::string(header) + "\n" +
             std::string(static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')),
                         ',') +
             "\n";
    };
    LoadError error;
    const auto l = parseTextTable(withRow(c.locations), "l.csv", error);
    const auto f = parseTextTable(withRow(c.flows), "f.csv", error);
    ASSERT_TRUE(l && f) << error.toString();
    for (std::size_t i = 0; i < kRoleCount; ++i) {
      const Table& table = i < 4 ? *l : *f;
      // match.second stays unset even where two columns fit a role under different candidate
      // names, as latitude and lat do in the last case. There the earlier candidate name wins.
      const ColumnMatch match = guessColumn(table, static_cast<Role>(i));
      EXPECT_FALSE(match.second) << roleName(static_cast<Role>(i));
      EXPECT_EQ(match.column ? table.columns()[*match.column] : std::string(), c.expected[i])
          << roleName(static_cast<Role>(i));
    }
  }
}

TEST(FlowTableTest, MissingAndAmbiguousRolesNameTheRoleAndListTheColumns) {
  // A valid pair of tables, reused by the cases that break only the other table.
  const std::string places = "id,name,lat,lon\nA,a,1,2\nB,b,3,4\n";
  const std::string flows = "origin,dest,count\nA,B,1\n";
  struct Case {
    std::string locations;
    std::string flows;
    RoleNames names;
    std::string error;
  };
  // Column numbers in messages are 1-based. An empty cell does not keep a column from counting as
  // numeric: 1975 and 2009 each have one, while the text column note is listed in neither. A named
  // role that clashes with a guessed one is an error, as is a named column that is missing.
  const Case cases[] = {
      {"code,name,lat\nA,a,1\n",
       flows,
       {},
       "locations.csv: no column for \"lon\" (looked for lon, lng, long, longitude, x); the "
       "table's columns: code, name, lat; pick one with --column lon=NAME"},
      {places,
       "Origin,Dest,1975,note,2009\nA,B,3,x,\nA,B,,y,5\n",
       {},
       "flows.csv: no column for \"count\" (looked for count, flow, value, weight, volume, n); the "
       "columns that hold numbers: 1975, 2009; pick one with --column count=2009"},
      {places,
       "Origin,Dest,note\nA,B,x\n",
       {},
       "flows.csv: no column for \"count\" (looked for count, flow, value, weight, volume, n); no "
       "column of the table holds numbers: Origin, Dest, note"},
      {"id,name,lat,Lat,lon\nA,a,1,1,2\n",
       flows,
       {},
       "locations.csv: column 3 (lat) and column 4 (Lat) both fit 'lat', so the column of \"lat\" "
       "is not clear; the table's columns: id, name, lat, Lat, lon; pick one with --column "
       "lat=NAME"},
      {"id,name,name,lat,lon\nA,,a,1,2\n",
       flows,
       {},
       "locations.csv: column 2 (name) and column 3 (name) are both named 'name', so the column "
       "of \"name\" is not clear; the table's columns: id, name, name, lat, lon; give the "
       "columns different names"},
      {places, flows, named({{Role::Id, "FIPS"}}),
       "locations.csv: no column 'FIPS' for \"id\"; the table's columns: id, name, lat, lon"},
      {places, flows, named({{Role::Origin, "dest"}}),
       "flows.csv: column 2 (dest) cannot be both \"origin\" and \"dest\""},
  };
  // error is fresh for each case, and the whole toString is compared, prefix included.
  for (const Case& c : cases) {
    LoadError error;
    EXPECT_FALSE(fromText(c.locations, c.flows, error, c.names));
    EXPECT_EQ(error.toString(), c.error);
  }

  // A repeated name is no error where no role needs it; a name given picks the column written
  // exactly so, and otherwise one that differs in case.
  LoadError error;
  // Name "name" matches the lowercase column exactly rather than "Name", so place B's name is "b".
  // Id "id" and Count "VALUE" each match a column that differs only in case. The two note columns
  // are never needed, so their repeated name raises no error.
  const auto tables = fromText(
      "ID,Name,name,lat,lon,note,note\nA,x,a,1,2,,\nB,y,b,3,4,,\n", "Origin,Dest,Value\nA,B,7\n",
      error, named({{Role::Name, "name"}, {Role::Id, "id"}, {Role::Count, "VALUE"}}));
  ASSERT_TRUE(tables) << error.toString();
  EXPECT_EQ(tables->places[1].name, "b");
  // countColumn indexes countColumns. It is the column chosen for the count role, shown by its
  // header as written.
  EXPECT_EQ(tables->countColumns[tables->countColumn], "Value");
}

TEST(FlowTableTest, AWideTableKeepsEveryCountColumnAndAnEmptyCellIsNoFlow) {
  LoadError error;
  // region holds text, so only 2007, 2008 and 2009 become count columns. Naming 2008 makes
  // countColumn 1, and the other two stay selectable.
  const auto tables = fromText("Code,Name,Lat,Lon\nS,Src,0,0\nA,Aa,1,1\nB,Bb,2,2\nC,Cc,3,3\n",
                               "Origin,Dest,region,2007,2008,2009\n"
                               "S,A,x,5,,1\n"
                               "S,B,y,,,2\n"
                               "S,A,z,,4,\n"
                               "B,S,w,3,,\n"
                               "S,S,v,,,9\n",
                               error, named({{Role::Count, "2008"}}));
  ASSERT_TRUE(tables) << error.toString();
  EXPECT_EQ(tables->countColumns, (std::vector<std::string>{"2007", "2008", "2009"}));
  EXPECT_EQ(tables->countColumn, 1u);

  // Column by column: empty cells are no flow, neither skipped nor reported.
  const std::map<std::size_t, std::map<std::string, float>> expected = {
      {0, {{"Aa", 5.0f}}}, {1, {{"Aa", 4.0f}}}, {2, {{"Aa", 1.0f}, {"Bb", 2.0f}}}};
  // Worked through: in 2007, S→A gives 5 and B→S is an inflow. In 2008, S→A gives 4. In 2009, S→A
  // gives 1, S→B gives 2 and S→S 9 is a self flow, hence one skipped.
  for (const auto& [column, flows] : expected) {
    // The MapChoice fields are direction, count column index and, as the next test uses, minimum
    // flow. The written header names the count column used.
    const auto map = makeFlowMap(*tables, "S", {FlowDirection::Out, column}, error);
    ASSERT_TRUE(map) << error.toString();
    EXPECT_EQ(readBack(*map), flows) << tables->countColumns[column];
    EXPECT_EQ(map->nonPositiveSkipped, 0u);
    EXPECT_EQ(map->selfFlowsSkipped, column == 2 ? 1u : 0u);
    EXPECT_NE(map->text.find(", count " + tables->countColumns[column] + "\n"), std::string::npos);
  }
  // Inflows in 2007: A receives 5 from S and S receives 3 from B, so A comes first. Outflows in
  // 2009 from S total 1 + 2 = 3, since the self flow of 9 is left out.
  const auto in2007 = placesByTotal(*tables, FlowDirection::In, 0);
  ASSERT_EQ(in2007.size(), 2u);
  EXPECT_EQ(tables->places[in2007[0].place].id, "A");
  EXPECT_EQ(tables->places[in2007[1].place].id, "S");
  EXPECT_EQ(placesByTotal(*tables, FlowDirection::Out, 2)[0].total, 3.0);
}

TEST(FlowTableTest, TheMinimumFlowLeavesOutSmallDestinationsAndSaysHowMuch) {
  LoadError error;
  // Repeated pairs are summed before the minimum applies: A is 4 + 1 = 5, B is 2 + 0.5 = 2.5 and C
  // is 5. With a minimum of 5, A and C stay and B drops.
  const auto tables = fromText("id,lat,lon\nS,0,0\nA,1,1\nB,2,2\nC,3,3\n",
                               "origin,dest,count\nS,A,4\nS,B,2\nS,A,1\nS,C,5\nS,B,0.5\n", error);
  ASSERT_TRUE(tables) << error.toString();
  const auto map = makeFlowMap(*tables, "S", {FlowDirection::Out, 0, 5.0}, error);
  ASSERT_TRUE(map) << error.toString();
  // A sums to exactly the minimum and stays; B (2.5) is left out.
  EXPECT_EQ(readBack(*map), (std::map<std::string, float>{{"A", 5.0f}, {"C", 5.0f}}));
  // totalFlow counts only what is written, 5 + 5 = 10. belowMinimumFlow holds what was dropped,
  // 2.5.
  EXPECT_EQ(map->belowMinimum, 1u);
  EXPECT_EQ(map->belowMinimumFlow, 2.5);
  EXPECT_EQ(map->totalFlow, 10.0);
  const auto notes = importNotes(*tables, *map);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "left out 1 destination below the minimum flow, with 2.5 in all");
}

TEST(FlowTableTest, AMapWithoutDestinationsSaysWhy) {
  LoadError error;
  // With y2000 chosen as count: S→A is 4, B→A is 1, and S→B has only a y2001 cell of 2.
  const auto tables = fromText("id,lat,lon\nS,0,0\nA,1,1\nB,2,2\n",
                               "origin,dest,y2000,y2001\nS,A,4,\nB,A,1,\nS,B,,2\n", error,
                               named({{Role::Count, "y2000"}}));
  ASSERT_TRUE(tables) << error.toString();
  struct Case {
    const char* origin;
    MapChoice choice;
    std::string note;  // "" for none
  };
  const std::string none = "the map has no destinations: no flow ";
  // S receives nothing in y2000. S's only outflow, 4, is below a minimum of 5. B's y2001 cell is
  // empty while S→B flows into it. The note names the direction, the column and the reason each
  // time.
  const Case cases[] = {
      {"S", {FlowDirection::Out, 0, 0.0}, ""},
      {"S",
       {FlowDirection::In, 0, 0.0},
       none + "into 'S' in the count column 'y2000' comes from another place with a position, so "
              "it shows the source alone (there are flows out of it)"},
      {"S",
       {FlowDirection::Out, 0, 5.0},
       none + "out of 'S' in the count column 'y2000' reaches another place with a position with "
              "the minimum flow or more, so it shows the source alone"},
      // B sends in 2000 only; in 2001 its cell is empty.
      {"B",
       {FlowDirection::Out, 1, 0.0},
       none + "out of 'B' in the count column 'y2001' reaches another place with a position, so "
              "it shows the source alone (there are flows into it)"},
  };
  // Only the note that begins with the shared prefix is compared. Notes of other kinds are
  // ignored.
  for (const Case& c : cases) {
    const auto map = makeFlowMap(*tables, c.origin, c.choice, error);
    ASSERT_TRUE(map) << error.toString();
    const auto notes = importNotes(*tables, *map);
    const auto note = std::find_if(notes.begin(), notes.end(),
                                   [&none](const std::string& n) { return n.starts_with(none); });
    EXPECT_EQ(note == notes.end() ? std::string() : *note, c.note);
    // A source alone is still a map the reader loads.
    if (map->destinations.empty()) {
      EXPECT_TRUE(readBack(*map).empty());
    }
  }
}

TEST(FlowTableTest, PlacesWithoutAPositionAreLeftOutWithTheirFlows) {
  // NaN, nan, an empty cell and a lone space all count as no position. That leaves *ST, *VA and X
  // unplaced.
  const std::string places =
      "Code,Name,Lat,Lon\nS,Src,1,2\n*ST,Stateless,NaN,NaN\nA,Aa,3,4\n*VA,Various,,\n"
      "X,Xx,nan, \n";
  LoadError error;
  const auto tables =
      fromText(places, "Origin,Dest,n\nS,*ST,5\nS,A,2\nS,*VA,1\nS,*ST,1\n*ST,S,3\n", error);
  ASSERT_TRUE(tables) << error.toString();
  EXPECT_EQ(tables->unplaced.size(), 3u);
  const auto map = makeFlowMap(*tables, "S", {}, error);
  ASSERT_TRUE(map) << error.toString();
  EXPECT_EQ(readBack(*map), (std::map<std::string, float>{{"Aa", 2.0f}}));
  EXPECT_EQ(map->unplacedSkipped, 3u);
  EXPECT_EQ(importNotes(*tables, *map),
            std::vector<std::string>{"3 places have no position (Stateless, Various, Xx); left "
                                     "out, with the 3 flows of this map that need them"});
  // Nor do they appear as sources.
  for (const PlaceTotal& total : placesByTotal(*tables, FlowDirection::Out, 0)) {
    EXPECT_TRUE(tables->places[total.place].hasPosition());
  }
  // A place without a position cannot be the source. The error gives its locations line (3), its
  // name and its id.
  EXPECT_FALSE(makeFlowMap(*tables, "*ST", {}, error));
  EXPECT_EQ(error.toString(),
            "locations.csv:3: the source 'Stateless' (*ST) has no position "
            "(its lat and lon are empty or NaN)");

  // Half a position is a mistake, not a missing value.
  EXPECT_FALSE(fromText("id,lat,lon\nS,1,\n", "origin,dest,n\nS,S,1\n", error));
  // error is reused; each failing call overwrites it. An empty lon beside a lat fails rather than
  // marking the place unplaced.
  EXPECT_EQ(error.toString(), "locations.csv:2: has a lat but no lon");
  // Hexadecimal and out-of-range numbers are rejected by name, and the offending cell is quoted in
  // the message.
  EXPECT_FALSE(fromText("id,lat,lon\nS,1,0x10\n", "origin,dest,n\nS,S,1\n", error));
  EXPECT_EQ(error.toString(),
            "locations.csv:2: lon '0x10' is not a decimal number (hexadecimal is not read)");
  EXPECT_FALSE(fromText("id,lat,lon\nS,1,1e400\n", "origin,dest,n\nS,S,1\n", error));
  EXPECT_EQ(error.toString(),
            "locations.csv:2: lon '1e400' is beyond the range of double-precision numbers");
}

TEST(FlowTableTest, NotesSayOnlyWhatWasSkippedWithTheRightPlurals) {
  // X and Y have no position, so every case carries that note. Its tail counts only this map's
  // flows that need them.
  const std::string places = "id,lat,lon\nS,0,0\nA,1,1\nB,2,2\nX,,\nY,,\n";
  struct Case {
    const char* flows;
    std::vector<std::string> notes;
  };
  // The third case skips 0 and -1 as non-positive and keeps S,B,3. S→X and S→Y are one flow each,
  // hence 2 flows.
  const Case cases[] = {
      {"origin,dest,n\nS,A,1\n", {"2 places have no position (X, Y); left out"}},
      {"origin,dest,n\nS,S,1\nS,A,1\nS,X,1\n",
       {"skipped 1 flow from a place to itself",
        "2 places have no position (X, Y); left out, with the 1 flow of this map that needs "
        "them"}},
      {"origin,dest,n\nS,A,0\nS,B,-1\nS,B,3\nS,X,1\nS,Y,1\n",
       {"skipped 2 flows of 0 or below",
        "2 places have no position (X, Y); left out, with the 2 flows of this map that need "
        "them"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flows);
    LoadError error;
    const auto tables = fromText(places, c.flows, error);
    ASSERT_TRUE(tables) << error.toString();
    const auto map = makeFlowMap(*tables, "S", {}, error);
    ASSERT_TRUE(map) << error.toString();
    EXPECT_EQ(importNotes(*tables, *map), c.notes);
  }
  LoadError error;
  // With a single unplaced place the note switches to the singular forms: "1 place", "needs it".
  const auto one =
      fromText("id,lat,lon\nS,0,0\nA,1,1\nX,,\n", "origin,dest,n\nS,A,1\nS,X,3\n", error);
  ASSERT_TRUE(one) << error.toString();
  const auto map = makeFlowMap(*one, "S", {}, error);
  ASSERT_TRUE(map) << error.toString();
  EXPECT_EQ(
      importNotes(*one, *map),
      std::vector<std::string>{
          "1 place has no position (X); left out, with the 1 flow of this map that needs it"});
}

TEST(FlowTableTest, FlowsNamingUnknownPlacesAreLeftOutUnlessNoneIsKnown) {
  // A row naming an unknown place is left out of rowCount and counted in unknownRows instead.
  const FlowTables tables = readTables("locations_lines.csv", "flows_unknown_dest.csv");
  EXPECT_EQ(tables.rowCount(), 1u);
  EXPECT_EQ(tables.unknownRows, 1u);
  LoadError error;
  const auto map = makeFlowMap(tables, "A", {}, error);
  ASSERT_TRUE(map) << error.toString();
  EXPECT_EQ(map->destinations.size(), 1u);
  // The note names both files and the unknown id.
  EXPECT_EQ(importNotes(tables, *map).front(),
            "1 row of " + kFixtures + "/flows_unknown_dest.csv names a place that " + kFixtures +
                "/locations_lines.csv does not have (C); left out");

  // When no row names known places the ids do not match at all: an error on the first row,
  // with a hint for ids that differ in case only.
  EXPECT_FALSE(fromText("id,lat,lon\nSOM,1,2\nKEN,3,4\n", "origin,dest,n\n\nsom,KEN,1\n", error));
  EXPECT_EQ(error.toString(),
            "flows.csv:3: origin 'som' is not an id in locations.csv (ids differ "
            "in case: did you mean 'SOM'?)");
}

TEST(FlowTableTest, IdsAreComparedExactlyWithoutSurroundingSpaces) {
  LoadError error;
  EXPECT_FALSE(
      fromText("id,lat,lon\nSOM,1,2\n\"SOM \",3,4\n", "origin,dest,n\nSOM,SOM,1\n", error));
  EXPECT_EQ(error.toString(),
            "locations.csv:3: id 'SOM' is already used on line 2 (ids are "
            "compared exactly, surrounding spaces removed)");
  // The flow cell " SOM " is trimmed too, so it matches origin SOM, and its destination som is the
  // second place.
  const auto tables =
      fromText("id,lat,lon\nSOM,1,2\nsom,3,4\n", "origin,dest,n\n SOM ,som,1\n", error);
  ASSERT_TRUE(tables) << error.toString();
  const auto map = makeFlowMap(*tables, "SOM", {}, error);
  ASSERT_TRUE(map) << error.toString();
  EXPECT_EQ(readBack(*map), (std::map<std::string, float>{{"som", 1.0f}}));
}

TEST(FlowTableTest, NothingItWritesIsRefusedByTheReader) {
  const std::string places = "id,name,lat,lon\nS,Src,0,0\nA,Aa,1,1\nB,Bb,2,2\n";
  struct Case {
    const char* what;
    std::string flows;
    std::string places;
    std::string error;  // empty: a map that loads
  };
  const Case cases[] = {
      {"a total of 1e37, as the reader adds it up", "origin,dest,n\nS,A,1e37\n", places, ""},
      {"a count beyond single precision", "origin,dest,n\nS,A,1\nS,B,1e39\n", places,
       "flows.csv:3: the count from 'Src' (S) to 'Bb' (B) is 1e+39, beyond single precision "
       "(about 3.4e38), which a .flm map cannot hold"},
      {"a repeated pair whose sum is beyond single precision",
       "origin,dest,n\nS,A,2e38\nS,B,1\nS,A,2e38\n", places,
       "flows.csv:4: the counts from 'Src' (S) to 'Aa' (A) add up to 4e+38, beyond single "
       "precision (about 3.4e38), which a .flm map cannot hold"},
      {"two counts whose sum is infinite", "origin,dest,n\nS,A,1e308\nS,A,1e308\n", places,
       "flows.csv:2: the count from 'Src' (S) to 'Aa' (A) is 1e+308, beyond single precision "
       "(about 3.4e38), which a .flm map cannot hold"},
      {"a total beyond 1e37", "origin,dest,n\nS,A,9e36\nS,B,2e36\n", places,
       "flows.csv: the flows of the map add up to more than 1e37 (at 'Bb' (B)), which a .flm "
       "map cannot hold"},
      {"a name beyond the line limit", "origin,dest,n\nS,A,1\nS,B,1\n",
       "id,name,lat,lon\nS,Src,0,0\nA,Aa,1,1\nB," + std::string(1 << 20, 'n') + ",2,2\n",
       "locations.csv:4: the name of '" + std::string(60, 'n') +
           "…' (B) makes a .flm line longer than 1 MiB"},
  };
  // The tables must always read. Any error comes from makeFlowMap, and a map it does make must
  // load in DataSet.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadError error;
    const auto tables = fromText(c.places, c.flows, error);
    ASSERT_TRUE(tables) << error.toString();
    const auto map = makeFlowMap(*tables, "S", {}, error);
    if (c.error.empty()) {
      ASSERT_TRUE(map) << error.toString();
      DataSet data;
      const auto refused = data.loadFromText(map->text, "imported.flm");
      EXPECT_FALSE(refused) << refused->toString();
    } else {
      EXPECT_FALSE(map);
      EXPECT_EQ(error.toString(), c.error);
    }
  }
  // A flow beyond the limit that the minimum flow leaves out is not written, so no error.
  LoadError error;
  // A minimum of 1e300 drops both destinations, 1e39 included. The single-precision check applies
  // only to flows that are written.
  const auto tables = fromText(places, "origin,dest,n\nS,A,1e39\nS,B,1\n", error);
  ASSERT_TRUE(tables);
  EXPECT_TRUE(makeFlowMap(*tables, "S", {FlowDirection::Out, 0, 1e300}, error));
}

// Column types and coordinate systems from files beside the CSV are ignored. Positions are read
// from the cell text as decimals.
TEST(FlowTableTest, SidecarsDoNotChangeHowACsvIsRead) {
  // sidecar.csvt declares the positions Integer and sidecar.prj a projected system; neither
  // may cut 1.9 to 1 or move a place.
  const FlowTables tables = readTables("sidecar.csv", "flows_ab.csv");
  ASSERT_EQ(tables.places.size(), 2u);
  EXPECT_EQ(tables.places[0].lat, 1.9);
  EXPECT_EQ(tables.places[0].lon, 2.75);
  LoadError error;
  // A text cell in lat still fails, reported at its line.
  EXPECT_FALSE(readFlowTables(kFixtures + "/sidecar_bad.csv", kFixtures + "/flows_ab.csv", error));
  EXPECT_EQ(error.toString(), kFixtures + "/sidecar_bad.csv:3: lat 'north' is not a number");
}

TEST(FlowTableTest, AQuotedCountWithThousandsInACrOnlyTable) {
  // A slice of a published county table, as published: CR line ends, "1,259" in quotes.
  const FlowTables tables =
      readTables("raw/mfm_centroids_counties_slice.csv", "raw/mfm_06_net_slice.csv",
                 named({{Role::Id, "FIPS"},
                        {Role::Origin, "placeB_FIPS"},
                        {Role::Dest, "placeA_FIPS"},
                        {Role::Count, "BtoA"}}));
  // Two count columns are found, in this order, and the named BtoA is among them.
  EXPECT_EQ(tables.countColumns, (std::vector<std::string>{"BtoA", "AtoB"}));
  LoadError error;
  // countColumn is passed explicitly, so the map uses BtoA. With the roles named above, the flows
  // into 6001 come from the placeB column.
  const auto map = makeFlowMap(tables, "6001", {FlowDirection::In, tables.countColumn}, error);
  ASSERT_TRUE(map) << error.toString();
  const auto flows = readBack(*map);
  EXPECT_EQ(flows.at("Maricopa"), 1259.0f);
  EXPECT_EQ(flows.at("Pima"), 294.0f);
  EXPECT_EQ(tables.rowLines.back(), 31);
}

// The refugee tables exactly as published (gzip, CRLF, one count column a year from 1975 to
// 2009, two places without a position) against the Somalia map of the examples, made
// independently from the same tables.
TEST(FlowTableTest, TheRawRefugeeTablesGiveTheSomaliaMapOf2009) {
  const std::string nodes = kFixtures + "/raw/jfm_refugee-nodes.csv.gz";
  const std::string flows = kFixtures + "/raw/jfm_refugee-flows.csv.gz";
  LoadError error;
  // Naming 2009 as count picks that year among the year columns.
  const auto tables = readFlowTables(nodes, flows, named({{Role::Count, "2009"}}), error);
  ASSERT_TRUE(tables) << error.toString();
  // One column per year from 1975 to 2009 inclusive is 35.
  EXPECT_EQ(tables->countColumns.size(), 35u);
  EXPECT_EQ(tables->countColumns.front(), "1975");
  const auto map = makeFlowMap(*tables, "SOM", {FlowDirection::Out, tables->countColumn}, error);
  ASSERT_TRUE(map) << error.toString();
  DataSet imported, example;
  ASSERT_FALSE(imported.loadFromText(map->text, "imported.flm"));
  ASSERT_FALSE(
      example.load(std::string(FLOWMAP_EXAMPLES_DIR) + "/world_refugees_from_SOM_2009.flm"));
  // The example lists the destinations by flow, the import in the order of the table.
  const std::vector<FlowNode*> got = imported.destinations();
  // The two maps list destinations in different orders, so each imported one is looked up by name.
  // Flow and position must match exactly, not nearly.
  const std::vector<FlowNode*> expected = example.destinations();
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_EQ(imported.source()->name, "Somalia");
  for (const FlowNode* a : got) {
    SCOPED_TRACE(a->name);
    const auto same = std::find_if(expected.begin(), expected.end(),
                                   [a](const FlowNode* n) { return n->name == a->name; });
    ASSERT_NE(same, expected.end());
    EXPECT_EQ(a->flow, (*same)->flow);
    EXPECT_EQ(a->position.x, (*same)->position.x);
    EXPECT_EQ(a->position.y, (*same)->position.y);
  }
  const auto notes = importNotes(*tables, *map);
  // The note has no "with N flows" tail, so no 2009 flow out of Somalia reaches either unplaced
  // place.
  EXPECT_NE(std::find(notes.begin(), notes.end(),
                      "2 places have no position (Stateless, Various); left out"),
            notes.end());

  // The same tables with their headers renamed need no column named at all.
  const auto renamed = [](std::string text,
                          std::initializer_list<std::pair<const char*, const char*>> names) {
    // Only the first line is rewritten, and each old name is replaced at its first occurrence as a
    // substring. An old name must therefore not occur earlier inside another header.
    const std::size_t end = text.find('\n');
    std::string header = text.substr(0, end);
    for (const auto& [from, to] : names) {
      const std::size_t at = header.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      header.replace(at, std::string_view(from).size(), to);
    }
    return header + text.substr(end);
  };
  const auto gunzip = [](const std::string& path) {
    LoadError e;
    // readTable reads the gzip file into cells. They are written back as plain CSV, quoting only
    // cells that contain a comma.
    const auto table = readTable(path, e);
    EXPECT_TRUE(table) << e.toString();
    // Rebuild the text from the cells; none of these needs quotes but one name with a comma.
    std::ostringstream text;
    for (std::size_t c = 0; c < table->columnCount(); ++c)
      text << (c ? "," : "") << table->columns()[c];
    text << "\n";
    for (std::size_t r = 0; r < table->rowCount(); ++r) {
      for (std::size_t c = 0; c < table->columnCount(); ++c) {
        const std::string cell(table->cell(r, c));
        text << (c ? "," : "") << (cell.find(',') != std::string::npos ? "\"" + cell + "\"" : cell);
      }
      text << "\n";
    }
    return text.str();
  };
  // latitude, lng, from, to and value are all among the names the guess looks for, so no role
  // needs naming. The other years remain count columns beside value.
  const auto again = fromText(
      renamed(gunzip(nodes), {{"Lat", "latitude"}, {"Lon", "lng"}}),
      renamed(gunzip(flows), {{"Origin", "from"}, {"Dest", "to"}, {"2009", "value"}}), error);
  ASSERT_TRUE(again) << error.toString();
  const auto same = makeFlowMap(*again, "SOM", {FlowDirection::Out, again->countColumn}, error);
  ASSERT_TRUE(same) << error.toString();
  EXPECT_EQ(again->countColumns[again->countColumn], "value");
  // Destinations and flows must equal those of the first map, field for field.
  EXPECT_EQ(same->destinations, map->destinations);
  EXPECT_EQ(same->flows, map->flows);
}

}  // namespace
}  // namespace flowmap::geo
