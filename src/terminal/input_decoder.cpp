#include "terminal/input_decoder.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "system/cp437.h"
#include "terminal/scan_codes.h"

namespace vex {

namespace {

constexpr size_t kIncomplete = static_cast<size_t>(-1);
constexpr size_t kMaxSequence = 64;  // longer sequences are dropped up to their final byte
constexpr uint8_t kEsc = 0x1B;
// The kitty protocol's codes for the keypad: KP_0 ... KP_9, the operators, KP_Enter,
// then the navigation keys, up to KP_Begin.
constexpr long kKittyKeypadFirst = 57399;
constexpr long kKittyKeypadLast = 57427;

enum Modifier { kShift = 1, kAlt = 2, kCtrl = 4 };

// The modifier parameter of xterm and kitty: 1 + bits. Meta (8) and kitty's
// second Meta (32) act as Alt; lock states (64, 128) and Hyper are ignored.
int ModifiersFrom(int parameter) {
  if (parameter < 2) return 0;
  int bits = parameter - 1;
  int mods = bits & (kShift | kAlt | kCtrl);
  if (bits & (8 | 32)) mods |= kAlt;
  return mods;
}

enum class Named { Up, Down, Right, Left, Home, End, Insert, Delete, PageUp, PageDown, F1 };

// PC scan codes of the named keys: plain, with Shift, with Ctrl, with Alt.
// Shift with a cursor key gives the plain key.
struct ScanCodes {
  uint8_t plain, shift, ctrl, alt;
};

ScanCodes ScanCodesOf(Named key, int functionNumber) {
  switch (key) {
    case Named::Up: return {kScanUp, kScanUp, kScanCtrlUp, kScanAltUp};
    case Named::Down: return {kScanDown, kScanDown, kScanCtrlDown, kScanAltDown};
    case Named::Right: return {kScanRight, kScanRight, kScanCtrlRight, kScanAltRight};
    case Named::Left: return {kScanLeft, kScanLeft, kScanCtrlLeft, kScanAltLeft};
    case Named::Home: return {kScanHome, kScanHome, kScanCtrlHome, kScanAltHome};
    case Named::End: return {kScanEnd, kScanEnd, kScanCtrlEnd, kScanAltEnd};
    case Named::Insert: return {kScanInsert, kScanInsert, kScanCtrlInsert, kScanAltInsert};
    case Named::Delete: return {kScanDelete, kScanDelete, kScanCtrlDelete, kScanAltDelete};
    case Named::PageUp: return {kScanPgUp, kScanPgUp, kScanCtrlPgUp, kScanAltPgUp};
    case Named::PageDown: return {kScanPgDn, kScanPgDn, kScanCtrlPgDn, kScanAltPgDn};
    case Named::F1:
      break;
  }
  if (functionNumber <= 10) {
    const int n = functionNumber - 1;
    return {static_cast<uint8_t>(kScanF1 + n), static_cast<uint8_t>(kScanShiftF1 + n),
            static_cast<uint8_t>(kScanCtrlF1 + n), static_cast<uint8_t>(kScanAltF1 + n)};
  }
  if (functionNumber == 11) return {kScanF11, kScanShiftF11, kScanCtrlF11, kScanAltF11};
  return {kScanF12, kScanShiftF12, kScanCtrlF12, kScanAltF12};
}

std::string Ext(int scanCode) {
  std::string key(1, '\0');
  key.push_back(static_cast<char>(scanCode));
  return key;
}

class Emitter {
 public:
  Emitter(InputDecoder& d, DecodedInput& out) : d_(d), out_(out) {}
  InputDecoder& decoder() { return d_; }

