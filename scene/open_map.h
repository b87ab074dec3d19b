#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/data_set.h"
#include "data/progress.h"
#include "layout/layout_choice.h"
#include "scene/place_merge.h"
#include "scene/plane_projection.h"
#include "scene/scene.h"
#include "scene/scene_builder.h"
#include "tree/flow_node.h"

namespace flowmap {

// A flow map read from its file and laid out. The data set owns every node of the tree, so
// the map lives exactly as long as whoever draws or writes it holds on to it.
struct LaidOutMap {
  DataSet data;
  const FlowNode* root = nullptr;  // the source, with the laid-out tree below it
  // The projection the positions were taken through before the layout; null when they are
  // the file's own numbers.
  std::shared_ptr<const PlaneProjection> projection;
  // With a projection, the places' positions as the file gave them (the source first, then
  // the destinations in file order), for writers that give longitude and latitude back.
  std::vector<Vec2> filePositions;
  // The layout the tree was made with.
  LayoutChoice layout;
  // Set when the destinations are groups of nearby places: what they were merged from.
  std::shared_ptr<const PlaceMerge> merge;
};

// A map ready to draw, or why there is none.
struct OpenedMap {
  std::shared_ptr<const LaidOutMap> map;  // null when there is an error
  Scene scene;                            // built with the options the map was opened with
  std::optional<LoadError> error;
  // The file was read, but its layout holds a value that no back end can draw (flows that
  // nearly cancel push a stroke width past the float range).
  bool undrawable = false;
  // The progress callback asked to stop: no map and no error.
  bool cancelled = false;
  // What a minimum flow left out.
  LeftOut leftOut;
};

// How to open a map: the scene's options, the projection that takes the file's longitude
// and latitude to the plane before the layout runs (none: the positions are the file's), and
// the layout. The spiral layout keeps places clear of the strokes, so it reads the scene's
// widths too.
struct OpenOptions {
  // Scene options alone: the file's own positions.
  OpenOptions(SceneOptions sceneOptions = {}, ProjectionFactory projectionFactory = {},
              LayoutChoice layoutChoice = {})
      : scene(sceneOptions), projection(std::move(projectionFactory)), layout(layoutChoice) {}

  SceneOptions scene;
  ProjectionFactory projection;
  // Destinations whose flow is below it are left out before the layout (and the projection).
  std::optional<float> minFlow;
  LayoutChoice layout;
  // Places closer than about radius pixels in the view drawn as one (the view is asked for
  // once the places are read, from what was read).
  struct Merge {
    float radius = kDefaultMergeRadius;
    std::function<ViewState(const LaidOutMap& places)> view;
  };
  std::optional<Merge> merge;
  // With widths in pixels: how many map units a pixel spans in the view the map will be shown
  // in, asked of the map once its places are read (and projected), before the layout. The
  // layout and the scene then take the widths in map units. Without it, a pixel is one unit.
  std::function<double(const LaidOutMap&)> unitsPerPixel;
};

// The one way a program opens a map: reads the .flm file, projects its positions when asked (a
// position that cannot be projected is an error naming its line), lays it out (the clustered
// passes in their fixed order, or the spiral tree) and builds the scene, refusing a map whose scene
// is not finite. progress hears of every stage (the scene is the drawing stage) and may stop the
// load.
OpenedMap openMap(const std::string& path, const OpenOptions& options,
                  const ProgressCallback& progress = {});

// The same from a file that is open already (standard input, say); fileName only names it in
// messages.
OpenedMap openMapFromStream(std::FILE* file, const std::string& fileName,
                            const OpenOptions& options, const ProgressCallback& progress = {});

// The same from text in memory; fileName only names it in messages.
OpenedMap openMapFromText(std::string_view text, const std::string& fileName,
                          const OpenOptions& options, const ProgressCallback& progress = {});

// Whether view cuts the places of a merged map otherwise than it is cut (another rung, other
// scales).
bool mergeChanges(const PlaceMerge& merge, const ViewState& view);

// The places of a merged map merged for view and laid out again, with the options the map was
// opened with (their merge is not read); the hierarchy is kept unless the scales changed.
OpenedMap remergeMap(const PlaceMerge& merge, const ViewState& view, const OpenOptions& options,
                     const ProgressCallback& progress = {});

}  // namespace flowmap
