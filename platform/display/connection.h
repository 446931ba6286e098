// The descriptor of an SDL window's display connection, kept apart because the system's window
// headers define macros (None, Status, ...) that clash with the toolkit's names.
#pragma once

struct SDL_Window;

namespace pf::display {

// -1 when the video driver gives none to watch.
int connectionDescriptor(SDL_Window* window);

}  // namespace pf::display
