// Sanitizer settings built into every test executable, so a test binary run by hand behaves as
// it does under ctest. Options given in the environment still win.
extern "C" {

// The leak check's tracer reads the dynamic TLS that __tls_get_addr recorded; with this glibc it
// can record a bogus block for a library a driver loads (the EGL stack), and the tracer then
// crashes at exit ("Tracer caught signal 11") after every test passed. Dynamic TLS is not tracked.
const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
const char* __lsan_default_options() { return "suppressions=" KL_LSAN_SUPP; }
const char* __tsan_default_options() { return "suppressions=" KL_TSAN_SUPP; }
const char* __ubsan_default_options() { return "print_stacktrace=1:suppressions=" KL_UBSAN_SUPP; }

}

#include <cstdlib>

namespace {
// Sound in tests goes to SDL's silent "dummy" device, never to the machine's speakers.
const bool kDummyAudio = [] { return setenv("SDL_AUDIODRIVER", "dummy", 0) == 0; }();
}  // namespace
