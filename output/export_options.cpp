/*
 * Parses flowmap-export's command line into ExportOptions and writes ExportOptions back out as
 * arguments and as a shell command. Both directions are driven by one table, kOptions, where each
 * row pairs a read function with a write function. parseExportArguments looks up each argument in
 * the table and calls its read. After the loop it fills in pixel widths that were not given,
 * derives the format from the output's extension, and checks rules that span several options.
 * exportArguments walks the same table in order and calls each row's write, skipping the rows that
 * give nothing. Numbers are read with from_chars and written with shortest to_chars, so a written
 * command parses back to equal options.
 */
#include "output/export_options.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

namespace flowmap {

namespace {

// The whole text must be one number: trailing characters, an empty text or a value out of float
// range (such as 1e300) all give nothing, and from_chars takes no leading '+' or whitespace.
std::optional<float> parseFloat(std::string_view text) {
  float value = 0.0f;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  // from_chars accepts "inf" and "nan"; this refuses them, so every option's value is finite.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// count numbers separated by commas.
template <std::size_t count>
std::optional<std::array<float, count>> parseFloats(std::string_view text) {
  // Every part except the last ends at the next comma, and the last part takes the rest. So
  // "1,2,3,4" read as three numbers leaves "3,4" for the last part, and parseFloat refuses that.
  std::array<float, count> values{};
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t comma = i + 1 < count ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return std::nullopt;
    const auto value = parseFloat(text.substr(0, comma));
    if (!value) return std::nullopt;
    values[i] = *value;
    // For the last part the comma index equals the size, so the min keeps the removal within the
    // text.
    text.remove_prefix(std::min(text.size(), comma + 1));
  }
  return values;
}

// Splits at the first 'x'; each side must be a whole integer from 1 to maxPictureSide. "1280x960"
// is read, while "0x10", "10x" and "1x2x3" (its height would be "2x3") are refused.
bool parseSize(std::string_view text, int& width, int& height) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return false;
  const auto number = [](std::string_view part, int& value) {
    const auto result = std::from_chars(part.data(), part.data() + part.size(), value);
    return result.ec == std::errc() && result.ptr == part.data() + part.size() && value > 0 &&
           value <= maxPictureSide;
  };
  return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

// The shortest text that reads back to the same float.
std::string number(float value) {
  // to_chars with no format gives the shortest text that reads back to the same float, so 1.45f is
  // written "1.45"; 32 characters hold any float.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Joins values with commas in the form parseFloats reads, so {1, 1.45} becomes "1,1.45".
std::string numbers(std::initializer_list<float> values) {
  std::string text;
  for (const float value : values) {
    if (!text.empty()) text += ',';
    text += number(value);
  }
  return text;
}

using Error = std::optional<std::string>;
using Argument = std::optional<std::string>;

// One option: how its value is read into the options, and how the options give it back as an
// argument (nothing when the option is left out; an empty text for a flag that is given).
struct Option {
  std::string_view name;
  std::string_view shortName;
  bool takesValue;
  Error (*read)(ExportOptions&, const std::string&);
  Argument (*write)(const ExportOptions&);
  // How the help writes the value ("WxH", "CX,CY,ZOOM"): its separator tells callers that
  // hold the parts apart (Python's tuples) how to join them.
  std::string_view valueName = {};
};

// A flag that is on writes an empty text; exportArguments then writes only its name, because the
// flag takes no value.
Argument flag(bool on) {
  return on ? Argument(std::string()) : std::nullopt;
}

// The two stroke widths. Flows at the minimum may be drawn as hairlines (0), but no stroke has a
// negative width, and a maximum of 0 would draw no map at all. A minimum above the maximum is
// kept: the window's sliders can set it, and the command it shows must run.
template <float SceneOptions::*width>
Error readWidth(ExportOptions& o, const std::string& v) {
  // Which of the two widths this is gets settled at compile time from the member pointer, so one
  // template serves both rows.
  constexpr bool minimum = width == &SceneOptions::minSplineWidth;
  const auto w = parseFloat(v);
  // "0" is taken as a minimum and refused as a maximum, and "-1" is refused for both.
  if (!w || *w < 0.0f || (!minimum && *w == 0.0f)) {
    return std::string(minimum ? "bad minimum width '" : "bad maximum width '") + v +
           (minimum ? "' (expected a width of 0 or more)" : "' (expected a width above 0)");
  }
  o.scene.*width = *w;
  return {};
}

// A width is left out when it is the default of its unit, which the parser then restores.
template <float SceneOptions::*width>
Argument writeWidth(const ExportOptions& o) {
  // Compares with the default of the current unit. A pixel maximum equal to kDefaultMaxPixels is
  // left out, and parseExportArguments puts it back after its loop.
  const WidthUnit unit = o.scene.widthUnit;
  const float byDefault =
      width == &SceneOptions::minSplineWidth ? defaultMinWidth(unit) : defaultMaxWidth(unit);
  if (o.scene.*width == byDefault) return {};
  return number(o.scene.*width);
}

// In the order the written command gives them.
const Option kOptions[] = {
    {"--format", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       o.format = v;
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       // Left out when the output's extension would give the same format, because parsing derives
       // the format from it again. For "-o map.svg" with format svg, no --format is written.
       if (o.format == formatFromExtension(o.output)) return {};
       return o.format;
     }},
    {"--size", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       if (parseSize(v, o.width, o.height)) return {};
       return "bad size '" + v + "' (expected WxH, 1 to 16384 each)";
     },
     [](const ExportOptions& o) -> Argument {
       // The defaults come from a fresh ExportOptions (1280 by 960), so the size is written only
       // when one side differs.
       if (o.width == ExportOptions{}.width && o.height == ExportOptions{}.height) return {};
       return std::to_string(o.width) + "x" + std::to_string(o.height);
     },
     "WxH"},
    {"--view", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       const auto values = parseFloats<3>(v);
       // The zoom test needs no NaN case, because parseFloat already refuses non-finite values.
       if (!values || !((*values)[2] > 0.0f)) {
         // The view is kept in single precision: say its range, or 1e300 reads as a bad zoom.
         return "bad view '" + v +
                "' (expected CX,CY,ZOOM: three numbers from -3.4e38 to 3.4e38, ZOOM above 0)";
       }
       o.view = ViewCentre{(*values)[0], (*values)[1], (*values)[2]};
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       if (!o.view) return {};
       return numbers({o.view->x, o.view->y, o.view->zoom});
     },
     "CX,CY,ZOOM"},
    {"--scale", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       const auto values = parseFloats<2>(v);
       // A scale of 0 folds the map onto a line.
       if (!values || !((*values)[0] > 0.0f) || !((*values)[1] > 0.0f)) {
         return "bad scale '" + v + "' (expected SX,SY: two numbers above 0)";
       }
       o.scale = ViewScale{(*values)[0], (*values)[1]};
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       if (!o.scale) return {};
       return numbers({o.scale->x, o.scale->y});
     },
     "SX,SY"},
    {"--width-unit", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       // Only these two exact, lower-case words are accepted.
       if (v != "map" && v != "px") return "bad width unit '" + v + "' (expected map or px)";
       o.scene.widthUnit = v == "px" ? WidthUnit::Pixels : WidthUnit::Map;
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       if (o.scene.widthUnit == WidthUnit::Map) return {};
       return std::string("px");
     }},
    {"--min-width", "", true, readWidth<&SceneOptions::minSplineWidth>,
     writeWidth<&SceneOptions::minSplineWidth>},
    {"--max-width", "", true, readWidth<&SceneOptions::maxSplineWidth>,
     writeWidth<&SceneOptions::maxSplineWidth>},
    {"--width-reference", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       const auto flow = parseFloat(v);
       // Any finite flow above 0 is taken; there is no upper bound.
       if (!flow || !(*flow > 0.0f)) {
         return "bad width reference '" + v + "' (expected a flow above 0)";
       }
       o.scene.widthReference = *flow;
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       if (!o.scene.widthReference) return {};
       return number(*o.scene.widthReference);
     }},
    {"--min-flow", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       const auto flow = parseFloat(v);
       // Any finite number is taken, zero and negatives included; once set, it is always written,
       // even when it equals zero.
       if (!flow) return "bad minimum flow '" + v + "'";
       o.minFlow = *flow;
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       if (!o.minFlow) return {};
       return number(*o.minFlow);
     }},
    {"--layout", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       const auto kind = parseLayoutName(v);
       if (!kind) return "unknown layout '" + v + "' (expected clustered or spiral)";
       o.layout.kind = *kind;
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       if (o.layout.kind == LayoutChoice{}.kind) return {};
       return std::string(layoutName(o.layout.kind));
     }},
    {"--spiral-angle", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       const auto angle = parseFloat(v);
       // The range is whatever isSpiralAngle accepts. Here the value is checked alone; whether the
       // layout is spiral is checked after every argument has been read.
       if (!angle || !isSpiralAngle(*angle)) {
         return "bad spiral angle '" + v + "' (expected 10 to 40 degrees)";
       }
       o.layout.spiralAngle = *angle;
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       // The angle means nothing to the clustered layout, and the default goes without saying.
       if (o.layout.kind != LayoutKind::Spiral || o.layout.spiralAngle == kDefaultSpiralAngle) {
         return {};
       }
       return number(o.layout.spiralAngle);
     }},
    {"--boxes", "", false,
     [](ExportOptions& o, const std::string&) -> Error {
       o.scene.showBoundingBoxes = true;
       return {};
     },
     [](const ExportOptions& o) { return flag(o.scene.showBoundingBoxes); }},
    {"--projection", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       // Any name is stored here; only the default "none" is left out when writing.
       o.geography.projection = v;
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       if (o.geography.projection == ExportGeography{}.projection) return {};
       return o.geography.projection;
     }},
    {"--basemap", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       // An empty basemap means no basemap in these options, and the write function would leave it
       // out, so an explicit empty value is refused rather than lost.
       if (v.empty()) return "option '--basemap' needs a value";
       o.geography.basemap = v;
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       if (o.geography.basemap.empty()) return {};
       return o.geography.basemap;
     }},
    {"--place-labels", "", false,
     [](ExportOptions& o, const std::string&) -> Error {
       o.placeLabels = true;
       return {};
     },
     [](const ExportOptions& o) { return flag(o.placeLabels); }},
    {"--legend", "", false,
     [](ExportOptions& o, const std::string&) -> Error {
       o.legend = true;
       return {};
     },
     [](const ExportOptions& o) { return flag(o.legend); }},
    {"--colour-by", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       if (v != "flow" && v != "none") return "bad colouring '" + v + "' (expected flow or none)";
       o.scene.colourByFlow = v == "flow";
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       if (!o.scene.colourByFlow) return {};
       return std::string("flow");
     }},
    {"--halo", "", false,
     [](ExportOptions& o, const std::string&) -> Error {
       o.scene.labelHalos = true;
       return {};
     },
     [](const ExportOptions& o) { return flag(o.scene.labelHalos); }},
    {"--merge-radius", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       const auto radius = parseFloat(v);
       // The radius is in picture pixels, so it is capped at the largest picture side.
       if (!radius || !(*radius > 0.0f) || *radius > static_cast<float>(maxPictureSide)) {
         return "bad merge radius '" + v + "' (expected pixels above 0)";
       }
       o.mergeRadius = *radius;
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       if (!o.mergeRadius) return {};
       return number(*o.mergeRadius);
     }},
    {"--symbols", "", false,
     [](ExportOptions& o, const std::string&) -> Error {
       o.symbols = true;
       return {};
     },
     [](const ExportOptions& o) { return flag(o.symbols); }},
    {"--fit", "", false,
     [](ExportOptions& o, const std::string&) -> Error {
       o.fit = true;
       return {};
     },
     [](const ExportOptions& o) { return flag(o.fit); }},
    {"--title", "", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       o.title = v;
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       if (o.title.empty()) return {};
       return o.title;
     }},
    {"--output", "-o", true,
     [](ExportOptions& o, const std::string& v) -> Error {
       // An empty path means standard output, which the write function leaves out.
       o.output = v;
       return {};
     },
     [](const ExportOptions& o) -> Argument {
       if (o.output.empty()) return {};
       return o.output;
     }},
};

