#include "terminal/terminal_console.h"

#include <algorithm>
#include <utility>

#include "system/errors.h"
#include "terminal/terminal_input.h"

namespace vex {

namespace {

// How long the exit waits for the terminal's answer to its last question: far
// more than the round trip of a slow link, and locally the answer comes at once.
constexpr int kAnswerWaitMs = 1500;

}  // namespace

bool BellDue(BellLimit& limit, int64_t nowMs) {
  if (limit.rung && nowMs - limit.lastMs < kBellIntervalMs) return false;
  limit.rung = true;
  limit.lastMs = nowMs;
  return true;
}

void TerminalConsole::PlaceOn(int rows, int columns) {
  PlaceScreen(render_, rows, columns);
  noticeShown_ = false;
}

void TerminalConsole::Draw() {
  if (!ScreenFits(render_)) {
    if (noticeShown_) return;
    ShowNotice();
    noticeShown_ = true;
  } else if (havePresented_) {
    ShowFrame();
  }
}

void TerminalConsole::Present(const Screen& screen, const PointerOverlay& pointer) {
  if (restored_) return;
  lastScreen_ = screen;
  lastPointer_ = pointer;
  havePresented_ = true;
  Draw();
  if (busy_) SetBusy(true);
}

void TerminalConsole::Vanished() {
  restored_ = true;
  queue_.clear();
  EndTerminalSession();
  // The terminal is gone, as on a hangup: end the program as a hangup would.
  throw ProgramExit{129, std::string()};
}

void TerminalConsole::HandleSignals() {
  TerminalSignals signals = TakeTerminalSignals();
  if (!signals.resized && !signals.redraw) return;
  // Either way the terminal's content is unknown now: draw everything again. A
  // stopped job hears of no resize, so the size is read afresh after a stop too.
  UpdateSize();
  Draw();
}

void TerminalConsole::Accept(DecodedInput& decoded) {
  const InputGate gate{render_.top, render_.left, ScreenFits(render_), suspendKey_};
  const AcceptedInput accepted = AcceptInput(gate, decoded, queue_);
  if (accepted.suspend) Suspend();
  if (accepted.beep) Beep();
}

void TerminalConsole::Suspend() {
  SuspendTerminalSession();
  // Back: the terminal was set up again and is drawn in full before anything else.
  HandleSignals();
}

std::optional<InputEvent> TerminalConsole::Poll(int timeoutMs) {
  if (restored_) return std::nullopt;
  auto next = [this] {
    InputEvent event = std::move(queue_.front());
    queue_.pop_front();
    return event;
  };
  // Events decoded already go first: signals, the terminal and the clock are looked
  // at once they are taken, not for each of them (a long paste would cost system
  // calls per character).
  if (!queue_.empty()) return next();
  const int64_t start = NowMs();
  while (true) {
    HandleSignals();
    ReadAvailable();
    DecodedInput expired;
    ExpireInput(decoder_, NowMs(), expired);
    Accept(expired);
    if (!queue_.empty()) return next();
    if (timeoutMs == 0) return std::nullopt;
    const int64_t now = NowMs();
    int64_t wait = -1;
    if (timeoutMs > 0) {
      wait = start + timeoutMs - now;
      if (wait <= 0) return std::nullopt;
    }
    const int64_t deadline = InputDeadline(decoder_);
    if (deadline >= 0) {
      const int64_t untilDeadline = std::max<int64_t>(0, deadline - now);
      wait = wait < 0 ? untilDeadline : std::min(wait, untilDeadline);
    }
    WaitForInput(static_cast<int>(wait));
  }
}

void TerminalConsole::Beep() {
  if (restored_ || !BellDue(bell_, NowMs())) return;
  Ring();
}

int64_t TerminalConsole::NowMs() { return MonotonicMs(); }

void TerminalConsole::SetBusy(bool busy) {
  if (restored_) return;
  busy_ = busy;
  // The screen as it stands, whole, for a continue while busy to draw again (each
  // screen presented meanwhile replaces it).
  std::string frame;
  if (busy && havePresented_ && ScreenFits(render_)) frame = RenderWholeFrame(render_, lastScreen_, lastPointer_);
  SetTerminalKeySignals(busy, frame, render_.terminalRows, render_.terminalColumns);
}

void TerminalConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  if (!TerminalSessionActive()) return;
  EndTerminalSessionDrained(kAnswerWaitMs);
}

}  // namespace vex
