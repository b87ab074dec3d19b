#include "layout/pipeline.h"

#include "layout/cluster_tree.h"
#include "layout/passes.h"

namespace flowmap {

FlowNode* layoutDataSet(DataSet& dataSet) {
  return layoutDataSet(dataSet, ProgressCallback{});
}

FlowNode* layoutDataSet(DataSet& dataSet, const ProgressCallback& progress) {
  FlowNode* root = dataSet.source();
  std::vector<FlowNode*> working = dataSet.destinations();
  if (!goOn(progress, LoadStage::Clustering, 0.0)) return nullptr;
  if (working.size() == 1) {
    // A lone destination would otherwise vanish with the cluster step's single-node rule.
    root->addChild(working.front());
  } else if (working.size() > 1) {
    if (!buildClusterTree(dataSet.arena(), root, working, progress)) return nullptr;
  }
  // The passes after clustering are each one walk; a question between two is prompt enough.
  const auto routing = [&](double fraction) {
    return goOn(progress, LoadStage::Routing, fraction);
  };
  if (!routing(0.0)) return nullptr;
  accumulateFlow(root);
  if (!routing(0.25)) return nullptr;
  placeBranchPoints(root);
  if (!routing(0.5)) return nullptr;
  if (dataSet.edgeRoutingEnabled()) routeEdges(dataSet.arena(), root);
  if (!routing(0.75)) return nullptr;
  assignBranchSides(root);
  return root;
}

}  // namespace flowmap