// Matches the long name or the short one. The empty check stops an empty argument from matching
// every option without a short form.
const Option* findOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (name == option.name || (!option.shortName.empty() && name == option.shortName)) {
      return &option;
    }
  }
  return nullptr;
}

// Characters a shell takes as they are.
bool plainWord(const std::string& word) {
  // An empty word needs quotes ('') to survive as an argument, so it is never plain.
  if (word.empty()) return false;
  for (const char c : word) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && std::string_view("@%+=:,./_-").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The names come out in table order, the same order in which exportArguments writes options.
std::vector<ExportOptionName> exportOptionNames() {
  std::vector<ExportOptionName> names;
  for (const Option& option : kOptions) {
    names.push_back({option.name, option.shortName, option.takesValue, option.valueName});
  }
  return names;
}

ViewScale defaultScale(bool projected) {
  return {1.0f, projected ? 1.0f : 1.45f};
}

std::string formatFromExtension(const std::string& path) {
  // Only the text after the last dot counts, with its case folded, so "Map.PNG" gives png. No dot,
  // an empty path (standard output) or any other extension gives json, and so does a dot in a
  // directory with none in the file name, as in "out.d/map".
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return "json";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png" || extension == "svg" || extension == "geojson") return extension;
  if (extension == "html" || extension == "htm") return "html";
  return "json";
}

ArgumentsResult parseExportArguments(const std::vector<std::string>& arguments,
                                     ExportOptions& options) {
  ArgumentsResult result;
  // Stores the message and returns a copy of the result, so every error path is a single return.
  const auto usage = [&result](std::string message) {
    result.error = std::move(message);
    return result;
  };
  std::optional<std::string> input;
  // An angle is refused without the spiral layout, whatever its value.
  bool spiralAngleGiven = false;
  // Widths not given take the default of the unit, whichever comes first.
  bool minWidthGiven = false;
  bool maxWidthGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view arg = arguments[i];
    std::optional<std::string> inlineValue;
    // Only long options are split at their first '=', so "--title=a=b" gives the title "a=b",
    // while "-o=x" is not split and counts as an unknown option.
    if (arg.starts_with("--") && arg.find('=') != std::string_view::npos) {
      inlineValue = std::string(arg.substr(arg.find('=') + 1));
      arg = arg.substr(0, arg.find('='));
    }
    const Option* option = findOption(arg);
    if (inlineValue && (option == nullptr || !option->takesValue)) {
      return usage("option '" + std::string(arg) + "' takes no value");
    }
    // Help and version end parsing at once, so later arguments are not checked, though errors in
    // earlier ones have already been returned.
    if (arg == "-h" || arg == "--help") {
      result.help = true;
      return result;
    }
    if (arg == "--version") {
      result.version = true;
      return result;
    }
    if (option != nullptr) {
      std::string value;
      if (inlineValue) {
        value = *inlineValue;
      } else if (option->takesValue) {
        if (i + 1 >= arguments.size()) {
          return usage("option '" + std::string(arg) + "' needs a value");
        }
        value = arguments[++i];
      }
      if (auto error = option->read(options, value)) return usage(std::move(*error));
      // Each mark is set only after the read succeeds, so a refused value returns before any mark
      // is set.
      if (option->name == "--spiral-angle") spiralAngleGiven = true;
      if (option->name == "--min-width") minWidthGiven = true;
      if (option->name == "--max-width") maxWidthGiven = true;
    } else if (arg == "--") {
      // "--" must be the second-to-last argument with no input given before it, so exactly one
      // input follows it.
      if (i + 2 != arguments.size() || input) return usage("expected exactly one input file");
      input = arguments[++i];
    } else if (arg.size() > 1 && arg.front() == '-') {
      return usage("unknown option '" + std::string(arg) + "'");
    } else if (!input) {
      input = std::string(arg);
    } else {
      return usage("expected exactly one input file");
    }
  }
  if (!input || input->empty()) return usage("no input file");
  // Filling these in after the loop means the order of --width-unit and the width options does not
  // matter.
  if (options.scene.widthUnit == WidthUnit::Pixels) {
    if (!minWidthGiven) options.scene.minSplineWidth = kDefaultMinPixels;
    if (!maxWidthGiven) options.scene.maxSplineWidth = kDefaultMaxPixels;
  }
  options.input = *input;
  // With neither --format nor --output, the format is json.
  if (options.format.empty()) options.format = formatFromExtension(options.output);
  // The format is checked only here, after it may have been derived, so "--format pdf" and "-o
  // map.pdf --format pdf" fail alike.
  if (options.format != "json" && options.format != "geojson" && options.format != "png" &&
      options.format != "svg" && options.format != "html") {
    return usage("unknown format '" + options.format + "'");
  }
  // Checked after the loop so "--spiral-angle 20 --layout spiral" works in either order.
  if (spiralAngleGiven && options.layout.kind != LayoutKind::Spiral) {
    return usage("option '--spiral-angle' needs '--layout spiral'");
  }
  if (options.fit && options.view) {
    return usage("--fit and --view both set the centre and the zoom; give one of them");
  }
  return result;
}

std::vector<std::string> exportArguments(const ExportOptions& options) {
  std::vector<std::string> arguments;
  for (const Option& option : kOptions) {
    const Argument value = option.write(options);
    if (!value) continue;
    // The short form is preferred, so the output is written as "-o out.png".
    arguments.emplace_back(option.shortName.empty() ? option.name : option.shortName);
    if (option.takesValue) arguments.push_back(*value);
  }
  // An input that looks like an option is read as the input after "--".
  if (options.input.size() > 1 && options.input.front() == '-') arguments.emplace_back("--");
  arguments.push_back(options.input);
  return arguments;
}

std::string shellCommand(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    if (plainWord(word)) {
      line += word;
      continue;
    }
    // Inside single quotes everything is literal; a quote itself closes, is escaped, reopens.
    line += '\'';
    // For example, it's becomes 'it'\''s'.
    for (const char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

std::string exportCommand(const ExportOptions& options) {
  // The program's name is first, and plainWord leaves it unquoted.
  std::vector<std::string> words{"flowmap-export"};
  const std::vector<std::string> arguments = exportArguments(options);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return shellCommand(words);
}

}  // namespace flowmap
