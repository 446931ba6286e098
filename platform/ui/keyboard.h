// pf::Keyboard: the on-screen keyboard's stand-in. When a text input becomes first responder the
// keyboard "shows": it posts kKeyboardWillShowNotification at once and
// kKeyboardDidShowNotification after kDuration on the platform clock; when the input resigns it
// posts the will-hide and did-hide pair the same way. The user info carries the begin and end
// frames (dictionaries of "x", "y", "width", "height", in window coordinates), the duration and
// the curve. Main thread only.
#pragma once

#include "platform/core/value_fwd.h"
#include "platform/gfx/geometry.h"

namespace pf {

inline constexpr const char* kKeyboardWillShowNotification = "KeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "KeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "KeyboardDidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "KeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "KeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey = "KeyboardAnimationCurveUserInfoKey";

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
// What the keyboard offers while typing; recorded only (the stand-in corrects nothing).
enum class TextAutocorrectionType { Default, No, Yes };
enum class TextAutocapitalizationType { None, Words, Sentences, AllCharacters };

class Keyboard {
 public:
  static Keyboard& shared();
  static constexpr double kHeight = 216;
  static constexpr double kDuration = 0.25;
  static constexpr int kCurve = 0;  // ease in, ease out

  bool isVisible() const { return visible_; }
  // The keyboard's frame when shown in a window of that size (at the bottom edge).
  static Rect frameIn(const Rect& windowBounds);
  Rect frame() const { return frame_; }

  // Called by text inputs.
  void show(const Rect& windowBounds);
  void hide();

  static Value rectValue(const Rect& r);
  static Rect rectFromValue(const Value& v);
  // For tests: hidden, nothing pending.
  void reset();

 private:
  Keyboard() = default;
  Value userInfo(const Rect& begin, const Rect& end) const;
  bool visible_ = false;
  Rect frame_;
  unsigned generation_ = 0;
};

}  // namespace pf
