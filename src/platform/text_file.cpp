#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/mapping_guard.h"

namespace vex {

namespace {

constexpr char kEndOfFile = 0x1A;

std::string Reason(int error) { return std::strerror(error); }

// Reads a whole file that cannot be mapped (on a file system without mmap) into one
// heap buffer.
bool ReadAll(int fd, std::string& out) {
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    out.append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace

// ---------------------------------------------------------------- MappedFile

MappedFile MappedFile::Open(const std::string& path, const std::string& shownAs) {
  const std::string& name = shownAs.empty() ? path : shownAs;
  int64_t fileSize = 0;
  int fd = OpenRegularFile(path, name, &fileSize);
  MappedFile file;
  file.path_ = path;
  file.shownAs_ = name;
  file.identity_ = IdentityOfOpenFile(fd);
  if (fileSize == 0) {
    ::close(fd);
    return file;
  }
  if (static_cast<uint64_t>(fileSize) > SIZE_MAX / 2) {
    ::close(fd);
    throw DataError(name + ": file too large");
  }
  size_t size = static_cast<size_t>(fileSize);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map != MAP_FAILED) {
    ::madvise(map, size, MADV_WILLNEED);  // start reading ahead what is not cached yet
    ::close(fd);
    file.data_ = static_cast<const char*>(map);
    file.size_ = size;
    file.mapped_ = true;
    file.guard_ = GuardMapping(map, size);
    return file;
  }
  std::string buffer;
  if (!ReadAll(fd, buffer)) {
    int error = errno;
    ::close(fd);
    throw DataError(name + ": " + Reason(error));
  }
  ::close(fd);
  if (!buffer.empty()) {
    char* copy = new char[buffer.size()];
    std::memcpy(copy, buffer.data(), buffer.size());
    file.data_ = copy;
    file.size_ = buffer.size();
  }
  return file;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(other.data_),
      size_(other.size_),
      mapped_(other.mapped_),
      guard_(other.guard_),
      path_(std::move(other.path_)),
      shownAs_(std::move(other.shownAs_)),
      identity_(other.identity_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapped_ = false;
  other.guard_ = -1;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    size_ = other.size_;
    mapped_ = other.mapped_;
    guard_ = other.guard_;
    path_ = std::move(other.path_);
    shownAs_ = std::move(other.shownAs_);
    identity_ = other.identity_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_ = false;
    other.guard_ = -1;
  }
  return *this;
}

MappedFile::~MappedFile() { Release(); }

void MappedFile::Release() {
  if (data_) {
    if (mapped_) {
      UnguardMapping(guard_);
      guard_ = -1;
      ::munmap(const_cast<char*>(data_), size_);
    } else {
      delete[] data_;
    }
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

bool MappedFile::Changed() const { return MappingFaulted(guard_); }

void MappedFile::CheckUnchanged() const {
  if (Changed()) ThrowChangedWhileRead(shownAs_);
}

void MappedFile::DropPages(size_t from, size_t to) const {
  if (!mapped_ || to <= from) return;
  static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t base = reinterpret_cast<uintptr_t>(data_);
  const uintptr_t first = (base + from + page - 1) & ~(page - 1);
  const uintptr_t last = (base + std::min(to, size_)) & ~(page - 1);
  // The mapping is private and never written, so dropped pages hold nothing of ours.
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// ---------------------------------------------------------------- reading

bool AtTextEnd(const TextReader& reader) {
  return reader.pos >= reader.text.size() || reader.text[reader.pos] == kEndOfFile;
}

size_t LineEndFrom(std::string_view text, size_t from) {
  const char* base = text.data();
  const size_t size = text.size();
  size_t i = std::min(from, size);
#if defined(__x86_64__) && defined(__SSE2__)
  // Sixteen bytes a step: most lines end within the first.
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i subs = _mm_set1_epi8(kEndOfFile);
  for (; i + 16 <= size; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, lfs)), _mm_cmpeq_epi8(v, subs));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < size; ++i) {
    char c = base[i];
    if (c == '\n' || c == '\r' || c == kEndOfFile) break;
  }
  return i;
}

std::string_view ReadLine(TextReader& reader) {
  const char* base = reader.text.data();
  size_t size = reader.text.size();
  size_t start = reader.pos;
  size_t i = LineEndFrom(reader.text, start);
  std::string_view line(base + start, i - start);
  if (i >= size) {
    reader.pos = size;
  } else if (base[i] == kEndOfFile) {
    reader.pos = i;
  } else if (base[i] == '\r' && i + 1 < size && base[i + 1] == '\n') {
    reader.pos = i + 2;
  } else {
    reader.pos = i + 1;
  }
  return line;
}

namespace {

// Scalar SkipLines over [pos, size): returns the new position; *remaining is
// lowered by each line end passed.
size_t SkipLinesScalar(const char* base, size_t size, size_t pos, int64_t* remaining) {
  while (*remaining > 0 && pos < size) {
    char c = base[pos];
    if (c == kEndOfFile) return pos;
    if (c == '\n') {
      --*remaining;
    } else if (c == '\r') {
      if (pos + 1 < size && base[pos + 1] == '\n') ++pos;
      --*remaining;
    }
    ++pos;
  }
  return pos;
}

// One block of 64 bytes at pos, given the masks of its LF, CR and 1Ah bytes. A line
// end is an LF, or a CR not followed by LF (the LF of a CR LF pair carries the line
// end); a 1Ah stops the scan where it stands. Returns true when the scan ends in this
// block, with *stop the position after the last line end wanted or of the 1Ah.
inline bool ScanBlock(uint64_t lf, uint64_t cr, uint64_t sub, bool lfFollows, size_t pos, int64_t* remaining,
                      size_t* stop) {
  uint64_t lfNext = (lf >> 1) | (lfFollows ? uint64_t{1} << 63 : 0);
  uint64_t ends = lf | (cr & ~lfNext);
  if (sub) ends &= (sub & -sub) - 1;  // only line ends before the first 1Ah
  int64_t count = __builtin_popcountll(ends);
  if (count >= *remaining) {
    for (int64_t k = 1; k < *remaining; ++k) ends &= ends - 1;
    *stop = pos + static_cast<size_t>(__builtin_ctzll(ends)) + 1;
    *remaining = 0;
    return true;
  }
  *remaining -= count;
  if (sub) {
    *stop = pos + static_cast<size_t>(__builtin_ctzll(sub));
    return true;
  }
  return false;
}

#if defined(__x86_64__) && defined(__SSE2__)
inline uint64_t MaskOf(const char* p, char value) {
  __m128i v = _mm_set1_epi8(value);
  uint64_t m0 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), v)));
  uint64_t m1 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), v)));
  uint64_t m2 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), v)));
  uint64_t m3 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), v)));
  return m0 | (m1 << 16) | (m2 << 32) | (m3 << 48);
}

