// The terminal input decoder: bytes arriving in chunks at fuzzed times, with the
// escape deadline honoured as the terminal console does.
//
// Properties: every key is one non-NUL character or NUL and a scan code; every
// mouse event is on a cell (row and column from 1) with a known button; what is
// left pending stays small; and once the deadline has passed, ExpireInput settles
// everything pending (otherwise the console would wake at once, again and again).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "harness.h"
#include "terminal/input_decoder.h"

namespace {

using vex::fuzz::Check;

void CheckEvents(vex::DecodedInput& out) {
  for (const vex::InputEvent& e : out.events) {
    if (e.kind == vex::InputEvent::Kind::Key) {
      Check(e.key.size() == 1 || e.key.size() == 2, "a key string of another length");
      if (e.key.size() == 1) Check(e.key[0] != '\0', "a key string that is a lone NUL");
      if (e.key.size() == 2) Check(e.key[0] == '\0' && e.key[1] != '\0', "a two-byte key string that is not NUL and a scan code");
    } else {
      Check(e.row >= 1 && e.column >= 1, "a mouse event off the cells");
      Check(e.button >= 0 && e.button <= 2, "a mouse event with an unknown button");
    }
  }
  Check(out.refused >= 0, "a negative refusal count");
  out.events.clear();
  out.refused = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  vex::InputDecoder decoder;
  decoder.escapeDelayMs = input.ConsumeIntegralInRange<int>(0, 100);
  decoder.eraseChar = input.ConsumeBool() ? 127 : 8;
  vex::DecodedInput out;
  int64_t now = 1000;
  while (input.remaining_bytes() > 0) {
    const size_t length = input.ConsumeIntegralInRange<size_t>(1, 64);
    const std::string bytes = input.ConsumeBytesAsString(length);
    vex::DecodeInput(decoder, bytes, now, out);
    CheckEvents(out);
    Check(decoder.pending.size() <= 4096, "the pending input grows without bound");
    now += input.ConsumeIntegralInRange<int>(0, 120);
    // The console wakes at the deadline when it has passed.
    const int64_t deadline = vex::InputDeadline(decoder);
    if (deadline >= 0 && now >= deadline) {
      vex::ExpireInput(decoder, now, out);
      CheckEvents(out);
      Check(decoder.pending.empty(), "input still pending after its deadline was settled");
    }
  }
  const int64_t deadline = vex::InputDeadline(decoder);
  if (deadline >= 0) {
    vex::ExpireInput(decoder, deadline, out);
    CheckEvents(out);
    Check(decoder.pending.empty(), "input still pending after its deadline was settled");
  }
  return 0;
}
