#pragma once
// Text from outside (file names, bytes of data files, arguments) quoted in a message
// for the user. On a terminal a control byte in it is a command: ESC starts escape
// sequences that set the window title, move the cursor or clear the screen. Such
// bytes are shown as "\x1b" (two lower-case hex digits) instead; every other byte
// stays as it is.
#include <string>
#include <string_view>

namespace vex {

// The bytes of a message are file-system bytes, normally UTF-8. Escaped: 00h-1Fh, 7Fh,
// the C1 controls U+0080-U+009F (both bytes of their UTF-8 form), and a byte 80h-9Fh
// outside any well-formed UTF-8 character (a terminal set to an 8-bit character set
// takes it as a C1 control). The bytes of every other character, and stray bytes
// A0h-FFh, stay. Messages for the screen's boxes go through ShownMessage, which
// escapes with this rule too, so a box reads like the terminal's message.
std::string EscapeControls(std::string_view text);

}  // namespace vex