  // Keys from sequences and control bytes; inside a paste they are dropped, so
  // pasted text can never act as Enter, Tab or a command key.
  void Key(std::string key) {
    if (d_.inPaste) return;
    InputEvent event;
    event.kind = InputEvent::Kind::Key;
    event.key = std::move(key);
    out_.events.push_back(std::move(event));
  }
  // A printable character, typed or pasted.
  void Text(uint8_t ch) {
    InputEvent event;
    event.kind = InputEvent::Kind::Key;
    event.key.assign(1, static_cast<char>(ch));
    out_.events.push_back(std::move(event));
  }
  void Refuse() { ++out_.refused; }
  void Mouse(InputEvent::Kind kind, int row, int column, int button) {
    if (d_.inPaste) return;
    InputEvent event;
    event.kind = kind;
    event.row = row < 1 ? 1 : row;
    event.column = column < 1 ? 1 : column;
    event.button = button;
    out_.events.push_back(std::move(event));
  }

  void NamedKey(Named key, int mods, int functionNumber = 0) {
    ScanCodes codes = ScanCodesOf(key, functionNumber);
    if (mods & kAlt) {
      Key(Ext(codes.alt));
    } else if (mods & kCtrl) {
      Key(Ext(codes.ctrl));
    } else if (mods & kShift) {
      Key(Ext(codes.shift));
    } else {
      Key(Ext(codes.plain));
    }
  }
  void FunctionKey(int n, int mods) { NamedKey(Named::F1, mods, n); }

  // A control byte or ASCII character as a terminal sends it without a protocol.
  void Byte(uint8_t c) {
    if (c == 0) {
      Key(Ext(kScanCtrlAt));
    } else if (c == 8 || c == 127) {
      Key(c == d_.eraseChar ? "\x08" : "\x7f");  // the other one is Ctrl+Backspace
    } else if (c < 0x20) {
      Key(std::string(1, static_cast<char>(c)));
    } else {
      Text(c);
    }
  }

  // ESC followed by a byte: Alt with that key.
  void AltByte(uint8_t c) {
    if (int scan = AltScanCodeOf(c)) return Key(Ext(scan));
    if (c == '\r') return Key(Ext(kScanAltEnter));
    if (c == '\t') return Key(Ext(kScanShiftTab));  // the Linux console's Shift+Tab
    if (c == 8 || c == 127) return Key(Ext(kScanAltBackspace));
    if (c >= 1 && c <= 26) return Key(Ext(AltScanCodeOf(static_cast<uint8_t>('a' + c - 1))));  // Ctrl+Alt+letter
    Byte(c);  // no Alt form: the key itself
  }