// The same scan with 32-byte vectors, for processors that have them.
__attribute__((target("avx2"))) size_t ScanBlocksAvx2(const char* base, size_t size, size_t pos, int64_t* remaining) {
  const __m256i lfs = _mm256_set1_epi8('\n');
  const __m256i crs = _mm256_set1_epi8('\r');
  const __m256i subs = _mm256_set1_epi8(kEndOfFile);
  while (pos + 64 <= size) {
    const char* p = base + pos;
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    uint64_t lf = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lfs))) |
                  uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lfs)))} << 32;
    uint64_t cr = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, crs))) |
                  uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, crs)))} << 32;
    uint64_t sub = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, subs))) |
                   uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, subs)))} << 32;
    size_t stop = 0;
    bool lfFollows = pos + 64 < size && base[pos + 64] == '\n';
    if (ScanBlock(lf, cr, sub, lfFollows, pos, remaining, &stop)) return stop;
    pos += 64;
  }
  return pos;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#else
inline uint64_t MaskOf(const char* p, char value) {
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= static_cast<uint64_t>(p[i] == value) << i;
  return mask;
}
size_t ScanBlocksAvx2(const char*, size_t, size_t pos, int64_t*) { return pos; }
bool HaveAvx2() { return false; }
#endif

// Whole 64-byte blocks from pos; returns where the scan stopped (inside a block when
// it ended there, else at the first byte of the tail shorter than a block).
size_t ScanBlocks(const char* base, size_t size, size_t pos, int64_t* remaining) {
  if (HaveAvx2()) return ScanBlocksAvx2(base, size, pos, remaining);
  while (pos + 64 <= size) {
    const char* p = base + pos;
    size_t stop = 0;
    bool lfFollows = pos + 64 < size && base[pos + 64] == '\n';
    if (ScanBlock(MaskOf(p, '\n'), MaskOf(p, '\r'), MaskOf(p, kEndOfFile), lfFollows, pos, remaining, &stop)) return stop;
    pos += 64;
  }
  return pos;
}

}  // namespace

