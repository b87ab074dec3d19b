#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/progress.h"
#include "tree/flow_node.h"
#include "tree/node_arena.h"
#include "tree/vec2.h"

namespace flowmap {

// The largest coordinate a place may have: squared distances between two positions must stay
// finite in single precision ((2e18)^2 * 2 < 3.4e38). Real maps are far inside it.
inline constexpr float maxCoordinate = 1e18f;

// What the reader takes, and so what any program that writes maps must keep to. The sum of
// all flows must stay finite in single precision too; the other bounds keep what a file may ask
// of memory and time in check (real maps have hundreds of short lines).
inline constexpr double maxTotalFlow = 1e37;
inline constexpr std::size_t maxFileSize = std::size_t{512} << 20;
inline constexpr std::size_t maxLineLength = std::size_t{1} << 20;
inline constexpr std::size_t maxDestinations = 1'000'000;

// Why a file could not be read. line is 1-based; 0 means the file as a whole.
struct LoadError {
  std::string file;
  int line = 0;
  std::string message;
  // The progress callback asked to stop; the file itself may be fine.
  bool cancelled = false;

  // "FILE:LINE: message", or "FILE: message" for the whole file.
  std::string toString() const;
};

// Reads a whole map file that is open already into text, as DataSet::loadFromStream reads it
// (the first tenth of the reading stage); path names it in messages.
std::optional<LoadError> readMapText(std::FILE* file, const std::string& path, std::string& text,
                                     const ProgressCallback& progress = {});
// The same from a file by its path.
std::optional<LoadError> readMapFile(const std::string& path, std::string& text);

// What leaving out small destinations took away.
struct LeftOut {
  std::size_t destinations = 0;  // how many were left out
  double flow = 0.0;             // the flow they carried
  double totalFlow = 0.0;        // the flow of every destination before
};

// A destination of a data set made from another's places rather than read.
struct PlaceRecord {
  std::string name;
  Vec2 position;
  float flow = 0.0f;
  int line = 0;  // the file line it stands for
};

// The flow map last read: the source, the destinations in file order, the extents of all
// positions and the edge-routing switch. It owns every node of its map, including the
// clusters and routing nodes that the layout adds, and releases them with the next load.
class DataSet {
 public:
  DataSet() = default;
  DataSet(DataSet&&) noexcept = default;
  DataSet& operator=(DataSet&&) noexcept = default;

  // Reads a .flm file. On any error the data set stays exactly as it was and the error,
  // naming the file, the line and the field, is returned. progress hears of the reading
  // stage; when it answers stop, the data set stays as it was too.
  std::optional<LoadError> load(const std::string& path, const ProgressCallback& progress = {});
  // The same from a file that is open already (standard input, say), read to its end;
  // fileName names it in messages. The caller closes it.
  std::optional<LoadError> loadFromStream(std::FILE* file, const std::string& fileName,
                                          const ProgressCallback& progress = {});
  // The same from text in memory; fileName is only used in messages.
  std::optional<LoadError> loadFromText(std::string_view text, const std::string& fileName,
                                        const ProgressCallback& progress = {});

  // A copy: the cluster construction edits the list it is given.
  std::vector<FlowNode*> destinations() const { return destinations_; }
  FlowNode* source() const { return source_; }
  Vec2 minCorner() const { return {minX_, minY_}; }
  Vec2 maxCorner() const { return {maxX_, maxY_}; }
  bool isLoaded() const { return loaded_; }
  bool edgeRoutingEnabled() const { return edgeRouting_; }

  // Where the layout passes make their clusters and routing nodes.
  NodeArena& arena() { return *arena_; }

  // The 1-based file line of a place: index 0 is the source, index i the destination i - 1.
  int placeLine(std::size_t index) const { return placeLines_[index]; }
  // Moves every place (the source first, then the destinations in file order) to a new
  // position with a new box of the reader's size, and recomputes the extents. For a
  // projection, before the layout runs; positions must hold one entry per place.
  void relocatePlaces(const std::vector<Vec2>& positions);
  // A data set with this one's source, edge-routing switch and extents, and these destinations
  // in their order: a map drawn from groups of this one's places, which keeps the extents so
  // that the view measures it as it measures this one.
  DataSet withDestinations(const std::vector<PlaceRecord>& destinations) const;
  // Leaves out every destination whose flow is below minFlow, keeping the rest in file order
  // with their lines, and recomputes the extents. Before the layout runs.
  LeftOut leaveOutBelow(float minFlow);

 private:
  std::unique_ptr<NodeArena> arena_ = std::make_unique<NodeArena>();
  std::vector<FlowNode*> destinations_;
  FlowNode* source_ = nullptr;
  float minX_ = 0.0f;
  float minY_ = 0.0f;
  float maxX_ = 0.0f;
  float maxY_ = 0.0f;
  bool loaded_ = false;
  bool edgeRouting_ = false;
  std::vector<int> placeLines_;

  void computeExtents();
};

}  // namespace flowmap
