#pragma once
// Text from outside (file names, bytes of data files, arguments) quoted in a message
// for the user. On a terminal a control byte in it is a command: ESC starts escape
// sequences that set the window title, move the cursor or clear the screen. Such
// bytes are shown as "\x1b" (two lower-case hex digits) instead; every other byte
// stays as it is.
#include <string>
#include <string_view>

namespace vex {

// What the bytes of a message are.
enum class MessageBytes {
  // For standard output and standard error: file-system bytes, normally UTF-8.
  // Escaped: 00h-1Fh, 7Fh, the C1 controls U+0080-U+009F (both bytes of their
  // UTF-8 form), and a byte 80h-9Fh outside any well-formed UTF-8 character
  // (a terminal set to an 8-bit character set takes it as a C1 control). The bytes
  // of every other character, and stray bytes A0h-FFh, stay.
  kTerminal,
  // For the screen, which shows cp437: only 00h-1Fh and 7Fh are escaped; 80h-9Fh
  // are letters there.
  kCp437,
};

std::string EscapeControls(std::string_view text, MessageBytes bytes = MessageBytes::kTerminal);

}  // namespace vex
