/*
 * Enlarges an eye near a touch in one CommonFilter pass. The pass takes the mean position of the
 * dark pixels in a 40 x 40 square around the touch, then flood-fills the dark region inside a
 * window of at most 200 x 200 to measure it, and magnifies a square around the chosen centre.
 * findCenterOfEyeIn_width_height sets binaryThreshold, which getDiameterOfEye_width_height_center
 * then reads, so it must run first. The eye* fields carry the fill's count and box between the
 * diameter search and findMaxRegion_x_y_width_height.
 */
#include "imagekit/EffectPartialEyeLarger.h"

#include <algorithm>
#include <cmath>

#include "imagekit/CommonFilter.h"
#include "imagekit/KitNeighbourhood.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

namespace {

// Truncated weighted sum; for example channels 200, 100, 50 give 59.8 + 58.7 + 5.7 = 124.2, so
// 124.
int lumaOf(std::uint32_t p) {
  return static_cast<int>(0.299 * kitR(p) + 0.587 * kitG(p) + 0.114 * kitB(p));
}

}  // namespace

void EffectPartialEyeLarger::findCenterOfEyeIn_width_height(const std::uint32_t* buffer, int width, int height, int& cx,
                                                           int& cy) {
  const std::size_t n = kitPixelCount(width, height);
  cx = width / 2;
  cy = height / 2;
  if (n == 0) return;
  long long sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += lumaOf(buffer[i]);
  const long long mean = sum / static_cast<long long>(n);
  // The threshold is 0.6 of the truncated mean, e.g. a mean of 100 gives 60, and only luma below
  // 60 counts as dark. An empty buffer returns before this, leaving the old threshold.
  binaryThreshold = static_cast<std::int32_t>(mean * 0.6);
  long long sx = 0, sy = 0, k = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (lumaOf(buffer[static_cast<std::size_t>(y) * width + x]) < binaryThreshold) {
        sx += x;
        sy += y;
        ++k;
      }
  // With no dark pixel the centre stays at the middle; the mean position truncates toward zero.
  if (k > 0) {
    cx = static_cast<int>(sx / k);
    cy = static_cast<int>(sy / k);
  }
}

void EffectPartialEyeLarger::findMaxRegion_x_y_width_height(const std::vector<std::uint8_t>& map, int x, int y, int width,
                                                           int height) {
  std::vector<std::uint8_t> visited(map.size(), 0);
  std::vector<std::pair<int, int>> stack = {{x, y}};
  while (!stack.empty()) {
    const auto [px, py] = stack.back();
    stack.pop_back();
    // Cells in the outermost row or column are dropped, so the region never touches the edge.
    if (px < 1 || px >= width - 1 || py < 1 || py >= height - 1) continue;
    if (eyePixelNum > eyePixelMaxNum) break;
    const std::size_t i = static_cast<std::size_t>(py) * width + px;
    visited[i] = 1;
    // The box is widened before the dark test, so the light cells bordering the region also
    // stretch it.
    eyeLeftSide = std::min(eyeLeftSide, px);
    eyeRightSide = std::max(eyeRightSide, px);
    eyeUpSide = std::min(eyeUpSide, py);
    eyeDownSide = std::max(eyeDownSide, py);
    if (map[i] != 0) continue;
    ++eyePixelNum;
    const std::pair<int, int> next[4] = {{px, py + 1}, {px + 1, py}, {px - 1, py}, {px, py - 1}};
    for (auto [nx, ny] : next)
      if (nx >= 0 && ny >= 0 && nx < width && ny < height && !visited[static_cast<std::size_t>(ny) * width + nx])
        stack.push_back({nx, ny});
  }
}

