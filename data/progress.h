#pragma once

#include <functional>

namespace flowmap {

// The stages of opening a map, in the order they run.
enum class LoadStage { Reading, Clustering, Routing, Drawing };

// Told now and then how far a load has come: the stage and the share of it done, from 0 to 1.
// Answers false to stop the load. It is a plain function, so the reader and the layout know
// nothing of the program that shows it, and it is called on whatever thread runs the load.
using ProgressCallback = std::function<bool(LoadStage stage, double fraction)>;

// Asks callback (which may be empty: go on) whether to go on.
inline bool goOn(const ProgressCallback& callback, LoadStage stage, double fraction) {
  return !callback || callback(stage, fraction);
}

}  // namespace flowmap
