#include "layout/cluster_tree.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "data/data_set.h"
#include "layout/point_index.h"

namespace flowmap {

namespace {

// How many merges go by between two questions to the progress callback.
constexpr std::size_t kProgressStep = 4096;

// Up to maxCoordinate every distance (at most 2.9e18), square (8e36) and box bound stays
// finite in single precision; opening a map refuses positions beyond it.
[[maybe_unused]] bool withinSearchRange(const std::vector<FlowNode*>& working) {
  auto fits = [](float v) { return std::fabs(v) <= maxCoordinate; };
  return std::all_of(working.begin(), working.end(), [&](const FlowNode* node) {
    const BoundingBox& box = *node->box;
    return !node->hasChildren() && fits(node->position.x) && fits(node->position.y) &&
           fits(box.centerX()) && fits(box.centerY()) && fits(box.halfWidth()) &&
           fits(box.halfHeight());
  });
}

// A pair of working-list entries, named by their sequence numbers (a < b). Entries are
// numbered in working-list order, and erasing keeps the order of the rest, so comparing
// numbers compares places in the list.
struct Candidate {
  float distance;
  std::uint32_t a;
  std::uint32_t b;
  std::uint32_t owner;  // the entry whose cached best partner this is
  std::uint32_t stamp;  // the owner's cache generation when it was pushed

  // Order for a min-heap: nearer first, then the pair met first by the literal scan.
  friend bool operator>(const Candidate& l, const Candidate& r) {
    if (l.distance != r.distance) return l.distance > r.distance;
    if (l.a != r.a) return l.a > r.a;
    return l.b > r.b;
  }
};

// A four-way min-heap: half the levels of a binary one, and the four children of a slot
// share a cache line or two, which is what a queue of a million pairs is bound by.
class CandidateQueue {
 public:
  void reserve(std::size_t n) { items_.reserve(n); }

  void push(const Candidate& c) {
    std::size_t i = items_.size();
    items_.push_back(c);
    while (i > 0) {
      const std::size_t parent = (i - 1) / 4;
      if (!(items_[parent] > c)) break;
      items_[i] = items_[parent];
      i = parent;
    }
    items_[i] = c;
  }

  // Requires a non-empty queue.
  Candidate pop() {
    const Candidate top = items_.front();
    const Candidate last = items_.back();
    items_.pop_back();
    const std::size_t n = items_.size();
    if (n == 0) return top;
    std::size_t i = 0;
    while (true) {
      const std::size_t first = 4 * i + 1;
      if (first >= n) break;
      std::size_t best = first;
      const std::size_t end = std::min(first + 4, n);
      for (std::size_t k = first + 1; k < end; ++k) {
        if (items_[best] > items_[k]) best = k;
      }
      if (!(last > items_[best])) break;
      items_[i] = items_[best];
      i = best;
    }
    items_[i] = last;
    return top;
  }

 private:
  std::vector<Candidate> items_;
};

// The merges of the literal steps, in their order, from a spatial index: each entry's best
// partner cached, and a queue of those pairs invalidated lazily.
class ClusterMerges {
 public:
  ClusterMerges(NodeArena& arena, FlowNode* root, std::vector<FlowNode*>& working,
                const ProgressCallback& progress)
      : arena_(arena), root_(root), working_(working), progress_(progress) {
    const std::size_t capacity = 2 * working.size();
    entries_.reserve(capacity);
    for (FlowNode* node : working) addEntry(node);
    index_.build(static_cast<std::uint32_t>(working.size()));
    aliveCount_ = uncoveredCount_ = working.size();
    heap_.reserve(capacity);
    // Neighbours one after another: the searches then stay in the same part of the index.
    std::size_t searched = 0;
    for (const std::uint32_t id : index_.filedInLeafOrder()) {
      refresh(id);
      if (++searched % kProgressStep == 0 && !goOn(progress_, LoadStage::Clustering, 0.0)) {
        stopped_ = true;
        return;
      }
    }
  }