int64_t SkipLines(TextReader& reader, int64_t n) {
  if (n <= 0) return 0;
  const char* base = reader.text.data();
  size_t size = reader.text.size();
  int64_t remaining = n;
  size_t pos = ScanBlocks(base, size, reader.pos, &remaining);
  // A scan that stopped inside a block is done; otherwise the tail goes byte by byte.
  if (remaining > 0 && pos + 64 > size) pos = SkipLinesScalar(base, size, pos, &remaining);
  reader.pos = pos;
  return n - remaining;
}

std::string_view ReadItem(TextReader& reader) {
  const char* base = reader.text.data();
  size_t size = reader.text.size();
  size_t i = reader.pos;
  while (i < size && base[i] == ' ') ++i;
  size_t start = i;
  while (i < size) {
    char c = base[i];
    if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n' || c == kEndOfFile) break;
    ++i;
  }
  std::string_view item(base + start, i - start);
  while (i < size && (base[i] == ' ' || base[i] == '\t')) ++i;
  if (i < size) {
    if (base[i] == ',' || base[i] == '\n') {
      ++i;
    } else if (base[i] == '\r') {
      ++i;
      if (i < size && base[i] == '\n') ++i;
    }
  }
  reader.pos = i;
  return item;
}

int64_t ParseNumber(std::string_view text, bool* ok) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t value = 0;
  bool digits = false;
  bool saturated = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    digits = true;
    unsigned d = static_cast<unsigned>(text[i] - '0');
    if (value > (static_cast<uint64_t>(INT64_MAX) - d) / 10) {
      saturated = true;
    } else {
      value = value * 10 + d;
    }
    ++i;
  }
  if (ok) *ok = digits;
  if (saturated) return negative ? INT64_MIN : INT64_MAX;
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

int64_t ReadNumber(TextReader& reader, bool* ok) { return ParseNumber(ReadItem(reader), ok); }

// ---------------------------------------------------------------- writing

