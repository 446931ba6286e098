// The keyboard's picture: what a window draws while its text input has the keyboard up, so that a
// picture of the window reads as the phone's screen (keys in rows, the return key named for its
// action, a digit pad for the number keyboards).
#pragma once

#include "platform/gfx/geometry.h"
#include "platform/ui/keyboard.h"

namespace pf {

class Canvas;

// Draws the keyboard into `frame` (canvas points), filling it.
void drawKeyboard(Canvas& canvas, const Rect& frame, KeyboardType type, ReturnKeyType returnKey);

}  // namespace pf
