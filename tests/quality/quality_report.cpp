// Prints the crossings and near places of each layout on the maps named, and on random maps:
//
//   layout_quality [--list] [--angle DEGREES] [--random N]... FILE.flm...
//
// One line per map and layout: the map, its destinations, the layout, the two measures, the
// stroke pieces and the time openMap took (read, lay out, build the scene). --list adds a line
// for every crossing and near place found.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/random_map.h"
#include "scene/open_map.h"
#include "tests/quality/layout_quality.h"

namespace {

// With text empty, report opens the file called name; otherwise name is only a label for the
// generated text.
struct Map {
  std::string name;
  std::string text;  // empty: read the file name
};

// Set by --list before any report runs; report reads it.
bool listFindings = false;

// Prints "-" for a stroke with no node on that side.
const char* kindOf(const flowmap::FlowNode* node) {
  return node == nullptr ? "-" : flowmap::kindName(node->kind);
}

// Opens the map with the given layout, measures it and prints one row; returns 1 when the map
// cannot be opened, so that main can fold the result into its exit status.
int report(const Map& map, flowmap::LayoutChoice layout) {
  const auto start = std::chrono::steady_clock::now();
  const flowmap::OpenOptions options({}, {}, layout);
  const flowmap::OpenedMap opened = map.text.empty()
                                        ? flowmap::openMap(map.name, options)
                                        : flowmap::openMapFromText(map.text, map.name, options);
  // The time covers openMap alone, not the measuring.
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!opened.map) {
    std::fprintf(stderr, "%s: %s\n", map.name.c_str(),
                 opened.error ? opened.error->toString().c_str() : "not opened");
    return 1;
  }
  const flowmap::DataSet& data = opened.map->data;
  flowmap::quality::Findings findings;
  const flowmap::quality::Measures m = flowmap::quality::measureScene(
      opened.scene, *data.source(), data.destinations(), listFindings ? &findings : nullptr);
  std::printf("%-40s %8zu  %-9s %9zu %11zu %9zu %10.1f\n", map.name.c_str(),
              data.destinations().size(), flowmap::layoutName(layout.kind), m.crossings,
              m.nearPlaces, opened.scene.strokes.size(), ms);
  const auto& strokes = opened.scene.strokes;
  for (const auto& [a, b] : findings.crossings) {
    // The third control point, the same one the near line prints as the stroke's end.
    const auto pa = strokes[a].points[2];
    const auto pb = strokes[b].points[2];
    std::printf("  crossing: stroke %zu to %s at (%g, %g), stroke %zu to %s at (%g, %g)\n", a,
                kindOf(strokes[a].child), static_cast<double>(pa.x), static_cast<double>(pa.y), b,
                kindOf(strokes[b].child), static_cast<double>(pb.x), static_cast<double>(pb.y));
  }
  for (const auto& [stroke, place] : findings.nearPlaces) {
    const auto& s = strokes[stroke];
    // The stroke starts from the parent of the node it leads to.
    const flowmap::FlowNode* from = s.child != nullptr ? s.child->parent : nullptr;
    std::printf("  near: %s at (%g, %g); stroke %zu %s (%g, %g) -> %s (%g, %g) width %g\n",
                place->name.c_str(), static_cast<double>(place->position.x),
                static_cast<double>(place->position.y), stroke, kindOf(from),
                static_cast<double>(s.points[1].x), static_cast<double>(s.points[1].y),
                kindOf(s.child), static_cast<double>(s.points[2].x),
                static_cast<double>(s.points[2].y), static_cast<double>(s.width));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The spiral's angle is the default unless --angle overrides it.
  flowmap::LayoutChoice spiral{flowmap::LayoutKind::Spiral, flowmap::kDefaultSpiralAngle};
  std::vector<Map> maps;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--list") {
      listFindings = true;
    } else if (arg == "--angle" && i + 1 < argc) {
      // strtof gives 0 for text that is not a number.
      spiral.spiralAngle = std::strtof(argv[++i], nullptr);
    } else if (arg == "--random" && i + 1 < argc) {
      const int n = std::atoi(argv[++i]);
      // Every random map is made with seed 42, and its row is labelled by its size.
      maps.push_back({"random " + std::to_string(n), flowmap::bench::randomMap(n, 42, false)});
    } else {
      // Any other argument is taken as a file path, including an unknown flag or --angle and
      // --random given without a value.
      maps.push_back({std::string(arg), {}});
    }
  }
  // Nothing to report: usage and exit status 2.
  if (maps.empty()) {
    std::fprintf(stderr,
                 "usage: layout_quality [--list] [--angle DEGREES] [--random N]... FILE.flm...\n");
    return 2;
  }
  // The header's field widths match the row format in report.
  std::printf("%-40s %8s  %-9s %9s %11s %9s %10s\n", "map", "places", "layout", "crossings",
              "near places", "pieces", "ms");
  int status = 0;
  for (const Map& map : maps) {
    // Each map is reported with the default layout, then the spiral; any failure to open leaves
    // the status at 1.
    status |= report(map, {});
    status |= report(map, spiral);
  }
  return status;
}
