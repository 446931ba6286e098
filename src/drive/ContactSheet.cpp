/*
 * Renders walk screenshots into numbered PNG contact sheets in a folder. writeContactSheets splits
 * the pictures into pages, names each page's file, and hands it to writeSheet. writeSheet lays one
 * page out on a four-column grid, draws each picture under its name, and writes the PNG
 * atomically. Writing stops at the first sheet that fails. Afterwards, any higher-numbered sheets
 * left in the folder by an earlier run are deleted.
 */
#include "drive/ContactSheet.h"

#include <algorithm>

#include "platform/core/files.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"

namespace drive {

namespace {

// The gap is the margin around and between cells, in points. The label height is the band above
// each picture that holds its name.
constexpr double kGap = 16, kLabel = 28;

std::string sheetPath(const std::string& folder, const std::string& stem, int number) {
  return folder + "/" + stem + "-" + std::to_string(number) + ".png";
}

// Lays out pictures[from, to) in rows of kSheetColumns. For example, 6 pictures of 100x200 give 4
// columns and (6+3)/4 = 2 rows, so the sheet is 16+4*116 = 480 wide and 16+2*(28+200+16) = 504
// tall. Picture 5 lands at x = 16+1*116 = 132, y = 16+1*244 = 260.
bool writeSheet(const std::string& path, const std::vector<SheetPicture>& pictures, std::size_t from, std::size_t to,
                pf::Size cell) {
  const std::size_t count = to - from;
  // A page with fewer pictures than kSheetColumns gets a narrower sheet rather than empty columns.
  const int columns = std::min<int>(kSheetColumns, static_cast<int>(count));
  const int rows = static_cast<int>((count + kSheetColumns - 1) / kSheetColumns);
  pf::Size sheet{kGap + columns * (cell.width + kGap), kGap + rows * (kLabel + cell.height + kGap)};
  pf::Canvas canvas(sheet, 1.0, true);
  if (!canvas.ok()) return false;
  canvas.clear(pf::Color::white());
  for (std::size_t i = 0; i < count; ++i) {
    const SheetPicture& p = pictures[from + i];
    double x = kGap + static_cast<double>(i % kSheetColumns) * (cell.width + kGap);
    double y = kGap + static_cast<double>(i / kSheetColumns) * (kLabel + cell.height + kGap);
    canvas.drawText(p.name, {x, y, cell.width, kLabel}, pf::Font::boldSystem(16), pf::Color::black());
    // A picture without an image still gets its name and frame, leaving its cell blank.
    if (p.image) canvas.drawImage(*p.image, {x, y + kLabel, cell.width, cell.height});
    canvas.setStrokeColor(pf::Color(0xFFCCCCCCu));
    canvas.setLineWidth(1);
    // The frame sits one pixel outside the cell, and the half-point offset puts the 1-wide line on
    // whole pixels.
    canvas.strokeRect({x - 0.5, y + kLabel - 0.5, cell.width + 1, cell.height + 1});
  }
  auto image = canvas.makeImage();
  // Returns false if the canvas yields no image or the atomic write fails.
  return image && pf::files::writeAtomic(path, image->encodePNG()).ok();
}

}  // namespace

std::vector<std::string> writeContactSheets(const std::string& folder, const std::string& stem,
                                            const std::vector<SheetPicture>& pictures, int perPage) {
  std::vector<std::string> written;
  // With no folder, no pictures or no first image there is nothing to size cells by, so nothing is
  // written and stale sheets stay.
  if (folder.empty() || pictures.empty() || !pictures.front().image) return written;
  // A perPage of zero or less becomes 1, so the loop always advances. For example, 45 pictures at
  // 20 a page give sheets 1, 2 and 3 holding 20, 20 and 5.
  const std::size_t page = static_cast<std::size_t>(std::max(1, perPage));
  // Every cell takes the first picture's size, and the others are drawn scaled into it.
  const pf::Size cell = pictures.front().image->size();
  int number = 0;
  for (std::size_t from = 0; from < pictures.size(); from += page) {
    std::string path = sheetPath(folder, stem, ++number);
    // After a failure no later pages are written. The returned list then covers only the sheets
    // written before it.
    if (!writeSheet(path, pictures, from, std::min(pictures.size(), from + page), cell)) break;
    written.push_back(std::move(path));
  }
  // A sheet left by an earlier, longer walk would read as part of this one.
  for (int stale = number + 1; pf::files::exists(sheetPath(folder, stem, stale)); ++stale)
    pf::files::remove(sheetPath(folder, stem, stale));
  // Stale removal stops at the first number with no file, so it only clears an unbroken run above
  // the last number used.
  return written;
}

}  // namespace drive
