/*
 * Gathers small writes in buffer_ and sends them to fd_ when the next one would overflow it.
 */
#include "system/output_file.h"

#include <charconv>

#include "system/errors.h"
#include "system/file_system.h"

namespace vex {

void OutputFile::Flush() {
  if (buffer_.empty()) return;
  if (fd_ < 0) throw OutputError(path_ + ": write after a failure");
  if (!WriteAllTo(fd_, buffer_.data(), buffer_.size())) Fail();
  Written(buffer_.size());
  buffer_.clear();
}

void OutputFile::Write(std::string_view bytes) {
  if (committed_) throw OutputError(path_ + ": write after close");
  if (buffer_.size() + bytes.size() > kBufferSize) {
    Flush();
    // The buffer is empty by now, so writing 65536 bytes or more directly keeps their order.
    if (bytes.size() >= kBufferSize) {
      if (!WriteAllTo(fd_, bytes.data(), bytes.size())) Fail();
      Written(bytes.size());
      return;
    }
  }
  buffer_.append(bytes);
}

void OutputFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

std::string FormatNumber(int64_t value) {
  char text[24];
  text[0] = ' ';
  // The longest int64_t takes 20 characters, so both blanks fit in 24.
  char* end = std::to_chars(text + 1, text + sizeof text - 1, value).ptr;
  *end++ = ' ';
  return std::string(text, end);
}

}  // namespace vex
