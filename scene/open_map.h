#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/data_set.h"
#include "data/progress.h"
#include "scene/scene.h"
#include "scene/scene_builder.h"
#include "tree/flow_node.h"

namespace flowmap {

// A flow map read from its file and laid out. The data set owns every node of the tree, so
// the map lives exactly as long as whoever draws or writes it holds on to it.
struct LaidOutMap {
  DataSet data;
  const FlowNode* root = nullptr;  // the source, with the laid-out tree below it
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
};

// The one way a program opens a map: reads the .flm file, runs the layout passes in their fixed
// order and builds the scene with options, refusing a map whose scene is not finite. progress
// hears of every stage (the scene is the drawing stage) and may stop the load.
OpenedMap openMap(const std::string& path, const SceneOptions& options,
                  const ProgressCallback& progress = {});

// The same from text in memory; fileName only names it in messages.
OpenedMap openMapFromText(std::string_view text, const std::string& fileName,
                          const SceneOptions& options, const ProgressCallback& progress = {});

}  // namespace flowmap
