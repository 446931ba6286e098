#include "platform/ui/screen.h"

#include <atomic>

namespace pf {
namespace {
Rect g_bounds{0, 0, 320, 568};
// Read by picture loading on any thread.
std::atomic<double> g_scale{2};
}  // namespace

Rect Screen::bounds() { return g_bounds; }
double Screen::scale() { return g_scale; }
void Screen::setBounds(const Rect& b) { g_bounds = b; }
void Screen::setScale(double s) { g_scale = s > 0 ? s : 1; }
void Screen::reset() {
  g_bounds = {0, 0, 320, 568};
  g_scale = 2;
}

}  // namespace pf
