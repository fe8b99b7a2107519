#pragma once
// A console for tests: a scripted queue of keys, mouse events, clock steps and
// inspection callbacks. When the script is used up while the program still
// waits for input, Poll throws ScriptExhausted, so a test can fail but never hang.
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "terminal/console.h"

namespace vex {

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("headless console: input script exhausted") {}
};

class HeadlessConsole : public Console {
 public:
  explicit HeadlessConsole(bool mouse = true) : mouse_(mouse) {}

  // Script building. Keys use the key-string form: "a", "\r", Ext(72) for Up.
  HeadlessConsole& Key(std::string key);
  HeadlessConsole& Keys(std::string_view plainText);  // one key per character
  HeadlessConsole& Ext(int scanCode);                  // extended key: character 0 + scan code
  HeadlessConsole& Move(int row, int column);
  HeadlessConsole& Press(int row, int column, int button = 0);
  HeadlessConsole& Release(int row, int column, int button = 0);
  HeadlessConsole& Click(int row, int column, int button = 0);  // press then release
  HeadlessConsole& Step(int milliseconds);                     // the clock moves on
  // Runs when the program reaches this point of the script, with the screen as last presented.
  HeadlessConsole& Then(std::function<void(const Screen&)> inspect);

  bool ScriptDone() const { return script_.empty(); }
  int beeps() const { return beeps_; }
  int presents() const { return presents_; }
  const Screen& presented() const { return presented_; }
  const PointerOverlay& presentedPointer() const { return pointer_; }

  void Present(const Screen& screen, const PointerOverlay& pointer) override;
  std::optional<InputEvent> Poll(int timeoutMs) override;
  void Beep() override { ++beeps_; }
  bool HasMouse() const override { return mouse_; }
  int64_t NowMs() override { return now_; }

 private:
  struct Item {
    enum class Kind { Event, Step, Inspect } kind;
    InputEvent event;
    int step = 0;
    std::function<void(const Screen&)> inspect;
  };
  std::deque<Item> script_;
  bool mouse_;
  int beeps_ = 0;
  int presents_ = 0;
  int64_t now_ = 1000000;
  Screen presented_;
  PointerOverlay pointer_;
};

// Key strings for extended keys, for tests and for code that compares keys.
std::string ExtendedKey(int scanCode);

}  // namespace vex
