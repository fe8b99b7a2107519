/*
 * Plays a scripted queue back as console input, without a terminal. The building methods append
 * entries and return the console, so calls chain; Poll takes entries from the front, and its
 * timeout decides whether clock steps and inspections may run. Present stores copies of the screen
 * and pointer, and an inspection gets the stored screen, so it sees the state of the latest
 * Present before that Poll.
 */
#include "terminal/headless_console.h"

namespace vex {

std::string ExtendedKey(int scanCode) {
  // Built by length, because a literal "\0" would convert to an empty string.
  std::string key(1, '\0');
  key.push_back(static_cast<char>(scanCode));
  return key;
}

HeadlessConsole& HeadlessConsole::Key(std::string key) {
  Item item{Item::Kind::Event, {}, 0, {}};
  item.event.kind = InputEvent::Kind::Key;
  item.event.key = std::move(key);
  script_.push_back(std::move(item));
  return *this;
}

HeadlessConsole& HeadlessConsole::Keys(std::string_view plainText) {
  for (char c : plainText) Key(std::string(1, c));
  return *this;
}

HeadlessConsole& HeadlessConsole::Ext(int scanCode) { return Key(ExtendedKey(scanCode)); }

static InputEvent MouseEvent(InputEvent::Kind kind, int row, int column, int button) {
  InputEvent event;
  event.kind = kind;
  event.row = row;
  event.column = column;
  event.button = button;
  return event;
}

HeadlessConsole& HeadlessConsole::Move(int row, int column) {
  script_.push_back({Item::Kind::Event, MouseEvent(InputEvent::Kind::MouseMove, row, column, 0), 0, {}});
  return *this;
}

HeadlessConsole& HeadlessConsole::Press(int row, int column, int button) {
  script_.push_back({Item::Kind::Event, MouseEvent(InputEvent::Kind::MousePress, row, column, button), 0, {}});
  return *this;
}

HeadlessConsole& HeadlessConsole::Release(int row, int column, int button) {
  script_.push_back({Item::Kind::Event, MouseEvent(InputEvent::Kind::MouseRelease, row, column, button), 0, {}});
  return *this;
}

HeadlessConsole& HeadlessConsole::Click(int row, int column, int button) {
  return Press(row, column, button).Release(row, column, button);
}

HeadlessConsole& HeadlessConsole::Step(int milliseconds) {
  script_.push_back({Item::Kind::Step, {}, milliseconds, {}});
  return *this;
}

HeadlessConsole& HeadlessConsole::Then(std::function<void(const Screen&)> inspect) {
  script_.push_back({Item::Kind::Inspect, {}, 0, std::move(inspect)});
  return *this;
}

void HeadlessConsole::Present(const Screen& screen, const PointerOverlay& pointer) {
  presented_ = screen;
  pointer_ = pointer;
  ++presents_;
}

std::optional<InputEvent> HeadlessConsole::Poll(int timeoutMs) {
  while (true) {
    if (script_.empty()) {
      // A call that does not wait may find the script empty; a waiting one throws, as nothing
      // could end the wait.
      if (timeoutMs == 0) return std::nullopt;
      throw ScriptExhausted();
    }
    Item& item = script_.front();
    switch (item.kind) {
      case Item::Kind::Event: {
        // Moved out first, since item refers into the queue and dangles after pop_front.
        InputEvent event = std::move(item.event);
        script_.pop_front();
        return event;
      }
      case Item::Kind::Step:
        // Time passes only while the program waits.
        if (timeoutMs == 0) return std::nullopt;
        // The whole step passes whatever the timeout: Step(500) under Poll(50) moves the clock by
        // 500 and ends the wait, while under Poll(-1) the loop goes on to the next entry.
        now_ += item.step;
        script_.pop_front();
        if (timeoutMs > 0) return std::nullopt;
        break;
      case Item::Kind::Inspect: {
        // Inspections see the screen the program showed before it waited.
        if (timeoutMs == 0) return std::nullopt;
        // Taken off the queue before it runs, so a callback that throws is not run again by a
        // later Poll.
        auto inspect = std::move(item.inspect);
        script_.pop_front();
        inspect(presented_);
        break;
      }
    }
  }
}

}  // namespace vex
