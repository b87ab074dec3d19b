// flowmap-import on hostile and unusual tables: each gives a map that the .flm reader loads, or
// exit status 1 with a short message naming the file (and the line, where there is one) and no
// output, never a crash, a silent loss or a map the reader refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "data/data_set.h"
#include "tests/hostile/hostile_support.h"

namespace flowmap::hostile {
namespace {

namespace fs = std::filesystem;

// Memory limit passed to run for every import, shared by all cases including the
// ten-million-character field and the million-place table: 3 << 30 bytes, that is 3 GiB.
constexpr std::size_t kMemoryLimit = std::size_t{3} << 30;

const std::string kPlaces = "id,name,lat,lon\nS,Source,0,0\nA,Alpha,1,1\nB,Beta,2,2\nC,Gamma,3,3\n";
// One flow from S to each other place, with counts 1, 2 and 3, so a full import has three
// destinations and C's line in the map reads 'Gamma, 3, 3, 3'.
const std::string kFlows = "origin,dest,count\nS,A,1\nS,B,2\nS,C,3\n";

using Files = std::map<std::string, std::string>;

// One importer run: the files to write into a fresh directory, the command line to give, and
// either the map or the error it must produce. mapCase and errorCase fill the two kinds, and
// tableCases sets the remaining fields where a case needs them.
struct TableCase {
  const char* name = "";
  std::function<Files()> files;  // by name; locations.csv and flows.csv unless given
  bool map = true;               // a map, or an error
  // For a map: how many destinations, and a line it must hold. For an error: the file and
  // line it names (0: none) and part of the message.
  std::size_t destinations = 0;
  // A whole line the .flm output must hold, as 'name, lon, lat, count'. For example, a place at
  // lat 1.9, lon 2.75, reached by a count of 1.5, gives 'Alpha, 2.75, 1.9, 1.5'. Empty skips the
  // check.
  std::string mapLine;
  std::string errorFile;
  // 0 leaves the line out of the expected prefix, which is then just 'flowmap-import: FILE: '.
  int errorLine = 0;
  std::string errorText;
  std::vector<std::string> args = {};     // instead of the two tables ("-": standard input)
  std::vector<std::string> options = {};  // after the two tables
  std::string note;                       // for a map: part of what standard error says
  std::string input;                      // the file standard input reads, if any
  std::string oldMap;                     // what the output file holds before, if anything
  // In bytes, for the child process; only the write-failure case sets it, to 2048.
  std::size_t fileSizeLimit = 0;
};

// Uses the two names checkImport passes when a case gives no args; cases add sidecars or other
// files to the returned map.
Files tables(std::string locations, std::string flows) {
  return {{"locations.csv", std::move(locations)}, {"flows.csv", std::move(flows)}};
}

// A locations table with columns before the id: "c1,...,cN,id,name,lat,lon".
std::string columnsBeforeId(int columns) {
  std::string header, filler;
  // Every data row gets the same filler, so the id is column N + 1. With 2 columns the header is
  // 'c1,c2,id,name,lat,lon' and the rows start '1,2,S,' and '1,2,A,'.
  for (int i = 1; i <= columns; ++i) {
    header += "c" + std::to_string(i) + ",";
    filler += std::to_string(i) + ",";
  }
  std::string text = header + "id,name,lat,lon\n";
  for (const char* row : {"S,Source,0,0", "A,Alpha,1,1"}) text += filler + row + "\n";
  return text;
}

// bytes as gzip data, stored without compression (enough for a reader to recognise and inflate).
std::string gzip(std::string_view bytes) {
  // Bitwise CRC-32 of the uncompressed bytes, which the gzip trailer carries: start at all ones,
  // and for each bit shifted out, XOR in 0xEDB88320 when it was 1 (0u - 1 is an all-ones mask, 0u
  // - 0 is zero), then invert at the end.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  // Appends the low size bytes of value, least significant first, the byte order gzip and deflate
  // use for their lengths.
  const auto little = [](std::string& out, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  // Fixed ten-byte gzip member header. The length 10 is given because the literal holds NUL bytes,
  // at which the const char* constructor would stop.
  std::string out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
  const auto size = static_cast<std::uint32_t>(bytes.size());  // one stored block: < 64 KiB
  // A single deflate block, marked final and stored: LEN and then its ones' complement NLEN, two
  // bytes each, then the raw bytes. LEN has 16 bits, hence the 64 KiB bound.
  out += '\x01';
  little(out, size, 2);
  little(out, ~size, 2);
  out += bytes;
  // Trailer: the CRC, then the input length, four bytes each.
  little(out, crc, 4);
  little(out, size, 4);
  return out;
}

// S, A, B and C as points of a layer in web Mercator metres; A stands at point.
std::string mercatorPoints(const std::string& point) {
  // The crs member names EPSG:3857, so the importer has to take the coordinates as web Mercator
  // metres and turn them into longitude and latitude.
  std::string text =
      "{\"type\":\"FeatureCollection\",\"crs\":{\"type\":\"name\",\"properties\":"
      "{\"name\":\"urn:ogc:def:crs:EPSG::3857\"}},\"features\":[";
  const std::pair<const char*, std::string> places[] = {
      {"S", "[0,0]"}, {"A", point}, {"B", "[100000,100000]"}, {"C", "[-100000,0]"}};
  // Features are joined with commas, the first (S) without one. Only A's coordinates vary, and A
  // is feature 2, the number the projected-point errors quote.
  for (const auto& [id, at] : places) {
    text += std::string(id == std::string("S") ? "" : ",") +
            "{\"type\":\"Feature\",\"properties\":{\"id\":\"" + id +
            "\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":" + at + "}}";
  }
  return text + "]}\n";
}

// A case that must exit 0 and leave a file the DataSet reader loads with this many destinations; a
// non-empty mapLine must also appear as a whole line of it.
TableCase mapCase(const char* name, std::function<Files()> files, std::size_t destinations,
                  std::string mapLine = "") {
  TableCase c;
  c.name = name;
  c.files = std::move(files);
  c.map = true;
  c.destinations = destinations;
  c.mapLine = std::move(mapLine);
  return c;
}

// A case that must exit 1, with standard error starting 'flowmap-import: FILE[:LINE]: ' and
// containing text. file is a name inside the case directory, or '<stdin>'.
TableCase errorCase(const char* name, std::function<Files()> files, std::string file, int line,
                    std::string text) {
  TableCase c;
  c.name = name;
  c.files = std::move(files);
  c.map = false;
  c.errorFile = std::move(file);
  c.errorLine = line;
  c.errorText = std::move(text);
  return c;
}

const std::vector<TableCase>& tableCases() {
  // Built once, as a function-local static, on the first call, which is the parameter generator's.
  // The files lambdas run only inside checkImport, so large tables are made for their own test and
  // not while the list is built.
  static const std::vector<TableCase> cases = [] {
    // Error lines count physical lines with the header as 1, and are 0 for faults in the header,
    // the whole file or a total. Counts must read as doubles and then fit single precision: 1e400
    // and 1e-400 fail the first step, while 1e-50, 1e39 and repeated pairs summing to 2e-46 or
    // 6e38 fail the second, each at the line that tips it. A total above 1e37 has no line.
    std::vector<TableCase> list = {
        // OGR stopped at a field of ten million characters and dropped the rows after it.
        mapCase(
            "field_of_ten_million_characters",
            [] {
              // Only S,B carries the ten-million-character note; C's line must still appear, so
              // the row after the long field is kept.
              return tables(kPlaces, "origin,dest,count,note\nS,A,1,\nS,B,2," +
                                         std::string(10'000'000, 'x') + "\nS,C,3,\n");
            },
            3, "Gamma, 3, 3, 3"),
        errorCase(
            "stray_quote_in_an_unquoted_field",
            [] {
              return tables("id,name,lat,lon\nS,Source,0,0\nA,5\" Tower,1,1\nB,\"Beta\",2,2\n",
                            kFlows);
            },
            "locations.csv", 3, "a quote inside a field that does not start with one"),
        errorCase(
            "unterminated_quote",
            [] { return tables(kPlaces, "origin,dest,count\nS,A,1\nS,\"B,2\nS,C,3\n"); },
            "flows.csv", 3, "never closed"),
        errorCase(
            "embedded_newline_with_a_stray_quote_after_it",
            [] { return tables("id,name,lat,lon\nS,\"So\nurce\"x,0,0\nA,Alpha,1,1\n", kFlows); },
            "locations.csv", 3, "text after the closing quote"),
        mapCase(
            "embedded_newline_in_a_quoted_name",
            [] {
              return tables("id,name,lat,lon\nS,\"So\r\nurce\",0,0\nA,\"Al\npha\",1,1\n",
                            "origin,dest,count\nS,A,1\n");
            },
            1, "Al pha, 1, 1, 1"),
        errorCase(
            "hexadecimal_count", [] { return tables(kPlaces, "origin,dest,count\nS,A,0x10\n"); },
            "flows.csv", 2, "count '0x10' is not a decimal number (hexadecimal is not read)"),
        errorCase(
            "hexadecimal_float_lat",
            [] { return tables("id,name,lat,lon\nS,Source,0x1p3,0\n", kFlows); }, "locations.csv",
            2, "lat '0x1p3' is not a decimal number"),
        errorCase(
            "two_name_columns",
            [] { return tables("id,name,lat,lon,name\nS,,0,0,Source\n", kFlows); }, "locations.csv",
            0, "column 2 (name) and column 5 (name) are both named 'name'"),
        mapCase(
            "csvt_sidecar_declaring_integers",
            [] {
              // The .csvt sidecars declare Integer columns, yet the expected line keeps 2.75, 1.9
              // and 1.5, so declared types must not truncate. With Real declared, as in the next
              // case, 'north' is still refused.
              Files files = tables("id,name,lat,lon\nS,Source,0,0\nA,Alpha,1.9,2.75\n",
                                   "origin,dest,count\nS,A,1.5\n");
              files["locations.csvt"] = "String,String,Integer,Integer\n";
              files["flows.csvt"] = "String,String,Integer\n";
              return files;
            },
            1, "Alpha, 2.75, 1.9, 1.5"),
        errorCase(
            "csvt_sidecar_declaring_reals",
            [] {
              Files files = tables("id,name,lat,lon\nS,Source,north,0\n", kFlows);
              files["locations.csvt"] = "String,String,Real,Real\n";
              return files;
            },
            "locations.csv", 2, "lat 'north' is not a number"),
        mapCase(
            "prj_sidecar_of_a_projected_system",
            [] {
              Files files = tables(kPlaces, kFlows);
              // A .prj of a projected system beside a CSV leaves lat and lon read as degrees: Beta
              // stays at 2, 2.
              files["locations.prj"] =
                  "PROJCS[\"WGS 84 / Pseudo-Mercator\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\","
                  "SPHEROID[\"WGS 84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],"
                  "UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Mercator_1SP\"],"
                  "UNIT[\"metre\",1]]\n";
              return files;
            },
            3, "Beta, 2, 2, 2"),
        mapCase(
            "cr_only_line_ends",
            [] {
              return tables("id,name,lat,lon\rS,Source,0,0\rA,Alpha,1,1\r",
                            "origin,dest,count\rS,A,\"1,259\"\r");
            },
            1, "Alpha, 1, 1, 1259"),
        errorCase(
            "cr_only_line_ends_with_a_bad_count",
            [] { return tables(kPlaces, "origin,dest,count\rS,A,1\r\rS,B,lots\r"); }, "flows.csv",
            4, "count 'lots' is not a number"),
        mapCase(
            "crlf_line_ends",
            [] {
              // A CRLF ending must not leave a CR in the last field: the count reads 5.
              return tables("id,name,lat,lon\r\nS,Source,0,0\r\nA,Alpha,1,1\r\n",
                            "origin,dest,count\r\nS,A,5\r\n");
            },
            1, "Alpha, 1, 1, 5"),
        errorCase(
            "nul_byte_in_a_name",
            [] {
              // The length of 42 keeps the NUL and the text after it; built from the literal
              // alone, the string would end at 'Al'.
              return tables(std::string("id,name,lat,lon\nS,Source,0,0\nA,Al\0pha,1,1\n", 42),
                            kFlows);
            },
            "locations.csv", 3, "NUL byte"),
        mapCase(
            "utf8_byte_order_mark",
            [] { return tables("\xEF\xBB\xBF" + kPlaces, "\xEF\xBB\xBF" + kFlows); }, 3),
        mapCase(
            "utf16le_byte_order_mark",
            [] {
              std::string utf16 = "\xFF\xFE";
              // Each ASCII byte followed by a zero byte is the UTF-16LE form of the same text.
              // Behind its byte order mark the table must read like kPlaces, while flows.csv stays
              // UTF-8.
              for (const char c : kPlaces) utf16 += std::string{c, '\0'};
              return tables(utf16, kFlows);
            },
            3, "Gamma, 3, 3, 3"),
        errorCase(
            "utf16_without_a_byte_order_mark",
            [] {
              std::string utf16;
              for (const char c : kPlaces) utf16 += std::string{c, '\0'};
              return tables(utf16, kFlows);
            },
            "locations.csv", 1, "NUL byte"),
        mapCase(
            "hundred_thousand_header_columns",
            [] { return tables(columnsBeforeId(100'000), "origin,dest,count\nS,A,1\n"); }, 1),
        mapCase(
            "id_beyond_the_two_thousandth_column",
            [] { return tables(columnsBeforeId(2'400), "origin,dest,count\nS,A,1\n"); }, 1),
        errorCase(
            "header_only", [] { return tables(kPlaces, "origin,dest,count\r\n"); }, "flows.csv", 0,
            "has a header but no rows"),
        errorCase(
            "empty_file", [] { return tables("", kFlows); }, "locations.csv", 0,
            "is empty: no header line"),
        errorCase(
            "count_beyond_double_precision",
            [] { return tables(kPlaces, "origin,dest,count\nS,A,1e400\n"); }, "flows.csv", 2,
            "count '1e400' is beyond the range of double-precision numbers"),
        errorCase(
            "count_below_double_precision",
            [] { return tables(kPlaces, "origin,dest,count\nS,A,1\nS,B,1e-400\n"); }, "flows.csv",
            3, "count '1e-400' is too small: nearer to 0 than double-precision"),
        errorCase(
            "count_that_single_precision_makes_0",
            [] { return tables(kPlaces, "origin,dest,count\nS,A,1\nS,B,1e-50\n"); }, "flows.csv", 3,
            "the count from 'Source' (S) to 'Beta' (B) is 1e-50, too small for single precision"),
        errorCase(
            "counts_that_add_up_to_what_single_precision_makes_0",
            [] { return tables(kPlaces, "origin,dest,count\nS,A,1e-46\nS,B,1\nS,A,1e-46\n"); },
            "flows.csv", 4, "the counts from 'Source' (S) to 'Alpha' (A) add up to 2e-46"),
        errorCase(
            "count_nan", [] { return tables(kPlaces, "origin,dest,count\nS,A,NaN\n"); },
            "flows.csv", 2, "count 'NaN' is not a finite number"),
        errorCase(
            "count_inf", [] { return tables(kPlaces, "origin,dest,count\nS,A,-inf\n"); },
            "flows.csv", 2, "count '-inf' is not a finite number"),
        errorCase(
            "decimal_comma", [] { return tables(kPlaces, "origin,dest,count\nS,A,\"1,5\"\n"); },
            "flows.csv", 2, "a comma may only group thousands"),
        mapCase(
            "ids_that_differ_only_in_case",
            [] {
              return tables("id,name,lat,lon\nS,Source,0,0\ns,Small,1,1\n",
                            "origin,dest,count\nS,s,1\n");
            },
            1, "Small, 1, 1, 1"),
        errorCase(
            "ids_that_differ_only_in_trailing_spaces",
            [] { return tables("id,name,lat,lon\nS,Source,0,0\n\"S  \",Again,1,1\n", kFlows); },
            "locations.csv", 3, "id 'S' is already used on line 2"),
        errorCase(
            "places_of_the_flows_not_in_the_locations",
            [] { return tables(kPlaces, "origin,dest,count\nX,Y,1\n"); }, "flows.csv", 2,
            "origin 'X' is not an id in"),
        errorCase(
            "source_without_a_position",
            [] { return tables("id,name,lat,lon\nS,Source,NaN,NaN\nA,Alpha,1,1\n", kFlows); },
            "locations.csv", 2, "the source 'Source' (S) has no position"),
        mapCase(
            "places_without_a_position",
            [] {
              // Places whose position is empty or NaN, in any case of letters, are left out rather
              // than refused, so of S's three flows only the one to C remains. The source itself
              // without a position is refused, as in the case above.
              return tables(
                  "id,name,lat,lon\nS,Source,0,0\nA,Alpha,,\nB,Beta,nan,NAN\nC,Gamma,3,3\n",
                  kFlows);
            },
            1, "Gamma, 3, 3, 3"),
        errorCase(
            "count_beyond_single_precision",
            [] { return tables(kPlaces, "origin,dest,count\nS,A,1\nS,B,1e39\n"); }, "flows.csv", 3,
            "beyond single precision"),
        errorCase(
            "repeated_pair_whose_sum_is_beyond_single_precision",
            [] { return tables(kPlaces, "origin,dest,count\nS,A,3e38\nS,B,1\nS,A,3e38\n"); },
            "flows.csv", 4, "add up to 6e+38, beyond single precision"),
        errorCase(
            "total_flow_beyond_1e37",
            [] { return tables(kPlaces, "origin,dest,count\nS,A,6e36\nS,B,6e36\n"); }, "flows.csv",
            0, "add up to more than 1e37"),
        errorCase(
            "name_beyond_the_line_limit",
            [] {
              // The name alone is 1 << 20 = 1,048,576 characters, so with the rest of its line the
              // .flm line passes 1 MiB.
              return tables(
                  "id,name,lat,lon\nS,Source,0,0\nA," + std::string(1 << 20, 'n') + ",1,1\n",
                  kFlows);
            },
            "locations.csv", 3, "makes a .flm line longer than 1 MiB"),
    };
    // A map with no destinations is still a map, but not a silent one.
    TableCase lone = mapCase(
        "origin_without_flows_in_its_direction",
        [] { return tables(kPlaces, "origin,dest,count\nA,S,1\n"); }, 0, "Source, 0, 0");
    // The only flow runs into S, so S sends nothing. The map holds just the source line 'Source,
    // 0, 0', and standard error must carry this note.
    lone.note = "the map has no destinations: no flow out of 'Source' (S) reaches another place";
    list.push_back(lone);
    // Names match in any case, also outside ASCII, and a column without a name is #N.
    TableCase folded = mapCase(
        "count_column_named_in_another_case",
        [] { return tables(kPlaces, "origin,dest,\xC3\x84NZAHL\nS,A,4\n"); }, 1, "Alpha, 1, 1, 4");
    // The option spells the column in lower case while the header has it in capitals.
    folded.options = {"--column", "count=\xC3\xA4nzahl"};
    list.push_back(folded);
    // The third header field is empty, so no column is found by name. The error proposes the #3
    // form, and the case after it uses that form, so B's count of 5 shows.
    const auto unnamedCount = [] { return tables(kPlaces, "origin,dest,\nS,A,4\nS,B,5\n"); };
    list.push_back(errorCase("count_column_without_a_name", unnamedCount, "flows.csv", 0,
                             "pick one with --column count=#3"));
    TableCase unnamed =
        mapCase("count_column_without_a_name_picked", unnamedCount, 2, "Beta, 2, 2, 5");
    unnamed.options = {"--column", "count=#3"};
    list.push_back(unnamed);
    // Either table from standard input, gzip-compressed or not.
    TableCase flowsIn = mapCase(
        "flows_from_standard_input", [] { return tables(kPlaces, kFlows); }, 3, "Gamma, 3, 3, 3");
    // '-' stays as it is on the command line, and the child's standard input is opened on
    // flows.csv.
    flowsIn.args = {"locations.csv", "-"};
    flowsIn.input = "flows.csv";
    list.push_back(flowsIn);
    TableCase placesIn = mapCase(
        "gzip_locations_from_standard_input",
        [] {
          Files files = tables(kPlaces, kFlows);
          // Both the plain and the gzip locations are written, but only the .gz file is fed to
          // standard input, so a map shows the stream was inflated.
          files["locations.csv.gz"] = gzip(kPlaces);
          return files;
        },
        3, "Beta, 2, 2, 2");
    placesIn.args = {"-", "flows.csv"};
    placesIn.input = "locations.csv.gz";
    list.push_back(placesIn);
    TableCase badIn = errorCase(
        "bad_count_from_standard_input",
        [] { return tables(kPlaces, "origin,dest,count\nS,A,1\nS,B,x\n"); }, "<stdin>", 3,
        "count 'x' is not a number");
    badIn.args = {"locations.csv", "-"};
    badIn.input = "flows.csv";
    list.push_back(badIn);
    // A write that fails part way keeps the map that was there.
    TableCase full = errorCase(
        "write_beyond_the_file_size_limit_keeps_the_old_map",
        [] {
          // 200 places, place0 to place199, at lat i % 80 and lon 1, each reached from S. The
          // output passes the 2048-byte limit below, so its write fails part way.
          std::string places = "id,lat,lon\nS,0,0\n", flows = "origin,dest,count\n";
          for (int i = 0; i < 200; ++i) {
            places += "place" + std::to_string(i) + "," + std::to_string(i % 80) + ",1\n";
            flows += "S,place" + std::to_string(i) + ",1\n";
          }
          return tables(places, flows);
        },
        "out.flm", 0, "cannot write file: File too large");
    // Written to out.flm before the run; afterwards the file must hold exactly this text, and no
    // out.flm.* file may remain.
    full.oldMap = "S, 0, 0\nA, 1, 1, 1\n";
    full.fileSizeLimit = 2048;
    list.push_back(full);
    // Points of a projected layer that have no longitude and latitude: far beyond the plane
    // (which took PROJ minutes to wrap), or a turn and more out, or past the pole.
    for (const auto& [name, point, text] : {
             // A dozen turns: 5e8 m / 6378137 m is about 78.39 radians, or 4491.58 degrees, which
             // is 12 turns of 360 plus the 171.58 the message quotes. 1e10 m is ten million
             // kilometres.
             std::tuple{"point_far_beyond_its_plane", "[1e20,0]",
                        "feature 2: the point (1e+20, 0) is more than a million kilometres"},
             std::tuple{"point_ten_million_kilometres_east", "[1e10,0]",
                        "feature 2: the point (1e+10, 0) is more than a million kilometres"},
             std::tuple{"point_ten_million_kilometres_north", "[0,1e10]",
                        "feature 2: the point (0, 1e+10) is more than a million kilometres"},
             std::tuple{"point_a_dozen_turns_east", "[5e8,0]",
                        "feature 2: the point (500000000, 0) lies outside the area its "
                        "coordinate system can take to longitude and latitude (it would land "
                        "at 171.5764206, 0)"},
             std::tuple{"point_past_the_pole", "[0,2e8]",
                        "feature 2: the point (0, 200000000) lies outside the area"},
         }) {
      // Each projected point is an error naming points.geojson with no line.
      TableCase c = errorCase(
          name,
          [point = std::string(point)] {
            Files files = tables(kPlaces, kFlows);
            files["points.geojson"] = mercatorPoints(point);
            return files;
          },
          "points.geojson", 0, text);
      c.args = {"points.geojson", "flows.csv"};
      list.push_back(c);
    }
    TableCase inside = mapCase(
        "points_of_a_projected_layer",
        [] {
          Files files = tables(kPlaces, kFlows);
          files["points.geojson"] = mercatorPoints("[0,0]");
          return files;
        },
        3, "B, 0.8983152841195214, 0.8982784828192615, 2");
    inside.args = {"points.geojson", "flows.csv"};
    list.push_back(inside);
    TableCase missing = errorCase(
        "missing_file", [] { return tables(kPlaces, kFlows); }, "missing.csv", 0,
        "cannot open file: No such file or directory");
    missing.args = {"missing.csv", "flows.csv"};
    list.push_back(missing);
    TableCase polygons = errorCase(
        "polygon_layer_as_locations",
        [] {
          Files files = tables(kPlaces, kFlows);
          files["regions.geojson"] =
              "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":"
              "{\"id\":\"S\",\"name\":\"Source\"},\"geometry\":{\"type\":\"Polygon\","
              "\"coordinates\":[[[0,0],[1,0],[1,1],[0,0]]]}}]}\n";
          return files;
        },
        "regions.geojson", 0, "holds polygons, not points");
    polygons.args = {"regions.geojson", "flows.csv"};
    list.push_back(polygons);
    TableCase directory = errorCase(
        "directory_as_flows", [] { return tables(kPlaces, kFlows); }, "sub", 0,
        "cannot be read as a table");
    directory.args = {"locations.csv", "sub"};
    list.push_back(directory);
    return list;
  }();
  return cases;
}

// gtest uses this as the test's name suffix, so case names must be unique and hold only letters,
// digits and underscores.
std::string caseName(const ::testing::TestParamInfo<TableCase>& param) {
  return param.param.name;
}

void checkImport(const TableCase& c) {
  TempDir dir;
  // Calls the case's generator here, so large tables exist only for this test's run.
  for (const auto& [name, bytes] : c.files()) writeFile(dir.file(name), bytes);
  fs::create_directories(dir.file("sub"));
  // Standard input keeps its own name.
  const auto named = [&dir](const std::string& file) {
    // Only the two standard-input spellings stay unchanged. Every other name becomes a path in
    // dir, both in the arguments and in the file an expected error names.
    return file == "-" || file == "<stdin>" ? file : dir.file(file).string();
  };
  std::vector<std::string> args;
  for (const std::string& file :
       c.args.empty() ? std::vector<std::string>{"locations.csv", "flows.csv"} : c.args) {
    args.push_back(named(file));
  }
  // Options come after the table names, then --origin S and -o out.flm, so every case imports S's
  // flows.
  args.insert(args.end(), c.options.begin(), c.options.end());
  const fs::path output = dir.file("out.flm");
  if (!c.oldMap.empty()) writeFile(output, c.oldMap);
  for (const char* arg : {"--origin", "S", "-o"}) args.emplace_back(arg);
  args.push_back(output.string());
  ChildSetup setup;
  if (!c.input.empty()) setup.input = dir.file(c.input);
  setup.fileSizeLimit = c.fileSizeLimit;
  const RunResult result = run(FLOWMAP_IMPORT, args, dir, kMemoryLimit, 90, setup);
  // ASSERT stops here on the wrong exit status; stderr is cut to 2000 characters so the failure
  // report stays readable.
  ASSERT_EQ(result.exitCode, c.map ? 0 : 1) << result.err.substr(0, 2000);
  // Nothing is left beside the output, such as a temporary file.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with("out.flm.")) << name << " left behind";
  }
  if (!c.map) {
    std::string where = "flowmap-import: " + named(c.errorFile);
    if (c.errorLine > 0) where += ":" + std::to_string(c.errorLine);
    EXPECT_EQ(result.err.rfind(where + ": ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.errorText), std::string::npos) << result.err;
    EXPECT_LT(result.err.size(), 1000u) << "an error message stays short";
    // Without an old map the output must not exist; with one it must be unchanged byte for byte.
    if (c.oldMap.empty()) {
      EXPECT_FALSE(fs::exists(output)) << "a refused import writes nothing";
    } else {
      EXPECT_EQ(readFile(output), c.oldMap) << "a failed write keeps the old map";
    }
    return;
  }
  if (!c.note.empty()) {
    EXPECT_NE(result.err.find(c.note), std::string::npos) << result.err;
  }
  DataSet data;
  // load's result is empty on success and holds an error otherwise, hence ASSERT_FALSE and
  // refused->toString() in the message.
  const auto refused = data.load(output.string());
  ASSERT_FALSE(refused) << refused->toString();
  EXPECT_EQ(data.destinations().size(), c.destinations);
  if (!c.mapLine.empty()) {
    // The newlines on both sides make mapLine match a whole line after the first, not part of a
    // longer line.
    EXPECT_NE(readFile(output).find("\n" + c.mapLine + "\n"), std::string::npos)
        << readFile(output).substr(0, 2000);
  }
}

class ImporterHostile : public ::testing::TestWithParam<TableCase> {};

TEST_P(ImporterHostile, GivesAMapOrAClearError) {
  checkImport(GetParam());
}

// One test per case, each taking a copy of its TableCase from the static list.
INSTANTIATE_TEST_SUITE_P(Tables, ImporterHostile, ::testing::ValuesIn(tableCases()), caseName);

// A million and one destinations: the reader's limit, checked before anything is written.
TEST(ImporterHostileSlow, MoreDestinationsThanAMapCanHold) {
  TableCase c = errorCase(
      "million_and_one_destinations",
      [] {
        std::string places = "id,lat,lon\nS,0,0\n", flows = "origin,dest,count\n";
        // i runs from 0 to 1,000,000 inclusive: 1,000,001 places. lat = i % 170 - 85 stays in
        // -85..84, and lon = i / 170 % 360 - 179 stays in -179..180; i = 171 gives -84, -178.
        // Positions repeat every 61,200 ids, but the ids are distinct.
        for (int i = 0; i <= 1'000'000; ++i) {
          const std::string id = "P" + std::to_string(i);
          places += id + "," + std::to_string(i % 170 - 85) + "," +
                    std::to_string(i / 170 % 360 - 179) + "\n";
          flows += "S," + id + ",1\n";
        }
        return tables(places, flows);
      },
      "flows.csv", 0, "the map would have 1000001 destinations, more than the 1000000");
  // Kept outside the parameterized suite, so a filter on ImporterHostileSlow can select or skip
  // it. oldMap is empty, so out.flm must not exist afterwards.
  checkImport(c);
}

}  // namespace
}  // namespace flowmap::hostile