  // A character key with modifiers as the key protocols report it (kitty's
  // CSI k;m u and modifyOtherKeys' CSI 27;m;k~).
  void CharKey(long code, int mods) {
    bool alt = mods & kAlt, ctrl = mods & kCtrl, shift = mods & kShift;
    if (code < 0) return;
    switch (code) {
      case 27: return Key(alt ? Ext(kScanAltEscape) : "\x1b");
      case 13: return Key(alt ? Ext(kScanAltEnter) : ctrl ? "\n" : "\r");
      case 10: return Key(alt ? Ext(kScanAltEnter) : "\n");
      case 9: return Key(alt ? Ext(kScanAltTab) : ctrl ? Ext(kScanCtrlTab) : shift ? Ext(kScanShiftTab) : "\t");
      case 8:
      case 127: return Key(alt ? Ext(kScanAltBackspace) : ctrl ? "\x7f" : "\x08");
      case 32: return Key(ctrl ? Ext(kScanCtrlAt) : " ");
      default: break;
    }
    if (code < 32) return Byte(static_cast<uint8_t>(code));
    if (code < 127) {
      auto c = static_cast<uint8_t>(code);
      if (alt) return AltByte(c);
      if (ctrl) {
        if (c >= 'a' && c <= 'z') return Key(std::string(1, static_cast<char>(c - 'a' + 1)));
        if (c >= 'A' && c <= 'Z') return Key(std::string(1, static_cast<char>(c - 'A' + 1)));
        switch (c) {
          case '@':
          case '2': return Key(Ext(kScanCtrlAt));
          case '[': return Key("\x1b");
          case '\\': return Key("\x1c");
          case ']': return Key("\x1d");
          case '^':
          case '6': return Key("\x1e");
          case '_':
          case '-': return Key("\x1f");
          default: return;  // no control form
        }
      }
      if (shift && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
      if (d_.inPaste) return;
      return Text(c);
    }
    if (code >= kKittyKeypadFirst && code <= kKittyKeypadLast) return KeypadKey(code, mods);
    if (code >= 0xE000 && code <= 0xF8FF) return;  // the protocol's own codes for lock and modifier keys
    if (d_.inPaste) return;
    if (auto ch = UnicodeToCp437(static_cast<char32_t>(code))) return Text(*ch);
    Refuse();
  }

  // The keypad as the kitty protocol reports it (its own codes, even for the
  // digits): the same key as on the main keyboard; Begin (5 without Num Lock)
  // has none.
  void KeypadKey(long code, int mods) {
    static constexpr char kText[] = "0123456789./*-+\r=,";
    static constexpr Named kNavigation[] = {Named::Left,   Named::Right,    Named::Up,   Named::Down,
                                            Named::PageUp, Named::PageDown, Named::Home, Named::End,
                                            Named::Insert, Named::Delete};
    auto index = static_cast<size_t>(code - kKittyKeypadFirst);
    if (index < sizeof kText - 1) return CharKey(static_cast<uint8_t>(kText[index]), mods);
    index -= sizeof kText - 1;
    if (index < std::size(kNavigation)) return NamedKey(kNavigation[index], mods);
  }

  // A mouse report: b as the terminal encodes it, (x, y) from 1. X10 and urxvt
  // reports name no button on release; SGR ones say which.
  void MouseReport(int b, int x, int y, bool sgr, bool sgrRelease) {
    if (b & 128) return;  // buttons 8 to 11 (back, forward): not a click of any button
    if (b & 64) {
      if (b & 2) return;                // horizontal wheel: nothing to do
      if (sgr && sgrRelease) return;
      return Key(Ext((b & 1) ? kScanDown : kScanUp));  // the wheel is Cursor Down / Cursor Up
    }
    if (b & 32) return Mouse(InputEvent::Kind::MouseMove, y, x, 0);
    int button = b & 3;
    if (!sgr && button == 3) {
      if (d_.heldButtons == 0) return Mouse(InputEvent::Kind::MouseRelease, y, x, 0);
      for (int i = 0; i < 3; ++i) {
        if (d_.heldButtons & (1 << i)) Mouse(InputEvent::Kind::MouseRelease, y, x, i);
      }
      d_.heldButtons = 0;
      return;
    }
    if (button == 3) return;
    if (sgr && sgrRelease) {
      d_.heldButtons &= ~(1 << button);
      return Mouse(InputEvent::Kind::MouseRelease, y, x, button);
    }
    d_.heldButtons |= 1 << button;
    Mouse(InputEvent::Kind::MousePress, y, x, button);
  }

 private:
  InputDecoder& d_;
  DecodedInput& out_;
};

// Numeric parameters of a sequence: "1;5" gives {1, 5}; an empty one is -1;
// sub-parameters after ':' are ignored.
struct Parameters {
  long values[16];
  int count = 0;
  long operator[](int i) const { return i < count ? values[i] : -1; }
};

Parameters ParseParameters(std::string_view text) {
  Parameters p;
  long value = -1;
  bool inSub = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (inSub) continue;
      if (value < 0) value = 0;
      if (value < 100000000) value = value * 10 + (c - '0');
    } else if (c == ';') {
      if (p.count < 16) p.values[p.count++] = value;
      value = -1;
      inSub = false;
    } else if (c == ':') {
      inSub = true;
    }
  }
  if (p.count < 16) p.values[p.count++] = value;
  return p;
}

int ParamInt(const Parameters& p, int i) { return static_cast<int>(p[i]); }

// The key of "CSI n ~" (and rxvt's n^, n$, n@). Returns false for an unknown n.
bool TildeKey(Emitter& e, long n, int mods) {
  switch (n) {
    case 1:
    case 7: e.NamedKey(Named::Home, mods); return true;
    case 2: e.NamedKey(Named::Insert, mods); return true;
    case 3: e.NamedKey(Named::Delete, mods); return true;
    case 4:
    case 8: e.NamedKey(Named::End, mods); return true;
    case 5: e.NamedKey(Named::PageUp, mods); return true;
    case 6: e.NamedKey(Named::PageDown, mods); return true;
    case 11: case 12: case 13: case 14: case 15:
      e.FunctionKey(static_cast<int>(n - 10), mods); return true;
    case 17: case 18: case 19: case 20: case 21:
      e.FunctionKey(static_cast<int>(n - 11), mods); return true;
    case 23: e.FunctionKey(11, mods); return true;
    case 24: e.FunctionKey(12, mods); return true;
    // The Linux console's Shift+F1 ... Shift+F8.
    case 25: case 26: e.FunctionKey(static_cast<int>(n - 24), mods | kShift); return true;
    case 28: case 29: e.FunctionKey(static_cast<int>(n - 25), mods | kShift); return true;
    case 31: case 32: case 33: case 34: e.FunctionKey(static_cast<int>(n - 26), mods | kShift); return true;
    default: return false;
  }
}

bool LetterKey(Emitter& e, uint8_t final, int mods) {
  switch (final) {
    case 'A': e.NamedKey(Named::Up, mods); return true;
    case 'B': e.NamedKey(Named::Down, mods); return true;
    case 'C': e.NamedKey(Named::Right, mods); return true;
    case 'D': e.NamedKey(Named::Left, mods); return true;
    case 'H': e.NamedKey(Named::Home, mods); return true;
    case 'F': e.NamedKey(Named::End, mods); return true;
    case 'P': e.FunctionKey(1, mods); return true;
    case 'Q': e.FunctionKey(2, mods); return true;
    case 'R': e.FunctionKey(3, mods); return true;
    case 'S': e.FunctionKey(4, mods); return true;
    default: return false;
  }
}

// After "ESC [": returns the bytes consumed, or kIncomplete.
size_t ParseCsi(Emitter& e, std::string_view s, int altMods) {
  InputDecoder& d = e.decoder();
  if (s.empty()) return kIncomplete;
  auto first = static_cast<uint8_t>(s[0]);
  if (first == '[') {  // the Linux console's F1 ... F5
    if (s.size() < 2) return kIncomplete;
    if (s[1] >= 'A' && s[1] <= 'E') e.FunctionKey(s[1] - 'A' + 1, altMods);
    return 2;
  }
  if (first == 'M') {  // X10 mouse: three bytes follow
    if (s.size() < 4) return kIncomplete;
    e.MouseReport(static_cast<uint8_t>(s[1]) - 32, static_cast<uint8_t>(s[2]) - 32,
                  static_cast<uint8_t>(s[3]) - 32, false, false);
    return 4;
  }
  bool isPrivate = first == '<' || first == '=' || first == '>' || first == '?';
  size_t i = 0;
  size_t paramEnd = 0;
  uint8_t final = 0;
  bool intermediates = false;
  while (i < s.size()) {
    auto x = static_cast<uint8_t>(s[i]);
    if (x >= 0x30 && x <= 0x3F && !intermediates) {
      ++i;
      paramEnd = i;
    } else if (x == '$' && !isPrivate) {  // rxvt's Shift form ends in '$'
      final = x;
      ++i;
      break;
    } else if (x >= 0x20 && x <= 0x2F) {
      intermediates = true;
      ++i;
    } else if (x >= 0x40 && x <= 0x7E) {
      final = x;
      ++i;
      break;
    } else {
      return i;  // a control byte inside: the broken sequence is dropped, the byte read anew
    }
    if (i > kMaxSequence) {
      d.skipping = true;
      return i;
    }
  }
  if (final == 0) return kIncomplete;
  std::string_view paramText = s.substr(0, paramEnd);
  if (isPrivate) {
    if (first == '<' && (final == 'M' || final == 'm') && !intermediates && !d.inPaste) {
      Parameters p = ParseParameters(paramText.substr(1));
      if (p.count >= 3 && p[0] >= 0) e.MouseReport(ParamInt(p, 0), ParamInt(p, 1), ParamInt(p, 2), true, final == 'm');
    }
    return i;  // replies to queries and unknown private sequences: swallowed
  }
  if (intermediates) return i;
  Parameters p = ParseParameters(paramText);
  if (final == '~' && p[0] == 200) {
    d.inPaste = true;
    return i;
  }
  if (final == '~' && p[0] == 201) {
    d.inPaste = false;
    return i;
  }
  if (d.inPaste) return i;
  int mods = ModifiersFrom(ParamInt(p, 1)) | altMods;
  switch (final) {
    case '~':
      if (p[0] == 27 && p.count >= 3) {  // modifyOtherKeys: CSI 27;m;k~
        e.CharKey(p[2], ModifiersFrom(ParamInt(p, 1)) | altMods);
      } else {
        TildeKey(e, p[0], mods);
      }
      return i;
    case '^': TildeKey(e, p[0], kCtrl | altMods); return i;
    case '$': TildeKey(e, p[0], kShift | altMods); return i;
    case '@': TildeKey(e, p[0], kCtrl | kShift | altMods); return i;
    case 'u': e.CharKey(p[0], mods); return i;
    case 'Z': e.Key(Ext(kScanShiftTab)); return i;
    case 'a': e.NamedKey(Named::Up, kShift | altMods); return i;  // rxvt Shift+arrows
    case 'b': e.NamedKey(Named::Down, kShift | altMods); return i;
    case 'c': e.NamedKey(Named::Right, kShift | altMods); return i;
    case 'd': e.NamedKey(Named::Left, kShift | altMods); return i;
    case 'R':
      // F3 with modifiers is CSI 1;m R; any other row;column R is a cursor report.
      if (p[0] <= 1) e.FunctionKey(3, mods);
      return i;
    case 'M':
    case 'm':
      if (p.count == 3 && final == 'M' && p[0] >= 32) {  // urxvt mouse: CSI b;x;y M
        e.MouseReport(ParamInt(p, 0) - 32, ParamInt(p, 1), ParamInt(p, 2), false, false);
      }
      return i;
    default:
      LetterKey(e, final, mods);  // anything else is swallowed
      return i;
  }
}

// After "ESC O": returns the bytes consumed, or kIncomplete.
size_t ParseSs3(Emitter& e, std::string_view s, int altMods) {
  size_t i = 0;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i == s.size()) return i > kMaxSequence ? i : kIncomplete;
  auto final = static_cast<uint8_t>(s[i]);
  if (final < 0x40 || final > 0x7E) return i;
  Parameters p = ParseParameters(s.substr(0, i));
  int mods = ModifiersFrom(ParamInt(p, p.count - 1)) | altMods;
  ++i;
  if (e.decoder().inPaste) return i;
  if (LetterKey(e, final, mods)) return i;
  if (final >= 'a' && final <= 'd') {  // rxvt Ctrl+arrows
    const Named arrows[] = {Named::Up, Named::Down, Named::Right, Named::Left};
    e.NamedKey(arrows[final - 'a'], kCtrl | altMods);
  } else if (final == 'M') {
    e.Key("\r");  // keypad Enter
  } else if (final >= 'j' && final <= 'y') {
    static constexpr char kKeypad[] = "*+,-./0123456789";
    e.Text(static_cast<uint8_t>(kKeypad[final - 'j']));
  } else if (final == 'X') {
    e.Text('=');
  }
  return i;
}

