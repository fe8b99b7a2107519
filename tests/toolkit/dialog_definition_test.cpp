/*
 * Feeds strings to the dialog parser and its caption helpers and compares what comes back, with no
 * screen or console involved. A definition is a header record of eight items followed by one
 * six-item record per element; the header's fifth item announces how many follow. Accepted text is
 * checked field by field, and rejected text by the message of the exception it raises.
 */
#include "toolkit/dialog_definition.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vex {
namespace {

TEST(DialogDefinition, HotkeysAndAltCodes) {
  struct Case {
    const char* text;
    int hotkey;
    int alt;
    const char* shown;
  };
  const Case cases[] = {
      {"Q&uick Reference", 'u', 22, "Quick Reference"},
      {"&Wrestlers", 'w', 17, "Wrestlers"},
      {"M&anagers", 'a', 30, "Managers"},
      {"&Quit", 'q', 16, "Quit"},
      {"&Moves", 'm', 50, "Moves"},
      {"&Zebra", 'z', 44, "Zebra"},
      {"&Lima", 'l', 38, "Lima"},
      {"Item &1", '1', 120, "Item 1"},
      {"Item &9", '9', 128, "Item 9"},
      {"Item &0", '0', 129, "Item 0"},
      {"What &?", '?', 0, "What ?"},
      {"a&b&c", 'b', 48, "ab&c"},  // only the first marker counts
      {"Plain", 255, 0, "Plain"},
      {"Trailing&", 255, 0, "Trailing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HotkeyOf(c.text), c.hotkey) << c.text;
    // The alt code is looked up from the hotkey just found, not from the caption: "Q&uick
    // Reference" gives 'u', which gives 22. Captions without a usable marker yield 255, and that,
    // like '?', maps to 0.
    EXPECT_EQ(AltCodeOf(HotkeyOf(c.text)), c.alt) << c.text;
    EXPECT_EQ(WithoutMarker(c.text), c.shown) << c.text;
  }
  // HotkeyOf returns letters in lower case, so the table never passes a capital; 'W' must give the
  // same 17 as 'w'.
  EXPECT_EQ(AltCodeOf('W'), 17);
}

TEST(DialogDefinition, QuotedTextsGroupsAndTextFields) {
  // The group list counts elements from 1, so +2+3+ joins Red and Blue. The comma inside the
  // quoted name must not split the record.
  DialogDefinition d = ParseDialogDefinition(
      "10,60,5,10,4,o,+2+3+|,help.hlp\r\n"
      "6,12,\"Name, first\",20,\"Jo Doe\",120\r\n"
      "7,12,&Red,-2,1,-1\r\n"
      "8,12,&Blue,-2,\"\",-1\r\n"
      "9,12,&OK,-1,\"\",-1\r\n");
  // Stops the test here on a wrong count, since the checks below index into elements.
  ASSERT_EQ(d.elements.size(), 4u);
  EXPECT_EQ(d.header.groupList, "+2+3+|");
  EXPECT_EQ(d.elements[0].text, "Name, first");
  EXPECT_EQ(d.elements[0].type, 20);
  EXPECT_EQ(d.elements[0].initialValue, "Jo Doe");
  EXPECT_EQ(d.elements[0].helpTopic, 120);
  EXPECT_EQ(d.elements[1].initialValue, "1");
}

TEST(DialogDefinition, MalformedOrOversizedDefinitionsAreRejected) {
  auto elements = [](int count, const char* record) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(record) + "\n";
    return text;
  };
  struct Case {
    std::string text;
    const char* problem;
  };
  // The size cases announce the true count, so only the limit can fail: 21 buttons stay under the
  // 35 elements allowed. On row 0 a check box is refused outright, while a button there merely
  // leaves its result key without an owner.
  const Case cases[] = {
      {"", "empty"},
      {"1,60,2,10,0,q,\"\"\n", "header needs 8 items, found 7"},
      {"1,60,2,10,1,q,\"\",h\n5,5,&Quit,-1,\"\"\n", "line 2: an element needs 6 items, found 5"},
      {"1,60,2,10,2,q,\"\",h\n5,5,&Quit,-1,\"\",-1\n", "announces 2 elements, but 1 follow"},
      {"1,60,2,10,36,q,\"\",h\n" + elements(36, "5,5,x,-3,\"\",-1"), "36 elements; a dialog holds at most 35"},
      {"1,60,2,10,21,q,\"\",h\n" + elements(21, "5,5,&Quit,-1,\"\",-1"), "21 buttons; a dialog holds at most 20"},
      {"1,60,2,10,1,q,\"\",h\nfive,5,&Quit,-1,\"\",-1\n", "row must be a whole number, not \"five\""},
      {"1,60,2,10,1,q,\"\",h\n5,5,&Quit,0,\"\",-1\n", "unknown element type 0"},
      {"1,60,2,10,1,q,\"\",h\n5,5,\"&Quit,-1,\"\",-1\n", "text after a quoted text"},
      {"1,60,2,10,1,q,\"\",h\n5,5,\"&Quit,-1,-1\n", "not closed"},
      {"1,60,2,10,1,q,\"\",h\n0,5,Box,-2,\"\",-1\n", "needs a row of 1 or more"},
      {"1,60,2,10,1,q,\"\",h\n5,90,&Quit,-1,\"\",-1\n", "column 90 is off the screen"},
      {"1,60,2,10,1,Q,\"\",h\n5,5,&Quit,-1,\"\",-1\n", "lower-case"},
      {"1,60,2,10,1,q,+1+2,h\n5,5,Box,-2,\"\",-1\n", "group list"},
      {"1,60,2,10,2,q,+1+2+|,h\n5,5,Box,-2,\"\",-1\n6,5,Name,10,\"\",-1\n", "2 is not a check box"},
      {"1,60,2,10,1,q,+|,h\n5,5,Box,-2,\"\",-1\n", "an empty group"},
      {"1,60,2,10,1,qx,\"\",h\n5,5,&Quit,-1,\"\",-1\n", "result key 'x' belongs to no button"},
      {"1,60,2,10,1,q,\"\",h\n0,5,&Quit,-1,\"\",-1\n", "result key 'q' belongs to no button"},
  };
  for (const Case& c : cases) {
    try {
      ParseDialogDefinition(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::invalid_argument& error) {
      // Only a fragment has to match, so the message may carry more detail around it.
      EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
    }
  }
  // The tables' limits themselves are fine.
  EXPECT_NO_THROW(ParseDialogDefinition("1,60,2,10,35,q,\"\",h\n" + elements(20, "5,5,&Quit,-1,\"\",-1") +
                                        elements(15, "6,5,Box,-2,\"\",-1")));
}

}  // namespace
}  // namespace vex
