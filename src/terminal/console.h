#pragma once
// The only way to the terminal. The terminal console serves real use; the
// headless console (headless_console.h) serves tests.
#include <cstdint>
#include <optional>
#include <string>

#include "terminal/screen.h"

namespace vex {

// One decoded input event.
struct InputEvent {
  enum class Kind { Key, MouseMove, MousePress, MouseRelease };
  Kind kind = Kind::Key;
  // Kind::Key: the key string, one cp437 character or character 0 and the scan code.
  std::string key;
  // Mouse events: the cell (1-based) and the button (0 left, 1 middle, 2 right).
  int row = 0;
  int column = 0;
  int button = 0;
};

// The software text pointer: drawn over the cell under the mouse as
// (cell AND screenMask) XOR pointerMask on the 16-bit character/attribute pair.
struct PointerOverlay {
  bool visible = false;
  int row = 1;
  int column = 1;
  uint16_t screenMask = 0x77FF;
  uint16_t pointerMask = 0x7700;
  bool operator==(const PointerOverlay&) const = default;
};

// What the pointer overlay makes of one cell.
inline Cell ApplyPointer(Cell cell, const PointerOverlay& pointer) {
  uint16_t word = static_cast<uint16_t>(cell.ch | (cell.attr << 8));
  word = static_cast<uint16_t>((word & pointer.screenMask) ^ pointer.pointerMask);
  return Cell{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

class Console {
 public:
  virtual ~Console() = default;
  // Shows the screen with the pointer overlay; sends only what changed.
  virtual void Present(const Screen& screen, const PointerOverlay& pointer) = 0;
  // The next input event. timeoutMs 0 returns at once; -1 waits until input arrives.
  virtual std::optional<InputEvent> Poll(int timeoutMs) = 0;
  // The terminal bell.
  virtual void Beep() = 0;
  // Whether mouse reporting is available.
  virtual bool HasMouse() const = 0;
  // Milliseconds on a monotonic clock (scripted in tests).
  virtual int64_t NowMs() = 0;
  // Leaves the terminal as it was found (idempotent; the headless console does nothing).
  virtual void Restore() {}
  // Busy: the program works without reading input (a load) until it is no longer
  // busy, and the terminal's interrupt key ends it meanwhile, its suspend key
  // suspends it. Keys typed meanwhile wait.
  virtual void SetBusy(bool) {}
};

// Keeps the console busy while it lives.
class BusyConsole {
 public:
  explicit BusyConsole(Console& console) : console_(console) { console_.SetBusy(true); }
  ~BusyConsole() { console_.SetBusy(false); }
  BusyConsole(const BusyConsole&) = delete;
  BusyConsole& operator=(const BusyConsole&) = delete;

 private:
  Console& console_;
};

}  // namespace vex
