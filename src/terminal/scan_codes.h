#pragma once
// PC scan codes: the second character of an extended key string (character 0,
// then the code). The input decoder produces them; the toolkit, the viewers and
// the file selector dispatch on them. Shift with a cursor key gives the plain
// key's code, so there are no Shift forms of those.
#include <cstdint>

namespace vex {

enum ScanCode : uint8_t {
  kScanAltEscape = 1,
  kScanCtrlAt = 3,  // Ctrl+@, Ctrl+2 and Ctrl+Space: the NUL character as a key
  kScanAltBackspace = 14,
  kScanShiftTab = 15,
  kScanAltEnter = 28,

  // F1 to F10 are consecutive from here; so are their Shift, Ctrl and Alt forms.
  kScanF1 = 59,
  kScanShiftF1 = 84,
  kScanCtrlF1 = 94,
  kScanAltF1 = 104,
  kScanF11 = 133,
  kScanF12 = 134,
  kScanShiftF11 = 135,
  kScanShiftF12 = 136,
  kScanCtrlF11 = 137,
  kScanCtrlF12 = 138,
  kScanAltF11 = 139,
  kScanAltF12 = 140,

  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanInsert = 82,
  kScanDelete = 83,

  kScanCtrlLeft = 115,
  kScanCtrlRight = 116,
  kScanCtrlEnd = 117,
  kScanCtrlPgDn = 118,
  kScanCtrlHome = 119,
  kScanCtrlPgUp = 132,
  kScanCtrlUp = 141,
  kScanCtrlDown = 145,
  kScanCtrlInsert = 146,
  kScanCtrlDelete = 147,
  kScanCtrlTab = 148,

  kScanAltHome = 151,
  kScanAltUp = 152,
  kScanAltPgUp = 153,
  kScanAltLeft = 155,
  kScanAltRight = 157,
  kScanAltEnd = 159,
  kScanAltDown = 160,
  kScanAltPgDn = 161,
  kScanAltInsert = 162,
  kScanAltDelete = 163,
  kScanAltTab = 165,

  // Alt with the top row's 1 to 9, then 0, - and =.
  kScanAlt1 = 120,
  kScanAlt0 = 129,
  kScanAltMinus = 130,
  kScanAltEquals = 131,
};

// The extended key that Alt with a character key of the main block gives: the
// key's own scan code for a letter (either case) and for the punctuation keys
// [ ] ; ' ` \ , . /, kScanAlt1 ... kScanAltEquals for 1 ... 0, - and =; 0 for any
// other character.
int AltScanCodeOf(uint8_t c);

}  // namespace vex
