// Helpers for a system library opened at its first use instead of linked: each of its functions
// this program calls is defined once under its own name and forwards to the opened library
// (platform/sdl/sdl_library.cpp, platform/gfx/gl_library.cpp). A definition whose parameter count
// is wrong does not compile, as it would clash with the library's own declaration.
//
//   KL_FORWARD_FUNCTION(name, parameter count, pointer to call or null, value when null)
//   KL_FORWARD_FUNCTION_WITH(attributes, name, ...): the same with attributes
//   KL_FORWARD_FAILED(name): the value failed<> gives for that function's result
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>

namespace pf::forwarding {

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R(A...)> {
  using Result = R;
  template <std::size_t I>
  using Param = std::tuple_element_t<I, std::tuple<A...>>;
};

// What a function returns when its library could not be opened: no object, zero, false, -1 for
// a signed count or status, nothing.
template <class R>
R failed() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else if constexpr (std::is_integral_v<R> && std::is_signed_v<R>) {
    return R(-1);
  } else {
    return R{};
  }
}

}  // namespace pf::forwarding

#define KL_FWD_P(f, i) pf::forwarding::Signature<decltype(f)>::Param<i>
#define KL_FWD_PARAMS_0(f)
#define KL_FWD_PARAMS_1(f) KL_FWD_P(f, 0) a0
#define KL_FWD_PARAMS_2(f) KL_FWD_PARAMS_1(f), KL_FWD_P(f, 1) a1
#define KL_FWD_PARAMS_3(f) KL_FWD_PARAMS_2(f), KL_FWD_P(f, 2) a2
#define KL_FWD_PARAMS_4(f) KL_FWD_PARAMS_3(f), KL_FWD_P(f, 3) a3
#define KL_FWD_PARAMS_5(f) KL_FWD_PARAMS_4(f), KL_FWD_P(f, 4) a4
#define KL_FWD_PARAMS_6(f) KL_FWD_PARAMS_5(f), KL_FWD_P(f, 5) a5
#define KL_FWD_PARAMS_7(f) KL_FWD_PARAMS_6(f), KL_FWD_P(f, 6) a6
#define KL_FWD_PARAMS_8(f) KL_FWD_PARAMS_7(f), KL_FWD_P(f, 7) a7
#define KL_FWD_PARAMS_9(f) KL_FWD_PARAMS_8(f), KL_FWD_P(f, 8) a8
#define KL_FWD_PARAMS_10(f) KL_FWD_PARAMS_9(f), KL_FWD_P(f, 9) a9
#define KL_FWD_PARAMS_11(f) KL_FWD_PARAMS_10(f), KL_FWD_P(f, 10) a10
#define KL_FWD_ARGS_0
#define KL_FWD_ARGS_1 a0
#define KL_FWD_ARGS_2 KL_FWD_ARGS_1, a1
#define KL_FWD_ARGS_3 KL_FWD_ARGS_2, a2
#define KL_FWD_ARGS_4 KL_FWD_ARGS_3, a3
#define KL_FWD_ARGS_5 KL_FWD_ARGS_4, a4
#define KL_FWD_ARGS_6 KL_FWD_ARGS_5, a5
#define KL_FWD_ARGS_7 KL_FWD_ARGS_6, a6
#define KL_FWD_ARGS_8 KL_FWD_ARGS_7, a7
#define KL_FWD_ARGS_9 KL_FWD_ARGS_8, a8
#define KL_FWD_ARGS_10 KL_FWD_ARGS_9, a9
#define KL_FWD_ARGS_11 KL_FWD_ARGS_10, a10

#define KL_FORWARD_FUNCTION(f, n, pointer, failure) KL_FORWARD_FUNCTION_WITH(, f, n, pointer, failure)

// The same with attributes before the definition (FFmpeg's are hidden, so that its libraries'
// calls among themselves never come back through them; SDL declares its own visibility).
#define KL_FORWARD_FUNCTION_WITH(attributes, f, n, pointer, failure)                    \
  extern "C" attributes pf::forwarding::Signature<decltype(f)>::Result f(KL_FWD_PARAMS_##n(f)) { \
    if (auto* call = (pointer)) return call(KL_FWD_ARGS_##n);                           \
    return failure;                                                                     \
  }

#define KL_FORWARD_FAILED(f) pf::forwarding::failed<pf::forwarding::Signature<decltype(f)>::Result>()
