#pragma once
// Turns the bytes a terminal sends into input events: key strings (one cp437
// character, or character 0 and the PC scan code) and mouse events in terminal
// cells. A pure state machine over bytes and time, so it is tested from tables.
//
// Every common encoding is accepted at once (xterm CSI and SS3 forms with
// modifiers, rxvt and Linux console forms, CSI Z, modifyOtherKeys CSI 27;m;k~,
// the kitty protocol's CSI k;m u, ESC + key as Alt, bracketed paste, SGR, urxvt
// and X10 mouse reports), because terminal multiplexers send their own forms
// whatever TERM says. Unknown sequences are swallowed whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console.h"

namespace vex {

inline constexpr int kDefaultEscapeDelayMs = 25;

struct InputDecoder {
  int escapeDelayMs = kDefaultEscapeDelayMs;  // a lone ESC is Escape after this pause
  uint8_t eraseChar = 127;  // termios VERASE: the byte the Backspace key sends
  std::string pending;      // an unfinished sequence or character
  int64_t pendingSinceMs = 0;  // arrival of the newest pending byte
  bool inPaste = false;     // between the bracketed-paste markers
  bool skipping = false;    // dropping an over-long sequence up to its final byte
  int heldButtons = 0;      // bit per button; X10 releases do not say which button
};

struct DecodedInput {
  std::vector<InputEvent> events;
  int refused = 0;  // typed characters that cp437 lacks, or broken UTF-8 (worth a beep)
};

// The escape delay in milliseconds from the text of ESCDELAY; the default when
// the text is absent or not a number from 0 to 10000.
int EscapeDelayFrom(const char* text);

// Decodes bytes that arrived at nowMs. An unfinished sequence stays pending
// until more bytes complete it or ExpireInput decides it.
void DecodeInput(InputDecoder& decoder, std::string_view bytes, int64_t nowMs, DecodedInput& out);

// Once the escape delay has passed since the newest pending byte, decides what
// the pending bytes were: a lone ESC is Escape, ESC [ and ESC O are Alt+[ and
// Alt+O, anything else unfinished is dropped. Does nothing before the deadline.
void ExpireInput(InputDecoder& decoder, int64_t nowMs, DecodedInput& out);

// The time at which ExpireInput has something to decide, or -1 when nothing is pending.
int64_t InputDeadline(const InputDecoder& decoder);

}  // namespace vex
