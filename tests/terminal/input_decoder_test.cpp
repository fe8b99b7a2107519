#include "terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vex {
namespace {

// Events as short text: "k:97" for a character, "k:0,72" for an extended key,
// "press:0@5,7", "release:0@5,7", "move@5,8".
std::string Describe(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::Key: {
      if (e.key.size() == 2 && e.key[0] == '\0') return "k:0," + std::to_string(static_cast<uint8_t>(e.key[1]));
      std::string s = "k:";
      for (size_t i = 0; i < e.key.size(); ++i) s += (i ? "," : "") + std::to_string(static_cast<uint8_t>(e.key[i]));
      return s;
    }
    case InputEvent::Kind::MouseMove: return "move@" + std::to_string(e.row) + "," + std::to_string(e.column);
    case InputEvent::Kind::MousePress:
      return "press:" + std::to_string(e.button) + "@" + std::to_string(e.row) + "," + std::to_string(e.column);
    case InputEvent::Kind::MouseRelease:
      return "release:" + std::to_string(e.button) + "@" + std::to_string(e.row) + "," + std::to_string(e.column);
  }
  return "?";
}

std::string Describe(const std::vector<InputEvent>& events) {
  std::string s;
  for (const auto& e : events) s += (s.empty() ? "" : " ") + Describe(e);
  return s;
}

// Decodes bytes that arrive together, then lets the escape delay pass.
std::string Decode(std::string_view bytes, uint8_t erase = 127, int* refused = nullptr) {
  InputDecoder d;
  d.eraseChar = erase;
  DecodedInput out;
  DecodeInput(d, bytes, 1000, out);
  ExpireInput(d, 1000 + d.escapeDelayMs, out);
  EXPECT_TRUE(d.pending.empty());
  if (refused) *refused = out.refused;
  return Describe(out.events);
}

// Same, one byte per read, each within the escape delay of the one before.
std::string DecodeByteByByte(std::string_view bytes) {
  InputDecoder d;
  DecodedInput out;
  int64_t now = 1000;
  for (char c : bytes) {
    DecodeInput(d, std::string_view(&c, 1), now, out);
    ExpireInput(d, now, out);
    now += 5;
  }
  ExpireInput(d, now + d.escapeDelayMs, out);
  return Describe(out.events);
}

struct KeyForms {
  const char* key;       // expected, as Describe writes it
  std::vector<std::string> forms;  // what the terminals send
};

