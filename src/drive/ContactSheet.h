// Contact sheets: many screen pictures side by side, each under its name, for a look at a whole
// walk at once. A sheet holds at most a page of pictures, so that every sheet opens in a common
// picture viewer (one sheet of 126 screens was 19,600 pixels tall).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pf {
class Image;
}

namespace drive {

struct SheetPicture {
  std::string name;
  std::shared_ptr<pf::Image> image;
};

inline constexpr int kSheetColumns = 4;
inline constexpr int kPicturesPerSheet = 20;

// Writes `pictures` as `folder`/`stem`-1.png, -2.png ... (at most `perPage` a sheet, drawn at one
// pixel a point of the first picture's size) and removes sheets a longer walk left there before.
// Returns the paths written, in order.
std::vector<std::string> writeContactSheets(const std::string& folder, const std::string& stem,
                                            const std::vector<SheetPicture>& pictures,
                                            int perPage = kPicturesPerSheet);

}  // namespace drive