  // False when the progress callback stopped it.
  bool run() {
    if (stopped_) return false;
    const double total = static_cast<double>(working_.size());
    std::size_t merges = 0;
    while (true) {
      if (++merges % kProgressStep == 0 &&
          !goOn(progress_, LoadStage::Clustering, static_cast<double>(merges) / total)) {
        return false;
      }
      const Candidate pair = nextPair();
      FlowNode* first = entries_[pair.a].node;
      FlowNode* second = entries_[pair.b].node;
      const BoundingBox* box = arena_.makeBox(BoundingBox::unionOf(*first, *second));
      FlowNode* cluster = arena_.makeNode("cluster", 0.0f, box->center(), box, NodeKind::Cluster);
      cluster->children.reserve(2);  // one allocation instead of two growths
      cluster->addChild(first);
      cluster->addChild(second);
      if (box->containsNode(*root_)) {
        cover(pair.a);
        cover(pair.b);
        // Its cached pair was used up; it stays in the list and needs a new one.
        refresh(pair.owner);
      } else {
        erase(pair.a);
        erase(pair.b);
        const std::uint32_t added = addEntry(cluster);
        index_.insert(added);
        ++aliveCount_;
        ++uncoveredCount_;
        refresh(added);
      }
      if (uncoveredCount_ == 0) {
        rewriteWorkingList();
        for (FlowNode* node : working_) root_->addChild(node);
        return true;
      }
      if (aliveCount_ == 1) break;
    }
    rewriteWorkingList();
    for (FlowNode* child : working_.front()->getChildren()) root_->addChild(child);
    return true;
  }

 private:
  std::uint32_t addEntry(FlowNode* node) {
    const auto id = static_cast<std::uint32_t>(entries_.size());
    WorkingEntry& entry = entries_.emplace_back();
    entry.position = node->position;
    entry.node = node;
    entry.stamp = 0;
    entry.alive = 1;
    entry.covered = 0;
    return id;
  }

  // The pair the literal scan would take now: the nearest pair with an uncovered member,
  // ties to the pair met first.
  Candidate nextPair() {
    while (true) {
      const Candidate top = heap_.pop();
      if (!entries_[top.owner].alive || entries_[top.owner].stamp != top.stamp) continue;
      const std::uint32_t partner = top.a == top.owner ? top.b : top.a;
      if (entries_[partner].alive && !(entries_[top.a].covered && entries_[top.b].covered)) {
        return top;
      }
      refresh(top.owner);
    }
  }

  // Recomputes the best valid partner of entry id and queues it. Pairs only ever lose
  // validity (nodes leave, coverage grows), and every entry added later computes its own
  // best, so the queue's first valid pair is always the overall best.
  void refresh(std::uint32_t id) {
    const std::uint32_t stamp = ++entries_[id].stamp;
    const PointIndex::Nearest best = index_.nearest(id);
    if (best.id == PointIndex::kNone) return;
    heap_.push({best.distance, std::min(id, best.id), std::max(id, best.id), id, stamp});
  }

  // Marks an entry of the list as covered. What was merged into it is covered too, but it
  // has left the list, and only entries still in the list are ever asked.
  void cover(std::uint32_t id) {
    WorkingEntry& entry = entries_[id];
    assert(entry.alive);
    if (entry.covered) return;
    entry.covered = 1;
    index_.cover(id);
    --uncoveredCount_;
  }

  void erase(std::uint32_t id) {
    index_.remove(id);
    entries_[id].alive = 0;
    --aliveCount_;
    if (!entries_[id].covered) --uncoveredCount_;
  }

  // Leaves the caller's list as the literal steps would: what is left, in list order.
  void rewriteWorkingList() {
    working_.clear();
    for (std::size_t id = 0; id < entries_.size(); ++id) {
      if (entries_[id].alive) working_.push_back(entries_[id].node);
    }
  }

  NodeArena& arena_;
  FlowNode* root_;
  std::vector<FlowNode*>& working_;
  std::vector<WorkingEntry> entries_;
  CandidateQueue heap_;
  PointIndex index_{entries_};
  std::size_t aliveCount_ = 0;
  std::size_t uncoveredCount_ = 0;
  const ProgressCallback& progress_;
  bool stopped_ = false;
};

}  // namespace

bool buildClusterTree(NodeArena& arena, FlowNode* root, std::vector<FlowNode*>& working,
                      const ProgressCallback& progress) {
  assert(withinSearchRange(working));
  if (working.empty()) return true;
  if (working.size() == 1) {
    for (FlowNode* child : working.front()->getChildren()) root->addChild(child);
    return true;
  }
  return ClusterMerges(arena, root, working, progress).run();
}

}  // namespace flowmap