// One UTF-8 character: returns its length (with cp set), 0 for a broken lead or
// continuation (one byte to drop), or kIncomplete.
size_t DecodeUtf8(std::string_view s, char32_t& cp) {
  auto c = static_cast<uint8_t>(s[0]);
  size_t length;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    if (k >= s.size()) return kIncomplete;
    auto x = static_cast<uint8_t>(s[k]);
    if ((x & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (x & 0x3F);
  }
  if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return length;
}

// A character or control byte, Alt when it followed an ESC.
size_t ParseCharacter(Emitter& e, std::string_view s, bool alt, bool final) {
  auto c = static_cast<uint8_t>(s[0]);
  if (c < 0x80) {
    if (e.decoder().inPaste) {
      if (c >= 0x20 && c != 0x7F) e.Text(c);
    } else if (alt) {
      e.AltByte(c);
    } else {
      e.Byte(c);
    }
    return 1;
  }
  char32_t cp = 0;
  size_t n = DecodeUtf8(s, cp);
  if (n == kIncomplete) {
    if (!final) return kIncomplete;
    e.Refuse();
    return s.size();
  }
  if (n == 0) {
    e.Refuse();
    return 1;
  }
  if (auto ch = UnicodeToCp437(cp)) {
    e.Text(*ch);
  } else {
    e.Refuse();
  }
  return n;
}

// One unit of input at the start of s: returns the bytes consumed, or
// kIncomplete when more must come first. With final set (the escape delay has
// passed) it always consumes something.
size_t ParseOne(Emitter& e, std::string_view s, bool final) {
  InputDecoder& d = e.decoder();
  if (static_cast<uint8_t>(s[0]) != kEsc) return ParseCharacter(e, s, false, final);
  if (s.size() == 1) {
    if (!final) return kIncomplete;
    e.Key("\x1b");
    return 1;
  }
  // ESC ESC [ / ESC ESC O: Alt with a key sequence; otherwise the first ESC is Escape.
  size_t start = 0;
  int altMods = 0;
  if (static_cast<uint8_t>(s[1]) == kEsc) {
    if (s.size() == 2) {
      if (!final) return kIncomplete;
      e.Key("\x1b");
      return 1;
    }
    if (s[2] != '[' && s[2] != 'O') {
      e.Key("\x1b");
      return 1;
    }
    start = 1;
    altMods = kAlt;
  }
  char introducer = s[start + 1];
  if (introducer == '[' || introducer == 'O') {
    std::string_view rest = s.substr(start + 2);
    size_t n = introducer == '[' ? ParseCsi(e, rest, altMods) : ParseSs3(e, rest, altMods);
    if (n != kIncomplete) return start + 2 + n;
    if (!final) return kIncomplete;
    if (rest.empty()) {  // Alt+[ or Alt+O after all, after an Escape for ESC ESC
      if (start == 1) e.Key("\x1b");
      e.AltByte(static_cast<uint8_t>(introducer));
    }
    return s.size();  // an unfinished sequence is dropped
  }
  if (d.inPaste) return 1;  // a stray ESC inside pasted text
  size_t n = ParseCharacter(e, s.substr(1), true, final);
  if (n == kIncomplete) return kIncomplete;
  return 1 + n;
}

void Process(InputDecoder& d, bool final, DecodedInput& out) {
  Emitter e(d, out);
  std::string_view buffer = d.pending;
  size_t pos = 0;
  while (pos < buffer.size()) {
    if (d.skipping) {
      auto x = static_cast<uint8_t>(buffer[pos]);
      if (x >= 0x40 && x <= 0x7E) {
        d.skipping = false;
        ++pos;
      } else if (x < 0x20 || x > 0x7E) {
        d.skipping = false;
      } else {
        ++pos;
      }
      continue;
    }
    size_t n = ParseOne(e, buffer.substr(pos), final);
    if (n == kIncomplete) break;
    pos += n;
  }
  d.pending.erase(0, pos);
}

}  // namespace

int EscapeDelayFrom(const char* text) {
  if (text == nullptr || *text == '\0') return kDefaultEscapeDelayMs;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > 10000) return kDefaultEscapeDelayMs;
  return static_cast<int>(value);
}

void DecodeInput(InputDecoder& decoder, std::string_view bytes, int64_t nowMs, DecodedInput& out) {
  if (bytes.empty()) return;
  decoder.pending.append(bytes);
  decoder.pendingSinceMs = nowMs;
  Process(decoder, false, out);
}

void ExpireInput(InputDecoder& decoder, int64_t nowMs, DecodedInput& out) {
  if (decoder.pending.empty()) return;
  if (nowMs < decoder.pendingSinceMs + decoder.escapeDelayMs) return;
  Process(decoder, true, out);
}

int64_t InputDeadline(const InputDecoder& decoder) {
  if (decoder.pending.empty()) return -1;
  return decoder.pendingSinceMs + decoder.escapeDelayMs;
}

}  // namespace vex