float EffectPartialEyeLarger::getDiameterOfEye_width_height_center(const std::uint32_t* buffer, int width, int height, int cx,
                                                                  int cy) {
  // The sentinels let the first popped cell set the box. The fill only widens the box and grows
  // the count, so both must be reset before each fill.
  eyePixelNum = 0;
  eyeLeftSide = 10000;
  eyeRightSide = -10000;
  eyeUpSide = 10000;
  eyeDownSide = -10000;
  const std::size_t n = kitPixelCount(width, height);
  if (n == 0) return 0;
  cx = std::clamp(cx, 0, width - 1);
  cy = std::clamp(cy, 0, height - 1);
  std::vector<std::uint8_t> map(n);
  for (std::size_t i = 0; i < n; ++i) map[i] = lumaOf(buffer[i]) < binaryThreshold ? 0 : 1;
  auto dark = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width && y < height && map[static_cast<std::size_t>(y) * width + x] == 0;
  };
  int seedX = cx, seedY = cy;
  // A light centre falls back to the offsets -3..1 on both axes, and the last dark one in row
  // order wins. For example, dark at (cx+1, cy-2) and (cx-3, cy) picks (cx-3, cy).
  if (!dark(cx, cy)) {
    bool found = false;
    for (int j = -3; j <= 1; ++j)
      for (int i = -3; i <= 1; ++i)
        if (dark(cx + i, cy + j)) {
          seedX = cx + i;
          seedY = cy + j;
          found = true;
        }
    if (!found) return 0;
  }
  findMaxRegion_x_y_width_height(map, seedX, seedY, width, height);
  if (eyePixelNum > eyePixelMaxNum) return 0;
  // The box edges are subtracted without +1: a box 20 wide and 18 high gives sqrt(360), about
  // 18.97.
  const double area = static_cast<double>(eyeRightSide - eyeLeftSide) * (eyeDownSide - eyeUpSide);
  return area > 0 ? static_cast<float>(std::sqrt(area)) : 0;
}

std::shared_ptr<pf::Image> EffectPartialEyeLarger::editImage_point_scale(const std::shared_ptr<pf::Image>& image,
                                                                        const pf::Point& point, float scale) {
  int x = 0, y = 0, r = 0;
  const bool usable = kitCoordinate(point.x, x) && kitCoordinate(point.y, y) && kitBlockRadius(RADIUS / scale, r);
  // x and y are captured by reference because the block may move them to the found centre before
  // magnifying.
  return CommonFilter::FilterImage_withBlock(image, [&](PixelBuffer p, int w, int h) {
    // The whole square from x-20 to x+19 must lie inside the picture, or nothing changes.
    if (!usable || x - 20 < 0 || y - 20 < 0 || x + 20 >= w || y + 20 >= h) return;
    std::vector<std::uint32_t> square(40 * 40);
    copyBlock(p, w, h, x - 20, y - 20, 40, 40, square.data());
    int ecx = 0, ecy = 0;
    findCenterOfEyeIn_width_height(square.data(), 40, 40, ecx, ecy);
    ecx += x - 20;
    ecy += y - 20;
    const int left = std::clamp(x - 100, 0, w - 1), right = std::clamp(x + 100, 0, w - 1);
    const int top = std::clamp(y - 100, 0, h - 1), bottom = std::clamp(y + 100, 0, h - 1);
    // The window is clamped to the picture, e.g. x = 50 gives left 0 and right 150, so rw is 150.
    const int rw = right - left, rh = bottom - top;
    if (rw > 0 && rh > 0) {
      std::vector<std::uint32_t> region(static_cast<std::size_t>(rw) * rh);
      copyBlock(p, w, h, left, top, rw, rh, region.data());
      const float diameter = getDiameterOfEye_width_height_center(region.data(), rw, rh, ecx - left, ecy - top);
      // Below a diameter of 8 the magnifying stays centred on the touch.
      if (diameter >= 8) {
        x = ecx;
        y = ecy;
      }
    }
    const int R = FIX_BOUND + r;
    // The square of side 2R must fit entirely; otherwise the pass ends having written nothing.
    if (R <= 0 || x - R < 0 || y - R < 0 || x + R >= w || y + R >= h) return;
    const int side = 2 * R;
    std::vector<std::uint32_t> block(static_cast<std::size_t>(side) * side);
    copyBlock(p, w, h, x - R, y - R, side, side, block.data());
    magnifyWarp(block.data(), side, side, R, 0.1);
    pasteBlock(p, w, h, x - R, y - R, side, side, block.data());
  });
}
