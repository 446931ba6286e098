/*
 * Replaces a view with a grid of pieces cut from a picture of it. The pieces sit in a holder
 * placed at the view's frame, just above the view in its parent. The view is removed at once, and
 * the pieces are animated outwards while fading. The animation's completion removes the holder and
 * then runs the caller's completion. A null view, a view without a parent, or an empty frame skips
 * all of this and runs the completion immediately.
 */
#include "platform/ui/explode.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

namespace pf {

std::shared_ptr<View> explodeView(const std::shared_ptr<View>& view, const ExplodeOptions& options,
                                  std::function<void()> completion) {
  if (!view) {
    if (completion) completion();
    return nullptr;
  }
  auto parent = view->superview();
  const Rect frame = view->frame();
  if (!parent || frame.width() <= 0 || frame.height() <= 0) {
    view->removeFromSuperview();
    if (completion) completion();
    return nullptr;
  }
  // The view's own picture, at scale 1 (the pieces are small and short-lived).
  Canvas canvas({frame.width(), frame.height()}, 1.0, false);
  canvas.translate(-frame.x(), -frame.y());
  view->drawHierarchy(canvas);
  auto picture = canvas.makeImage();

  auto holder = View::create(frame);
  holder->setBackgroundColor(Color::clear());
  holder->setUserInteractionEnabled(false);
  parent->insertSubviewAbove(holder, view);
  view->removeFromSuperview();

  // Counts below 1 become 1, so the piece sizes never divide by zero. For example, a 240×320 view
  // with 4 columns and 5 rows gives 60×64 pieces.
  const int columns = std::max(1, options.columns), rows = std::max(1, options.rows);
  const double pw = frame.width() / columns, ph = frame.height() / rows;
  const double reach = std::max(frame.width(), frame.height()) * options.spread;
  const Point centre{frame.width() / 2, frame.height() / 2};
  std::vector<std::pair<std::shared_ptr<ImageView>, Rect>> pieces;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const Rect cell{c * pw, r * ph, pw, ph};
      auto part = picture ? picture->cropped(cell) : nullptr;
      auto piece = ImageView::create(part);
      piece->setFrame(cell);
      holder->addSubview(piece);
      // Outwards from the centre, farther for the outer pieces.
      const double dx = cell.x() + pw / 2 - centre.x, dy = cell.y() + ph / 2 - centre.y;
      // A piece centred exactly on the centre has dx = dy = 0, and the floor of 1 stops a divide
      // by zero. That piece does not move and only shrinks to half size.
      const double length = std::max(1.0, std::hypot(dx, dy));
      const double share = length / std::max(1.0, std::hypot(centre.x, centre.y));
      // share is the piece's distance over the half-diagonal, so pieces travel from 0.4·reach near
      // the middle towards reach farther out. For a 240×320 view with spread 0.8, reach is 256.
      const double move = reach * (0.4 + 0.6 * share);
      pieces.push_back({piece, {cell.x() + dx / length * move, cell.y() + dy / length * move, pw * 0.5, ph * 0.5}});
    }
  }
  std::weak_ptr<View> weakHolder = holder;
  View::animate(
      options.duration, 0, AnimationOption::CurveEaseOut,
      [pieces] {
        for (const auto& [piece, to] : pieces) {
          piece->setFrame(to);
          piece->setAlpha(0);
        }
      },
      [weakHolder, completion](bool) {
        // Only a weak reference is held, so a holder that is already gone is skipped and the
        // caller's completion still runs.
        if (auto h = weakHolder.lock()) h->removeFromSuperview();
        if (completion) completion();
      });
  return holder;
}

}  // namespace pf
