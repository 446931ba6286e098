// Sanitizer settings built into every test executable, so a test binary run by hand behaves as
// it does under ctest. Options given in the environment still win.
extern "C" {

const char* __lsan_default_options() { return "suppressions=" KL_LSAN_SUPP; }
const char* __tsan_default_options() { return "suppressions=" KL_TSAN_SUPP; }
const char* __ubsan_default_options() { return "print_stacktrace=1:suppressions=" KL_UBSAN_SUPP; }

}

#include <cstdlib>

namespace {
// Sound in tests goes to SDL's silent "dummy" device, never to the machine's speakers.
const bool kDummyAudio = [] { return setenv("SDL_AUDIODRIVER", "dummy", 0) == 0; }();
}  // namespace