// Every key of the key table in every form xterm-256color, tmux-256color,
// screen-256color and the Linux console send (their terminfo entries and what
// tmux sends inside), plus the rxvt, kitty and modifyOtherKeys forms.
const std::vector<KeyForms> kKeyTable = {
    {"k:13", {"\r", "\x1bOM", "\x1b[13u", "\x1b[57414u"}},
    {"k:10", {"\n", "\x1b[13;5u", "\x1b[27;5;13~"}},
    {"k:9", {"\t"}},
    {"k:0,15", {"\x1b[Z", "\x1b\t", "\x1b[9;2u", "\x1b[27;2;9~"}},
    {"k:8", {"\x7f", "\x1b[127u"}},
    {"k:127", {"\x08", "\x1b[127;5u", "\x1b[27;5;127~", "\x1b[27;5;8~"}},
    {"k:27", {"\x1b[27u"}},
    {"k:1", {"\x01", "\x1b[97;5u", "\x1b[27;5;97~"}},
    {"k:3", {"\x03", "\x1b[99;5u"}},
    {"k:26", {"\x1a", "\x1b[122;5u", "\x1b[27;6;90~"}},
    {"k:0,16", {"\x1bq", "\x1bQ", "\x1b[113;3u", "\x1b[27;3;113~"}},
    {"k:0,25", {"\x1bp", "\x1bP"}},
    {"k:0,30", {"\x1b" "a"}},
    {"k:0,38", {"\x1bl"}},
    {"k:0,44", {"\x1bz"}},
    {"k:0,50", {"\x1bm", "\x1b[109;3u"}},
    {"k:0,120", {"\x1b" "1", "\x1b[49;3u"}},
    {"k:0,129", {"\x1b" "0"}},
    {"k:0,71", {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~", "\x1b[1;2H", "\x1b[57423u"}},
    {"k:0,79", {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"}},
    {"k:0,72", {"\x1b[A", "\x1bOA", "\x1b[1;2A", "\x1b[a", "\x1b[57419u"}},
    {"k:0,80", {"\x1b[B", "\x1bOB", "\x1b[b"}},
    {"k:0,75", {"\x1b[D", "\x1bOD", "\x1b[d"}},
    {"k:0,77", {"\x1b[C", "\x1bOC", "\x1b[c"}},
    {"k:0,73", {"\x1b[5~", "\x1b[5;2~"}},
    {"k:0,81", {"\x1b[6~"}},
    {"k:0,82", {"\x1b[2~", "\x1b[2$"}},
    {"k:0,83", {"\x1b[3~", "\x1b[57426;129u"}},
    {"k:0,115", {"\x1b[1;5D", "\x1bOd", "\x1bO5D", "\x1b[57417;5u"}},
    {"k:0,116", {"\x1b[1;5C", "\x1bOc"}},
    {"k:0,119", {"\x1b[1;5H", "\x1b[7^", "\x1b[1;6H"}},
    {"k:0,117", {"\x1b[1;5F", "\x1b[8^"}},
    {"k:0,132", {"\x1b[5;5~", "\x1b[5^"}},
    {"k:0,118", {"\x1b[6;5~", "\x1b[6^", "\x1b[57422;5u"}},
    {"k:0,141", {"\x1b[1;5A", "\x1bOa"}},
    {"k:0,145", {"\x1b[1;5B", "\x1bOb"}},
    {"k:0,146", {"\x1b[2;5~", "\x1b[2^"}},
    {"k:0,147", {"\x1b[3;5~", "\x1b[3^"}},
    {"k:0,59", {"\x1bOP", "\x1b[11~", "\x1b[[A", "\x1b[P"}},
    {"k:0,60", {"\x1bOQ", "\x1b[12~", "\x1b[[B"}},
    {"k:0,61", {"\x1bOR", "\x1b[13~", "\x1b[[C", "\x1b[R"}},
    {"k:0,62", {"\x1bOS", "\x1b[14~", "\x1b[[D"}},
    {"k:0,63", {"\x1b[15~", "\x1b[[E"}},
    {"k:0,64", {"\x1b[17~"}},
    {"k:0,65", {"\x1b[18~"}},
    {"k:0,66", {"\x1b[19~"}},
    {"k:0,67", {"\x1b[20~"}},
    {"k:0,68", {"\x1b[21~"}},
    {"k:0,133", {"\x1b[23~"}},
    {"k:0,134", {"\x1b[24~"}},
};

TEST(InputDecoder, EveryKeyInEveryForm) {
  for (const KeyForms& k : kKeyTable) {
    for (const std::string& form : k.forms) {
      EXPECT_EQ(Decode(form), k.key) << "form " << testing::PrintToString(form);
    }
  }
}

TEST(InputDecoder, KeysSplitAcrossReadsDecodeTheSame) {
  std::string all, expected;
  for (const KeyForms& k : kKeyTable) {
    for (const std::string& form : k.forms) {
      all += form;
      expected += (expected.empty() ? "" : " ") + std::string(k.key);
    }
  }
  EXPECT_EQ(Decode(all), expected);
  EXPECT_EQ(DecodeByteByByte(all), expected);
}

TEST(InputDecoder, ModifiedFunctionAndCursorKeys) {
  struct Case {
    const char* bytes;
    const char* key;
  } cases[] = {
      {"\x1b[1;2P", "k:0,84"},    {"\x1b[21;2~", "k:0,93"},  {"\x1b[1;5P", "k:0,94"},
      {"\x1b[1;3P", "k:0,104"},   {"\x1b[24;5~", "k:0,138"}, {"\x1b[23;3~", "k:0,139"},
      {"\x1b[1;2R", "k:0,86"},    {"\x1b[25~", "k:0,84"},    {"\x1b[34~", "k:0,91"},
      {"\x1b[1;3A", "k:0,152"},   {"\x1b[1;9B", "k:0,160"},  {"\x1b\x1b[D", "k:0,155"},
      {"\x1b\x1bOC", "k:0,157"},  {"\x1b[3;3~", "k:0,163"},  {"\x1b[1;7D", "k:0,155"},
      {"\x1b[11^", "k:0,94"},     {"\x1b[9;5u", "k:0,148"},  {"\x1b[27;3u", "k:0,1"},
      {"\x1b\r", "k:0,28"},       {"\x1b\x7f", "k:0,14"},    {"\x1b-", "k:0,130"},
      {"\x1b[32;5u", "k:0,3"},    {"\x00", "k:0,3"},         {"\x1b[97;2u", "k:65"},
      {"\x1b[104;5u", "k:8"},     {"\x1b[97;69u", "k:1"},    {"\x1b[233u", "k:130"},
      {"\x1b[57399u", "k:48"},   {"\x1b[57408;129u", "k:57"}, {"\x1b[57411u", "k:42"},
      {"\x1b[57414;5u", "k:10"}, {"\x1b[57416u", "k:44"},     {"\x1b[57419;3u", "k:0,152"},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes[0] ? std::string(c.bytes) : std::string(1, '\0');
    EXPECT_EQ(Decode(bytes), c.key) << testing::PrintToString(bytes);
  }
}

// Alt with a punctuation key gives that key's own PC code; Ctrl+Alt with a letter
// gives the Alt form of the letter.
TEST(InputDecoder, AltWithPunctuationAndCtrlAltLetters) {
  struct Case {
    const char* bytes;
    const char* key;
  } cases[] = {
      {"\x1b]", "k:0,27"},  {"\x1b;", "k:0,39"},  {"\x1b'", "k:0,40"},  {"\x1b`", "k:0,41"},
      {"\x1b\\", "k:0,43"}, {"\x1b,", "k:0,51"},  {"\x1b.", "k:0,52"},  {"\x1b/", "k:0,53"},
      {"\x1b=", "k:0,131"}, {"\x1bY", "k:0,21"},  {"\x1b\x01", "k:0,30"}, {"\x1b\x1a", "k:0,44"},
      {"\x1b\x10", "k:0,25"}, {"\x1b!", "k:33"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.key) << testing::PrintToString(c.bytes);
}

TEST(InputDecoder, BackspaceFollowsTheEraseCharacter) {
  EXPECT_EQ(Decode("\x7f\x08", 127), "k:8 k:127");
  EXPECT_EQ(Decode("\x7f\x08", 8), "k:127 k:8");
}

TEST(InputDecoder, LoneEscapeWaitsForTheDelay) {
  InputDecoder d;
  DecodedInput out;
  DecodeInput(d, "\x1b", 1000, out);
  EXPECT_EQ(InputDeadline(d), 1025);
  ExpireInput(d, 1024, out);
  EXPECT_TRUE(out.events.empty());
  ExpireInput(d, 1025, out);
  EXPECT_EQ(Describe(out.events), "k:27");
  EXPECT_EQ(InputDeadline(d), -1);

  // The rest of a sequence within the delay completes it; the deadline moves on with each byte.
  out = {};
  DecodeInput(d, "\x1b", 2000, out);
  DecodeInput(d, "[", 2020, out);
  EXPECT_EQ(InputDeadline(d), 2045);
  DecodeInput(d, "A", 2040, out);
  EXPECT_EQ(Describe(out.events), "k:0,72");
}

TEST(InputDecoder, UnfinishedSequencesAtTheDeadline) {
  struct Case {
    const char* bytes;
    const char* events;
  } cases[] = {
      {"\x1b", "k:27"},         {"\x1b\x1b", "k:27 k:27"},  {"\x1bO", "k:0,24"},
      {"\x1b[", "k:0,26"},      {"\x1b[1;5", ""},           {"\x1b[<0;5", ""},
      {"\x1b[M!", ""},          {"a\x1b[3", "k:97"},        {"\x1b\x1b[", "k:27 k:0,26"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.events) << testing::PrintToString(c.bytes);
}

TEST(InputDecoder, EscapeDelayFromTheEnvironmentText) {
  EXPECT_EQ(EscapeDelayFrom(nullptr), 25);
  EXPECT_EQ(EscapeDelayFrom(""), 25);
  EXPECT_EQ(EscapeDelayFrom("100"), 100);
  EXPECT_EQ(EscapeDelayFrom("0"), 0);
  EXPECT_EQ(EscapeDelayFrom("fast"), 25);
  EXPECT_EQ(EscapeDelayFrom("-5"), 25);
  EXPECT_EQ(EscapeDelayFrom("99999"), 25);
}

TEST(InputDecoder, UnknownSequencesAreSwallowedWhole) {
  struct Case {
    const char* bytes;
    const char* events;
  } cases[] = {
      {"\x1b[?1;2cx", "k:120"},       // device attributes reply
      {"\x1b[12;40Rx", "k:120"},      // cursor position report
      {"\x1b[?1u" "x", "k:120"},      // kitty flags reply
      {"\x1b[99~x", "k:120"},         // unknown tilde key
      {"\x1b[1;5Xx", "k:120"},        // unknown final
      {"\x1b[Ix\x1b[O", "k:120"},     // focus in / out
      {"\x1b[1 qx", "k:120"},         // intermediates
      {"\x1b[?2026;2$yx", "k:120"},   // mode report
      {"\x1bOzx", "k:120"},           // unknown SS3
      {"\x1b[[Zx", "k:120"},          // unknown Linux-console form
      {"\x1b[57427ux", "k:120"},      // kitty keypad Begin: no key of its own
      {"\x1b[57441ux", "k:120"},      // kitty code of a modifier key
      {"\x1b[1;5\x01x", "k:1 k:120"}, // a control byte breaks a sequence and is read anew
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.events) << testing::PrintToString(c.bytes);

  // An endless sequence is dropped up to its final byte, never shown as text.
  std::string longSequence = "\x1b[" + std::string(300, '1') + "~x";
  EXPECT_EQ(Decode(longSequence), "k:120");
  EXPECT_EQ(DecodeByteByByte(longSequence), "k:120");
}

TEST(InputDecoder, BracketedPasteIsTypedText) {
  // Text arrives as characters; line ends, tabs and key sequences inside it do nothing.
  EXPECT_EQ(Decode("\x1b[200~ab\r\n\tc\x1b[A\x1b" "d\xc3\xa9\x1b[201~x"), "k:97 k:98 k:99 k:100 k:130 k:120");
  EXPECT_EQ(DecodeByteByByte("\x1b[200~a\x1b[201~\r"), "k:97 k:13");
}

TEST(InputDecoder, Utf8BecomesCp437) {
  int refused = 0;
  EXPECT_EQ(Decode("\xc3\xa9\xe2\x95\x94\xc3\x9f", 127, &refused), "k:130 k:201 k:225");
  EXPECT_EQ(refused, 0);
  // Characters cp437 lacks and broken UTF-8 are dropped and counted for a beep.
  EXPECT_EQ(Decode("\xe2\x82\xac" "a\xf0\x9f\x98\x80\xff\xc3" "b\xc3", 127, &refused), "k:97 k:98");
  EXPECT_EQ(refused, 5);
  EXPECT_EQ(Decode("\x1b\xc3\xa9"), "k:130");  // Alt with a character that has no Alt form
}

TEST(InputDecoder, MouseReports) {
  struct Case {
    const char* bytes;
    const char* events;
  } cases[] = {
      {"\x1b[<0;7;5M\x1b[<0;7;5m", "press:0@5,7 release:0@5,7"},
      {"\x1b[<2;80;25M\x1b[<2;80;25m", "press:2@25,80 release:2@25,80"},
      {"\x1b[<32;8;5M\x1b[<35;9;6M", "move@5,8 move@6,9"},
      {"\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<66;1;1M", "k:0,72 k:0,80"},
      {"\x1b[<1;3;3M", "press:1@3,3"},
      {"\x1b[<16;3;4M", "press:0@4,3"},  // Ctrl+click is a click
      {"\x1b[M '%\x1b[M#'%", "press:0@5,7 release:0@5,7"},
      {"\x1b[M\"'%\x1b[M@(%\x1b[M#(%", "press:2@5,7 move@5,8 release:2@5,8"},
      {"\x1b[M`!!\x1b[Ma!!", "k:0,72 k:0,80"},
      {"\x1b[32;7;5M\x1b[35;7;5M", "press:0@5,7 release:0@5,7"},
      {"\x1b[<128;3;3M\x1b[<128;3;3m\x1b[<129;3;3M\x1b[M\xa0!!", ""},  // side buttons click nothing
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.events) << testing::PrintToString(c.bytes);
  EXPECT_EQ(DecodeByteByByte("\x1b[<0;12;3M\x1b[M '%"), "press:0@3,12 press:0@5,7");
}

}  // namespace
}  // namespace vex
