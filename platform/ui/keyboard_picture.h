// The keyboard's picture: what a window draws while its text input has the keyboard up, so that a
// picture of the window reads as the phone's screen (keys in rows, the return key named for its
// action, a digit pad for the number keyboards). The same keys take the touches that land on
// them (Window), so a click on the drawn keyboard types its key.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/ui/keyboard.h"

namespace pf {

class Canvas;

// One key as drawn, and what a tap on it does.
struct KeyboardKey {
  enum class Action { None, Type, Delete, Return };
  Rect frame;
  std::string label;  // "delete" for the drawn delete mark
  bool function = false;
  bool accent = false;  // the blue return key of a named action
  double fontSize = 0;
  Action action = Action::None;
  std::string text;  // what Type inserts
};

// The keys of a keyboard that fills `frame`, in rows from the top, left to right.
std::vector<KeyboardKey> keyboardKeys(const Rect& frame, KeyboardType type, ReturnKeyType returnKey);
// The key whose face holds `p`, null between the keys.
const KeyboardKey* keyboardKeyAt(const std::vector<KeyboardKey>& keys, Point p);

// Draws the keyboard into `frame` (canvas points), filling it.
void drawKeyboard(Canvas& canvas, const Rect& frame, KeyboardType type, ReturnKeyType returnKey);

}  // namespace pf
