/*
 * Backs the fuzz targets with a failure path, a splitter for multi-file inputs, raw file access
 * and a strict UTF-8 reader. A target can cut its input into named sections and write them under
 * the scratch folder, whose path is made on first use and then shared through one static pointer.
 * Trouble in setting up, writing or emptying that folder goes through the same abort as a broken
 * property. A file that cannot be opened is instead skipped when writing and reported as false
 * when reading.
 */
#include "harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vex::fuzz {

namespace {

bool SafeName(std::string_view name) {
  if (name.empty() || name.size() > 40 || name == "." || name == "..") return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

// Null until the first ScratchDir call; never deleted, so the exit handler can still read the
// path.
std::string* scratch = nullptr;

void RemoveScratch() {
  if (!scratch) return;
  std::error_code ignored;
  std::filesystem::remove_all(*scratch, ignored);
}

}  // namespace

void Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** property broken: %s\n", what.c_str());
  // abort need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

std::vector<Section> SplitSections(std::string_view input) {
  std::vector<Section> sections;
  // Positions of the "%%" markers that begin a line.
  size_t at = input.rfind("%%", 0) == 0 ? 0 : input.find("\n%%");
  if (at != 0 && at != std::string_view::npos) ++at;
  while (at != std::string_view::npos && at < input.size()) {
    size_t nameStart = at + 2;
    size_t nameEnd = input.find('\n', nameStart);
    if (nameEnd == std::string_view::npos) nameEnd = input.size();
    std::string_view name = input.substr(nameStart, nameEnd - nameStart);
    if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
    size_t bodyStart = nameEnd < input.size() ? nameEnd + 1 : input.size();
    // Searching from the name's own line end, not from the body, lets that line end also introduce
    // the next marker. In "%%a\n%%b" both nameEnd and next are 3 while bodyStart is 4; the clamp
    // below then makes the body of "a" empty.
    size_t next = input.find("\n%%", nameEnd == input.size() ? input.size() : nameEnd);
    size_t bodyEnd = next == std::string_view::npos ? input.size() : next;
    if (bodyEnd < bodyStart) bodyEnd = bodyStart;
    Section section;
    section.directory = !name.empty() && name.back() == '/';
    if (section.directory) name.remove_suffix(1);
    if (SafeName(name)) {
      section.name = std::string(name);
      // A view into the input, so the input must outlive the sections.
      section.bytes = input.substr(bodyStart, bodyEnd - bodyStart);
      sections.push_back(section);
    }
    at = next == std::string_view::npos ? std::string_view::npos : next + 1;
  }
  return sections;
}

const std::string& ScratchDir() {
  if (!scratch) {
    const char* base = std::getenv("TMPDIR");
    std::string root = base && *base ? base : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    std::string pattern = root + "/vexfuzz.XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) Fail("cannot make a scratch folder in " + root);
    scratch = new std::string(pattern);
    std::atexit(RemoveScratch);
  }
  return *scratch;
}

void EmptyDir(const std::string& dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::error_code ignored;
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(entry.path(), ignored);
    // remove_all resets the error code, so a failed permission change alone does not end the run.
    if (ignored) Fail("cannot empty the scratch folder " + dir + ": " + ignored.message());
  }
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;  // a name taken by a directory of another section
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes, hence the loop; a result of zero fails too, so it
    // cannot spin.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Fail("cannot write the scratch file " + path);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

bool ReadFileBytes(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1 << 16];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  // Zero means end of file; after a read error the result is false, though out keeps what came
  // before.
  return n == 0;
}

// Needs i < text.size(); codePoint is left alone when the result is 0.
size_t WellFormedUtf8Length(std::string_view text, size_t i, char32_t& codePoint) {
  auto at = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b0 = at(i);
  size_t length = 0;
  // Range of the second byte, narrowed after four lead bytes: E0 and F0 to refuse overlong forms,
  // ED to refuse surrogates, F4 to stay within 10FFFF.
  uint8_t low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 == 0xE0) {
    length = 3, low = 0xA0;
  } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
    length = 3;
  } else if (b0 == 0xED) {
    length = 3, high = 0x9F;
  } else if (b0 == 0xF0) {
    length = 4, low = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    length = 4;
  } else if (b0 == 0xF4) {
    length = 4, high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  // The mask keeps the lead byte's payload bits: for E2 82 AC, length 3 gives 0x0F and so 2, then
  // 0x82, then 0x20AC.
  codePoint = b0 & (0xFF >> (length + 1));
  for (size_t k = 1; k < length; ++k) codePoint = (codePoint << 6) | (at(i + k) & 0x3F);
  return length;
}

}  // namespace vex::fuzz