namespace {

constexpr size_t kBufferSize = 1 << 16;

bool WriteAllTo(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A file in `directory` with no name yet: if the program dies before the commit, the
// file system drops it and nothing is left behind. -1 where the file system cannot
// make one, or where it could not be named later (no /proc to link it through).
int OpenUnnamedFile(const std::string& directory) {
#ifdef O_TMPFILE
  int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (::stat(DescriptorPath(fd).c_str(), &st) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)directory;
  return -1;
#endif
}

// Gives the unnamed file behind fd a hidden name in `directory`: returns the path, or
// an empty string (errno set) when it cannot be named.
std::string NameUnnamedFile(int fd, const std::string& directory) {
  static std::atomic<unsigned> counter{0};
  const std::string from = DescriptorPath(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06x", (static_cast<unsigned>(::getpid()) * 7919u + ++counter) & 0xFFFFFFu);
    std::string path = directory + "/.vex-tmp-" + suffix;
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return path;
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

// The process's umask, read without changing it: umask() can only be read by setting
// it, and while it is briefly 0 any file another thread creates (an OutputFile on a
// parallel loader reading it the same way) would be made open to everyone, and the
// 0 could even be left in place.
mode_t CurrentUmask() {
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[4096];
    ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got > 0) {
      std::string_view status(text, static_cast<size_t>(got));
      size_t at = status.find("\nUmask:");
      if (at != std::string_view::npos) {
        at += 7;
        while (at < status.size() && (status[at] == '\t' || status[at] == ' ')) ++at;
        unsigned mask = 0;
        auto [end, error] = std::from_chars(status.data() + at, status.data() + status.size(), mask, 8);
        if (error == std::errc() && end != status.data() + at) return static_cast<mode_t>(mask & 0777);
      }
    }
  }
  // No /proc: read it the only other way, one thread at a time.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  if (path_ == "-") {
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
    return;
  }
  if (path_.empty()) throw OutputError(": empty file name");
  finalPath_ = path_;
  struct stat st;
  bool exists = ::lstat(path_.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    // Replace the file the link points at, not the link itself.
    char* real = ::realpath(path_.c_str(), nullptr);
    if (real) {
      finalPath_ = real;
      std::free(real);
      exists = ::stat(finalPath_.c_str(), &st) == 0;
    } else {
      exists = false;  // a dangling link: written in place below
    }
  }
  if (exists && S_ISDIR(st.st_mode)) throw OutputError(path_ + ": is a directory");
  if (exists && ::access(finalPath_.c_str(), W_OK) != 0) throw OutputError(path_ + ": " + Reason(errno));
  bool regular = !exists || S_ISREG(st.st_mode);
  if (regular) {
    std::string pattern = DirectoryOf(finalPath_) + "/.vex-tmp-XXXXXX";
    int fd = OpenUnnamedFile(DirectoryOf(finalPath_));
    unnamed_ = fd >= 0;
    if (!unnamed_) fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
      mode_t mode;
      if (exists) {
        mode = st.st_mode & 07777;
      } else {
        mode = 0666 & ~CurrentUmask();
      }
      ::fchmod(fd, mode);
      fd_ = fd;
      tempPath_ = unnamed_ ? std::string() : pattern;
      buffer_.reserve(kBufferSize);
      return;
    }
    if (!exists) throw OutputError(path_ + ": " + Reason(errno));
    // An existing writable file in a folder that takes no new files: written in place.
  }
  // Not blocking while opening: a named pipe with no reader would wait for one for
  // ever; it is refused at once instead. Writes block as usual afterwards.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd_ < 0) {
    if (errno == ENXIO && exists && S_ISFIFO(st.st_mode)) throw OutputError(path_ + ": no program reads this pipe");
    throw OutputError(path_ + ": " + Reason(errno));
  }
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  buffer_.reserve(kBufferSize);
}

OutputFile::~OutputFile() {
  if (committed_) return;
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void OutputFile::Fail(const char* what) {
  int error = errno;
  std::string message = path_ + ": " + (what ? std::string(what) + ": " : std::string()) + Reason(error);
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  committed_ = true;  // nothing left to clean up
  throw OutputError(message);
}

void OutputFile::Flush() {
  if (buffer_.empty()) return;
  if (fd_ < 0) throw OutputError(path_ + ": write after a failure");
  if (!WriteAllTo(fd_, buffer_.data(), buffer_.size())) Fail(nullptr);
  buffer_.clear();
}

void OutputFile::Write(std::string_view bytes) {
  if (committed_) throw OutputError(path_ + ": write after close");
  if (buffer_.size() + bytes.size() > kBufferSize) {
    Flush();
    if (bytes.size() >= kBufferSize) {
      if (!WriteAllTo(fd_, bytes.data(), bytes.size())) Fail(nullptr);
      return;
    }
  }
  buffer_.append(bytes);
}

void OutputFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void OutputFile::Commit() {
  if (committed_) throw OutputError(path_ + ": closed twice");
  Flush();
  if (unnamed_) {
    // Named only now that it is complete, then renamed over the target as below.
    tempPath_ = NameUnnamedFile(fd_, DirectoryOf(finalPath_));
    if (tempPath_.empty()) Fail(nullptr);
  }
  if (ownsFd_) {
    if (::close(fd_) != 0) {
      fd_ = -1;
      Fail(nullptr);
    }
  }
  fd_ = -1;
  if (!tempPath_.empty()) {
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) Fail(nullptr);
    tempPath_.clear();
  }
  committed_ = true;
}

std::string FormatNumber(int64_t value) {
  char text[24];
  text[0] = ' ';
  char* end = std::to_chars(text + 1, text + sizeof text - 1, value).ptr;
  *end++ = ' ';
  return std::string(text, end);
}

}  // namespace vex
