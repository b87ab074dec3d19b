#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "tree/flow_node.h"

namespace flowmap {

// A node as a walk holds it. The walk follows the list that children() returns, here the
// node's live list. A pass that keeps state per node derives from this and inherits the
// constructor; a pass that edits a list while it is still being walked returns a copy.
template <class Node>
struct NodeFrame {
  explicit NodeFrame(Node* visited) : node(visited) {}
  const std::vector<FlowNode*>& children() const { return node->children; }

  Node* node;
};

// A frame on the walk's stack, with the number of its children walked so far. A child's
// frame is made in its place: frames with lists of their own are not moved on the way down.
template <class Frame>
struct WalkLevel {
  explicit WalkLevel(Frame&& root) : frame(std::move(root)) {}
  template <class Child>
  WalkLevel(std::in_place_t, Child child) : frame(child) {}

  Frame frame;
  std::size_t next = 0;
};

struct LeaveNothing {
  template <class Frame>
  void operator()(Frame&) const {}
};

// Walks the tree from root.node depth first, in exactly the order of this recursion, but
// with an explicit stack, since trees can be far deeper than the call stack allows:
//
//   void walk(Frame& frame) {
//     for (std::size_t i = 0; i < frame.children().size(); ++i) {
//       if (onEdge(frame, frame.children()[i], i)) {
//         Frame below(frame.children()[i]);
//         walk(below);
//       }
//     }
//     onLeave(frame);
//   }
//
// onEdge(frame, child, index) acts on the edge to a child before the child's subtree and
// returns whether to descend into it; one that returns nothing always descends.
// onLeave(frame) acts on a node after all its children. children() is read again at every
// step, so the list a frame walks must stay as it is until onLeave, which may then edit it.
template <class Frame, class OnEdge, class OnLeave = LeaveNothing>
void walkTree(Frame root, OnEdge onEdge, OnLeave onLeave = {}) {
  std::vector<WalkLevel<Frame>> stack;
  stack.emplace_back(std::move(root));
  while (!stack.empty()) {
    WalkLevel<Frame>& level = stack.back();
    if (level.next == level.frame.children().size()) {
      onLeave(level.frame);
      stack.pop_back();
      continue;
    }
    const std::size_t index = level.next++;
    const auto child = level.frame.children()[index];
    // Pushing may move the frames below: level is not used after it.
    if constexpr (std::is_void_v<decltype(onEdge(level.frame, child, index))>) {
      onEdge(level.frame, child, index);
      stack.emplace_back(std::in_place, child);
    } else if (onEdge(level.frame, child, index)) {
      stack.emplace_back(std::in_place, child);
    }
  }
}

}  // namespace flowmap
