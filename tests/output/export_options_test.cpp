// flowmap-export's options: every description reads back from the arguments written for it,
// bad values are usage errors, and the command line survives a shell.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "output/export_options.h"

namespace flowmap {
namespace {

// The base for every case: an input and the json format, with all other fields left at
// ExportOptions' defaults.
ExportOptions withInput(std::string input) {
  ExportOptions options;
  options.input = std::move(input);
  options.format = "json";
  return options;
}

TEST(ExportOptionsTest, EveryDescriptionReadsBackFromItsArguments) {
  std::vector<ExportOptions> cases;
  cases.push_back(withInput("map.flm"));

  // Moves every field away from its default, with spaces and quotes inside file names, which must
  // each pass through as one argument.
  ExportOptions all = withInput("/maps/a map.flm");
  all.format = "png";
  all.output = "/out/it's \"here\".png";
  all.width = 1094;
  all.height = 3;
  // Values such as 1e-7 and 0.0012345678 must be written with enough digits to parse back to the
  // same float, since the parsed options must equal these.
  all.view = ViewCentre{-120.77108f, 1e-7f, 0.0012345678f};
  all.scale = ViewScale{0.1f, 9.9f};
  all.scene.minSplineWidth = 0.1f;
  all.scene.maxSplineWidth = 10.0f / 3.0f;
  all.scene.widthReference = 567557.0f;
  all.scene.showBoundingBoxes = true;
  all.scene.colourByFlow = true;
  all.scene.labelHalos = true;
  all.minFlow = -0.5f;
  all.geography.projection = "+proj=laea +lat_0=52 +lon_0=10";
  all.geography.basemap = "/basemaps/my land.gpkg";
  all.placeLabels = true;
  all.legend = true;
  all.layout = LayoutChoice{LayoutKind::Spiral, 12.5f};
  all.mergeRadius = 17.5f;
  all.symbols = true;
  cases.push_back(all);

  ExportOptions fitted = withInput("map.flm");
  fitted.format = "svg";
  fitted.output = "fitted.svg";
  fitted.fit = true;
  // denorm_min is the smallest positive float, still above 0, so it must be accepted and written
  // without turning into 0.
  fitted.scale = ViewScale{1.0f, std::numeric_limits<float>::denorm_min()};
  cases.push_back(fitted);

  // A format the output's name does not give, and a picture to standard output.
  ExportOptions named = withInput("map.flm");
  named.format = "svg";
  // picture.txt does not give svg, so --format must be written; elsewhere the extension can stand
  // for it.
  named.output = "picture.txt";
  cases.push_back(named);
  ExportOptions piped = withInput("-");
  piped.format = "png";
  cases.push_back(piped);

  // An input that looks like an option.
  ExportOptions dashed = withInput("-map.flm");
  dashed.format = "geojson";
  dashed.output = "out.geojson";
  cases.push_back(dashed);

  // Hairlines at the smallest flows, and a minimum above the maximum, as the sliders allow.
  ExportOptions inverted = withInput("map.flm");
  inverted.scene.minSplineWidth = 4.0f;
  inverted.scene.maxSplineWidth = 0.5f;
  cases.push_back(inverted);
  ExportOptions hairline = withInput("map.flm");
  hairline.scene.minSplineWidth = 0.0f;
  cases.push_back(hairline);
  // A web page, its format from the name's extension, with a title of its own.
  ExportOptions page = withInput("map.flm");
  page.format = "html";
  page.output = "Page.HTM";
  page.title = "Refugees from Somalia, 1975-2009 & 'others'";
  cases.push_back(page);

  // The spiral layout at its default angle, which goes without saying.
  ExportOptions spiral = withInput("map.flm");
  spiral.layout.kind = LayoutKind::Spiral;
  cases.push_back(spiral);

  // Widths in pixels, at their unit's defaults (which go without saying) and not.
  ExportOptions pixels = withInput("city.flm");
  pixels.scene.widthUnit = WidthUnit::Pixels;
  pixels.scene.minSplineWidth = kDefaultMinPixels;
  pixels.scene.maxSplineWidth = kDefaultMaxPixels;
  cases.push_back(pixels);
  // push_back copied the earlier state, so this edit makes a second case. The map unit's default
  // minimum is not the pixel default, so it must be written.
  pixels.scene.minSplineWidth = kDefaultMinWidth;  // a map unit's default is a choice in pixels
  pixels.scene.maxSplineWidth = 40.0f;
  cases.push_back(pixels);

  for (const ExportOptions& expected : cases) {
    // Writes the arguments, parses them into fresh options, and requires the whole struct to
    // match. The trace shows the command for a failing case.
    const std::vector<std::string> arguments = exportArguments(expected);
    SCOPED_TRACE(shellCommand(arguments));
    ExportOptions read;
    const ArgumentsResult result = parseExportArguments(arguments, read);
    // *result.error is evaluated only when the assertion fails, when error holds a message.
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_TRUE(read == expected);
  }
}

TEST(ExportOptionsTest, DefaultsAreLeftOutOfTheCommand) {
  ExportOptions options = withInput("map.flm");
  options.output = "map.json";
  // Nothing but -o and the input remains: json comes from the .json name, and all else is at its
  // default.
  EXPECT_EQ(exportCommand(options), "flowmap-export -o map.json map.flm");
  options.format = "png";
  options.output = "map.png";
  options.width = 640;
  options.height = 480;
  options.view = ViewCentre{2.5f, -1.0f, 0.1f};
  // The written order: --size, --view, -o, then the input.
  EXPECT_EQ(exportCommand(options),
            "flowmap-export --size 640x480 --view 2.5,-1,0.1 -o map.png map.flm");
}

// Widths not given take their unit's defaults, whether the unit comes before or after them.
TEST(ExportOptionsTest, WidthsInPixelsHaveDefaultsOfTheirOwn) {
  struct Case {
    std::vector<std::string> arguments;
    float min, max;
  };
  // '--max-width 4' before '--width-unit=px' must still give the pixel default for the minimum, so
  // a unit given later still sets the widths not given.
  const Case cases[] = {
      {{"m.flm"}, kDefaultMinWidth, kDefaultMaxWidth},
      {{"--width-unit", "map", "m.flm"}, kDefaultMinWidth, kDefaultMaxWidth},
      {{"--width-unit", "px", "m.flm"}, kDefaultMinPixels, kDefaultMaxPixels},
      {{"--max-width", "4", "--width-unit=px", "m.flm"}, kDefaultMinPixels, 4.0f},
      {{"--width-unit", "px", "--min-width", "1", "m.flm"}, 1.0f, kDefaultMaxPixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shellCommand(c.arguments));
    ExportOptions options;
    ASSERT_FALSE(parseExportArguments(c.arguments, options).error);
    EXPECT_EQ(options.scene.minSplineWidth, c.min);
    EXPECT_EQ(options.scene.maxSplineWidth, c.max);
  }
  ExportOptions options = withInput("m.flm");
  options.scene.widthUnit = WidthUnit::Pixels;
  options.scene.minSplineWidth = kDefaultMinPixels;
  options.scene.maxSplineWidth = 3.0f;
  // The minimum at the pixel default is left out, the maximum of 3 is written, and --width-unit
  // comes before it.
  EXPECT_EQ(exportCommand(options), "flowmap-export --width-unit px --max-width 3 m.flm");
}

TEST(ExportOptionsTest, ValuesThatCannotBeUsedAreUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Each row gives a part of the expected message. '--min-flow m.flm' takes the file as the flow's
  // value, 1e300 is beyond float, and '1,-0' shows that negative zero is not above 0.
  const Case cases[] = {
      {{"--view", "1,2", "m.flm"}, "bad view '1,2'"},
      {{"--view", "1,2,0", "m.flm"}, "bad view '1,2,0'"},
      {{"--view", "1,2,3,4", "m.flm"}, "bad view '1,2,3,4'"},
      {{"--view", "1,,3", "m.flm"}, "bad view"},
      {{"--view", "nan,2,3", "m.flm"}, "bad view"},
      {{"--view", "0,0,1e300", "m.flm"},
       "bad view '0,0,1e300' (expected CX,CY,ZOOM: three numbers from -3.4e38 to 3.4e38, ZOOM "
       "above 0)"},
      {{"--scale", "1,-1", "m.flm"}, "bad scale '1,-1'"},
      {{"--colour-by", "width", "m.flm"}, "bad colouring 'width' (expected flow or none)"},
      {{"--width-unit", "pt", "m.flm"}, "bad width unit 'pt' (expected map or px)"},
      {{"--scale", "1", "m.flm"}, "bad scale '1'"},
      {{"--scale", "0,0", "m.flm"}, "bad scale '0,0' (expected SX,SY: two numbers above 0)"},
      {{"--scale", "1,-0", "m.flm"}, "bad scale '1,-0'"},
      {{"--max-width", "-5", "m.flm"}, "bad maximum width '-5' (expected a width above 0)"},
      {{"--max-width", "0", "m.flm"}, "bad maximum width '0'"},
      {{"--min-width", "-0.1", "m.flm"}, "bad minimum width '-0.1' (expected a width of 0"},
      {{"--min-width", "nan", "m.flm"}, "bad minimum width 'nan'"},
      {{"--width-reference", "0", "m.flm"}, "bad width reference '0'"},
      {{"--width-reference", "-5", "m.flm"}, "bad width reference"},
      {{"--width-reference", "inf", "m.flm"}, "bad width reference"},
      {{"--min-flow", "1e99", "m.flm"}, "bad minimum flow '1e99'"},
      {{"--min-flow", "m.flm"}, "bad minimum flow 'm.flm'"},
      {{"--merge-radius", "0", "m.flm"}, "bad merge radius '0' (expected pixels above 0)"},
      {{"--merge-radius", "-3", "m.flm"}, "bad merge radius '-3'"},
      {{"--merge-radius", "1e9", "m.flm"}, "bad merge radius '1e9'"},
      {{"--fit", "--view", "1,2,3", "m.flm"}, "--fit and --view"},
      {{"--view"}, "option '--view' needs a value"},
      {{"--boxes=1", "m.flm"}, "option '--boxes' takes no value"},
      {{"--size", "0x10", "m.flm"}, "bad size '0x10'"},
      {{"--format", "gif", "m.flm"}, "unknown format 'gif'"},
      {{"a.flm", "b.flm"}, "expected exactly one input file"},
      {{"--zoom", "2", "m.flm"}, "unknown option '--zoom'"},
      {{"--layout", "radial", "m.flm"}, "unknown layout 'radial'"},
      {{"--layout", "spiral", "--spiral-angle", "40.5", "m.flm"}, "bad spiral angle '40.5'"},
      // Even at its default value, an angle asks for the spiral layout.
      {{"--spiral-angle", "25", "m.flm"}, "option '--spiral-angle' needs '--layout spiral'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shellCommand(c.arguments));
    ExportOptions options;
    const ArgumentsResult result = parseExportArguments(c.arguments, options);
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find(c.error), std::string::npos) << *result.error;
  }

  // The same options as one word each, and help and version.
  ExportOptions options;
  // The same options in '--name=value' form, with '-' as the input.
  ASSERT_FALSE(parseExportArguments({"--view=1,2,0.5", "--min-flow=10", "-"}, options).error);
  EXPECT_EQ(options.view, (ViewCentre{1.0f, 2.0f, 0.5f}));
  EXPECT_EQ(options.minFlow, 10.0f);
  EXPECT_EQ(options.input, "-");
  EXPECT_TRUE(parseExportArguments({"--help"}, options).help);
  EXPECT_TRUE(parseExportArguments({"--version"}, options).version);
}

TEST(ExportOptionsTest, TheShellReadsBackEveryWord) {
  const std::vector<std::string> words = {
      "plain-word_1.5,x", "two words", "it's", "",       "$HOME",     "a\"b",    "back\\slash", "*",
      "new\nline",        "-",         "~",    "`date`", "tab\there", "ünïcode",
  };
  // printf's format ends each word with a NUL byte, so words holding spaces, newlines or nothing
  // come back apart.
  std::vector<std::string> command{"printf", "%s\\0"};
  command.insert(command.end(), words.begin(), words.end());
  const std::string line = shellCommand(command);
  // popen runs its command through a shell, so the line is quoted again as one word for /bin/sh
  // -c; both layers must come off to give back the words.
  std::FILE* shell = popen(("/bin/sh -c " + shellCommand({line})).c_str(), "r");
  ASSERT_NE(shell, nullptr);
  std::string output;
  char buffer[256];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, shell)) > 0) output.append(buffer, n);
  // A nonzero status means the shell or printf failed, as a quoting error would make it.
  ASSERT_EQ(pclose(shell), 0) << line;
  std::vector<std::string> read;
  std::size_t start = 0;
  // Splits at each NUL; the empty word gives an empty string, because its NUL directly follows the
  // one before.
  for (std::size_t end; (end = output.find('\0', start)) != std::string::npos; start = end + 1) {
    read.push_back(output.substr(start, end - start));
  }
  EXPECT_EQ(read, words) << line;
}

}  // namespace
}  // namespace flowmap
