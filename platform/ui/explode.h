// pf::explodeView: takes a view apart. The view's picture is cut into a grid of pieces that sit
// where the view was (in its super view), the view itself is removed, and the pieces fly outwards
// from the centre while they fade; at the end they are removed and `completion` runs. A view
// without a super view is only removed, and the completion runs at once. Main thread only.
#pragma once

#include <functional>
#include <memory>

namespace pf {

class View;

struct ExplodeOptions {
  int columns = 6;
  int rows = 8;
  double duration = 0.6;
  // How far the outermost pieces travel, as a share of the view's larger side.
  double spread = 0.8;
};

// The pieces' container (added to the super view, gone at the end), or null when there was no
// super view. The completion runs on the platform clock after the duration.
std::shared_ptr<View> explodeView(const std::shared_ptr<View>& view, const ExplodeOptions& options = {},
                                  std::function<void()> completion = nullptr);

}  // namespace pf
