/*
 * Lays out a phone-style keyboard as rectangles and draws it. keyboardKeys describes each row as
 * Key entries, and layRow turns each row into placed KeyboardKeys centred in one quarter of the
 * frame. All sizes are scaled from a 320-point-wide layout. drawKeyboard and keyboardKeyAt both
 * work from keyboardKeys, so with the same frame, type and return key, the keys that are drawn are
 * the keys that take taps.
 */
#include "platform/ui/keyboard_picture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/gfx/path.h"

namespace pf {

namespace {

const Color kBoard(0xFFD2D5DBu), kBoardTop(0xFFE1E3E7u), kKey(0xFFFFFFFFu), kFunctionKey(0xFFACB3BEu),
    kKeyShadow(0xFF888B90u), kKeyText(0xFF000000u), kReturnKey(0xFF2F7CF6u);

using Action = KeyboardKey::Action;

// A key before placement; layRow turns it into a KeyboardKey with a frame and font size.
struct Key {
  std::string label;
  double width;  // in letter-key widths
  bool function = false;
  bool accent = false;  // the return key of a named action
  Action action = Action::Type;  // typing the label, unless `text` says otherwise
  std::string text;
};

Key key(std::string label, double width, bool function = false, bool accent = false, Action action = Action::Type,
        std::string text = {}) {
  return Key{std::move(label), width, function, accent, action, std::move(text)};
}

// Google and Yahoo share Search's title; Default leaves the switch and gets the line-break title.
const char* returnTitle(ReturnKeyType t) {
  switch (t) {
    case ReturnKeyType::Go: return "前往";
    case ReturnKeyType::Google:
    case ReturnKeyType::Yahoo:
    case ReturnKeyType::Search: return "搜索";
    case ReturnKeyType::Join: return "加入";
    case ReturnKeyType::Next: return "下一项";
    case ReturnKeyType::Route: return "路线";
    case ReturnKeyType::Send: return "发送";
    case ReturnKeyType::Done: return "完成";
    case ReturnKeyType::EmergencyCall: return "紧急呼叫";
    case ReturnKeyType::Default: break;
  }
  return "换行";
}

// The delete key's mark, drawn: the fonts that come with the system lack its character.
constexpr const char* kDelete = "delete";
// The mark is 40% of the key's height, capped at 16, and 1.4 times as wide: a 42-point key gets h
// 16 and w 22.4.
void drawDeleteMark(Canvas& c, const Rect& key, Color colour) {
  const double h = std::min(key.height() * 0.4, 16.0), w = h * 1.4;
  const double x = key.midX() - w / 2, y = key.midY() - h / 2;
  Path outline;
  // The outline has a point at the left middle, slants to the top and bottom at x + h/2, and
  // closes as a box to the right.
  outline.moveTo({x, y + h / 2});
  outline.lineTo({x + h / 2, y});
  outline.lineTo({x + w, y});
  outline.lineTo({x + w, y + h});
  outline.lineTo({x + h / 2, y + h});
  outline.close();
  c.setStrokeColor(colour);
  c.setLineWidth(1.5);
  c.setLineJoin(LineJoin::Round);
  c.strokePath(outline);
  // The cross is centred in the rectangular part, halfway between x + h/2 and x + w.
  const double cx = x + h / 2 + (w - h / 2) / 2, cy = y + h / 2, arm = h * 0.2;
  c.strokeLine({cx - arm, cy - arm}, {cx + arm, cy + arm});
  c.strokeLine({cx - arm, cy + arm}, {cx + arm, cy - arm});
}

void drawKey(Canvas& c, const Rect& r, const std::string& label, Color face, Color text, double fontSize) {
  // The shadow goes down first, one point lower, so the face covers all of it except a sliver
  // along the bottom edge.
  c.setFillColor(kKeyShadow);
  c.fillRoundedRect(r.offsetBy(0, 1), 5);
  c.setFillColor(face);
  c.fillRoundedRect(r, 5);
  if (label.empty()) return;
  // The delete sentinel label gets the drawn mark instead of text.
  if (label == kDelete) return drawDeleteMark(c, r, text);
  const Font font = Font::system(fontSize);
  // The text is measured at the key's width so it can be centred vertically in a single line.
  const Size size = measureText(label, font, {r.width(), 0});
  ParagraphStyle centred;
  centred.alignment = TextAlignment::Center;
  centred.numberOfLines = 1;
  c.drawText(label, {r.x(), r.midY() - size.height / 2, r.width(), size.height + 1}, font, text, centred);
}

// One row of keys centred in `row`, widths in letter-key widths.
void layRow(std::vector<KeyboardKey>& out, const Rect& row, const std::vector<Key>& keys, double unit, double gap,
            double keyHeight, double fontSize) {
  // A key k units wide also spans the k - 1 gaps it replaces: 1.5 units is 1.5u + 0.5g. This keeps
  // rows of equal unit totals equally wide.
  auto widthOf = [&](const Key& k) { return k.width * unit + (k.width - 1) * gap; };
  // Starting at -gap accounts for n keys having only n - 1 gaps between them.
  double total = -gap;
  for (const Key& k : keys) total += widthOf(k) + gap;
  // The row is centred: the nine-key middle row is one unit plus one gap narrower than the top
  // row, so it is inset by half of that on each side.
  double x = row.x() + (row.width() - total) / 2;
  const double y = row.y() + (row.height() - keyHeight) / 2;
  for (const Key& k : keys) {
    const double w = widthOf(k);
    // A blank slot still advances x but yields no key, so taps there find nothing.
    if (!k.label.empty()) {  // else the digit pad's blank corner
      KeyboardKey placed;
      placed.frame = {x, y, w, keyHeight};
      placed.label = k.label;
      placed.function = k.function;
      placed.accent = k.accent;
      // Function keys and labels longer than one byte use three quarters of the font size.
      placed.fontSize = k.function || k.label.size() > 1 ? fontSize * 0.75 : fontSize;
      placed.action = k.action;
      // Only Type keys insert text, and `text` overrides the label, as the space key does.
      if (k.action == Action::Type) placed.text = k.text.empty() ? k.label : k.text;
      out.push_back(std::move(placed));
    }
    x += w + gap;
  }
}

}  // namespace

std::vector<KeyboardKey> keyboardKeys(const Rect& frame, KeyboardType type, ReturnKeyType returnKey) {
  std::vector<KeyboardKey> keys;
  // An empty frame gives no keys, and drawKeyboard draws nothing for it.
  if (frame.isEmpty()) return keys;
  // Example: a 320 x 216 frame gives rowHeight 54, s 1, gap 6 and keyHeight 42, leaving 6 points
  // above and below each key.
  const double rowHeight = frame.height() / 4;
  const double s = frame.width() / 320;  // the phone's keys are laid out for 320 points
  const double gap = 6 * s, keyHeight = rowHeight - 12;
  auto row = [&](int i) { return Rect(frame.x(), frame.y() + i * rowHeight + 1, frame.width(), rowHeight); };
  const bool digits = type == KeyboardType::NumberPad || type == KeyboardType::PhonePad ||
                      type == KeyboardType::DecimalPad;
  if (digits) {
    // Three columns of digits, as the phone's number pad.
    const double unit = (frame.width() - 4 * gap) / 3;
    const char* rows[4][3] = {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"", "0", kDelete}};
    // The bottom-left slot stays blank, and so keyless, for NumberPad.
    if (type == KeyboardType::DecimalPad) rows[3][0] = ".";
    if (type == KeyboardType::PhonePad) rows[3][0] = "+*#";
    for (int i = 0; i < 4; ++i) {
      std::vector<Key> line;
      for (const char* label : rows[i]) {
        const std::string l = label;
        // The bottom row, except for the 0 key, is coloured as function keys.
        const bool function = i == 3 && l != "0";
        const Action action = l == kDelete ? Action::Delete : l == "+*#" ? Action::None : Action::Type;
        line.push_back(key(l, 1, function, false, action));
      }
      layRow(keys, row(i), line, unit, gap, keyHeight, 22 * s);
    }
  } else {
    // Ten keys and eleven gaps: 320 wide gives (320 - 66) / 10 = 25.4.
    const double unit = (frame.width() - 11 * gap) / 10;
    auto letters = [](const char* text, double width = 1) {
      std::vector<Key> line;
      for (const char* p = text; *p; ++p) line.push_back(key(std::string(1, *p), width));
      return line;
    };
    layRow(keys, row(0), letters("qwertyuiop"), unit, gap, keyHeight, 20 * s);
    layRow(keys, row(1), letters("asdfghjkl"), unit, gap, keyHeight, 20 * s);
    // Shift 1.5 plus seven letters plus delete 1.5 makes 10 units, as wide as the top row.
    std::vector<Key> third{key("⇧", 1.5, true, false, Action::None)};
    for (Key& k : letters("zxcvbnm")) third.push_back(k);
    third.push_back(key(kDelete, 1.5, true, false, Action::Delete));
    layRow(keys, row(2), third, unit, gap, keyHeight, 20 * s);
    // A named action (send, search, done) is the phone's blue key; a plain line break is grey.
    const bool accent = returnKey != ReturnKeyType::Default;
    // 1.5 + 1.2 + 4.4 + 2.4 = 9.5 units, centred like the other rows.
    layRow(keys, row(3),
           {key("123", 1.5, true, false, Action::None), key("中", 1.2, true, false, Action::None),
            key("空格", 4.4, false, false, Action::Type, " "),
            key(returnTitle(returnKey), 2.4, true, accent, Action::Return)},
           unit, gap, keyHeight, 20 * s);
  }
  return keys;
}

// Returns the first key whose frame holds p. The pointer points into `keys` and is valid only
// while that vector lives unchanged.
const KeyboardKey* keyboardKeyAt(const std::vector<KeyboardKey>& keys, Point p) {
  for (const KeyboardKey& k : keys)
    if (k.frame.contains(p)) return &k;
  return nullptr;
}

void drawKeyboard(Canvas& c, const Rect& frame, KeyboardType type, ReturnKeyType returnKey) {
  if (frame.isEmpty()) return;
  // save/restore keeps the clip from reaching the caller's later drawing.
  c.save();
  c.clipToRect(frame);
  c.drawLinearGradient({{0, kBoardTop}, {1, kBoard}}, {frame.x(), frame.y()}, {frame.x(), frame.maxY()});
  for (const KeyboardKey& k : keyboardKeys(frame, type, returnKey)) {
    // Face colour precedence: accent, then function, then plain.
    const Color face = k.accent ? kReturnKey : k.function ? kFunctionKey : kKey;
    drawKey(c, k.frame, k.label, face, k.accent ? Color::white() : kKeyText, k.fontSize);
  }
  c.restore();
}

}  // namespace pf
