#include "layout/pipeline.h"

#include "layout/cluster_tree.h"
#include "layout/passes.h"

namespace flowmap {

FlowNode* layoutDataSet(DataSet& dataSet) {
  FlowNode* root = dataSet.source();
  std::vector<FlowNode*> working = dataSet.destinations();
  if (working.size() == 1) {
    // A lone destination would otherwise vanish with the cluster step's single-node rule.
    root->addChild(working.front());
  } else if (working.size() > 1) {
    buildClusterTree(dataSet.arena(), root, working);
  }
  accumulateFlow(root);
  placeBranchPoints(root);
  if (dataSet.edgeRoutingEnabled()) routeEdges(dataSet.arena(), root);
  assignBranchSides(root);
  return root;
}

}  // namespace flowmap
