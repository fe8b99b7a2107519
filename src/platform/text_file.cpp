#include "platform/text_file.h"

#include <dirent.h>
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
constexpr char kHiddenPrefix[] = ".vex-tmp-";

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

// A whole small file of /proc (or any file), empty when it cannot be read; *error is
// the reason then.
std::string ReadSmallFile(const std::string& path, int* error = nullptr) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !ReadAll(fd, text)) {
    if (error) *error = errno;
    text.clear();
  }
  if (fd >= 0) ::close(fd);
  return text;
}

// --- hidden temporary files
//
// A temporary file that needs a name beside its target (where the file system keeps no
// unnamed files, and for the moment between naming a complete file and renaming it over
// the target) is called ".vex-tmp-PID-START-HOST-N": the writer's process id and start
// time (clock ticks after boot, so a reused process id is told apart), and a mark of the
// machine's boot and process-id namespace, without which those numbers mean nothing. A
// program killed at that moment leaves such a file; the next write into the folder
// removes the ones whose writer is gone.

// The start time of a process, 0 when it cannot be read; *gone is set when no such
// process exists.
unsigned long long ProcessStart(long long pid, bool* gone) {
  int error = 0;
  const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", &error);
  if (gone) *gone = stat.empty() && (error == ENOENT || error == ESRCH);
  // The name in parentheses may hold anything; the fields follow the last ')'. The
  // start time is the 22nd field, the 20th after the name.
  size_t at = stat.rfind(')');
  if (at == std::string::npos) return 0;
  for (int field = 0; field < 20 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return 0;
  unsigned long long start = 0;
  std::from_chars(stat.data() + at + 1, stat.data() + stat.size(), start);
  return start;
}

// This machine's boot and process-id namespace as 8 hex digits ("0" when neither can be
// read): equal marks mean that a process id in a name can be looked up here.
const std::string& HostMark() {
  static const std::string mark = [] {
    std::string text = ReadSmallFile("/proc/sys/kernel/random/boot_id");
    char link[256];
    ssize_t got = ::readlink("/proc/self/ns/pid", link, sizeof link);
    if (got > 0) text.append(link, static_cast<size_t>(got));
    if (text.empty()) return std::string("0");
    uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return std::string(hex);
  }();
  return mark;
}

// When this machine started (seconds since the epoch), 0 when unknown.
long long BootTime() {
  const std::string stat = ReadSmallFile("/proc/stat");
  size_t at = stat.find("\nbtime ");
  if (at == std::string::npos) return 0;
  long long seconds = 0;
  std::from_chars(stat.data() + at + 7, stat.data() + stat.size(), seconds);
  return seconds;
}

// ".vex-tmp-PID-START-HOST-" for this process.
std::string HiddenPrefix() {
  const long long pid = ::getpid();
  return kHiddenPrefix + std::to_string(pid) + "-" + std::to_string(ProcessStart(pid, nullptr)) + "-" + HostMark() + "-";
}

// Whether the hidden file `name` in the folder was left by a writer that is gone. A name
// not of this form, or a writer that cannot be looked up, is never judged gone.
bool WriterGone(int folder, const char* name) {
  long long pid = 0;
  unsigned long long start = 0;
  const char* end = name + std::strlen(name);
  const char* p = name + sizeof kHiddenPrefix - 1;
  auto [afterPid, e1] = std::from_chars(p, end, pid);
  if (e1 != std::errc() || afterPid == end || *afterPid != '-' || pid <= 0) return false;
  auto [afterStart, e2] = std::from_chars(afterPid + 1, end, start);
  if (e2 != std::errc() || afterStart == end || *afterStart != '-') return false;
  const char* host = afterStart + 1;
  const char* hostEnd = std::find(host, end, '-');
  if (hostEnd == end) return false;
  if (std::string_view(host, static_cast<size_t>(hostEnd - host)) == HostMark() && HostMark() != "0") {
    if (start == 0) return false;  // written where the start time could not be read
    bool gone = false;
    unsigned long long now = ProcessStart(pid, &gone);
    return gone || (now != 0 && now != start);
  }
  // Written on another boot, another machine or in another process-id namespace: gone
  // only when the file was last written before this machine started.
  struct stat st;
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const long long boot = BootTime();
  return boot > 0 && static_cast<long long>(st.st_mtime) < boot;
}

// Removes the hidden temporary files in the folder whose writers are gone.
void RemoveLeftovers(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return;
  const int folder = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, kHiddenPrefix, sizeof kHiddenPrefix - 1) != 0) continue;
    struct stat st;
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (WriterGone(folder, entry->d_name)) ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(dir);
}

// Makes a file of a new hidden name in `directory` through make(path), which creates
// it and fails with EEXIST when the name is taken. Returns the path, or an empty string
// (errno set).
template <typename Make>
std::string MakeHiddenFile(const std::string& directory, Make make) {
  static std::atomic<unsigned> counter{0};
  const std::string prefix = directory + "/" + HiddenPrefix();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = prefix + std::to_string(++counter);
    if (make(path)) return path;
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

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

// A file for reading and writing in the system's temporary folder that no other program
// sees (unnamed, or named and removed at once); -1 with errno set when none can be made.
int OpenScratchFile(const std::string& directory) {
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string path = MakeHiddenFile(directory, [&fd](const std::string& name) {
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0;
  });
  if (path.empty()) return -1;
  ::unlink(path.c_str());
  return fd;
}

std::string SystemTemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

// The file a write to `path` replaces: the path itself, or where its symbolic links lead
// (a dangling link leads to the file it names, which is created). Throws OutputError
// with the system's reason for a link loop or a link whose target cannot be a path.
std::string FollowLinks(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string resolved = real;
    std::free(real);
    return resolved;
  }
  if (errno != ENOENT) throw OutputError(path + ": " + Reason(errno));
  // A link that leads to something without a path (/dev/stdout to a pipe) is written
  // through as it is.
  if (::stat(path.c_str(), &st) == 0) return path;
  // Something on the way is missing: follow the links one by one to the name to create.
  std::string current = path;
  for (int hops = 0;; ++hops) {
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (hops == 40) throw OutputError(path + ": " + Reason(ELOOP));
    char target[PATH_MAX];
    ssize_t got = ::readlink(current.c_str(), target, sizeof target);
    if (got < 0) throw OutputError(path + ": " + Reason(errno));
    std::string next(target, static_cast<size_t>(got));
    if (next.empty()) throw OutputError(path + ": " + Reason(ENOENT));
    current = next.front() == '/' ? next : DirectoryOf(current) + "/" + next;
    if (current.size() >= PATH_MAX) throw OutputError(path + ": " + Reason(ENAMETOOLONG));
  }
}

// The process's umask, read without changing it: umask() can only be read by setting
// it, and while it is briefly 0 any file another thread creates (an OutputFile on a
// parallel loader reading it the same way) would be made open to everyone, and the
// 0 could even be left in place.
mode_t CurrentUmask() {
  const std::string status = ReadSmallFile("/proc/self/status");
  size_t at = status.find("\nUmask:");
  if (at != std::string::npos) {
    at += 7;
    while (at < status.size() && (status[at] == '\t' || status[at] == ' ')) ++at;
    unsigned mask = 0;
    auto [end, error] = std::from_chars(status.data() + at, status.data() + status.size(), mask, 8);
    if (error == std::errc() && end != status.data() + at) return static_cast<mode_t>(mask & 0777);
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
  // Links are followed: the file they lead to is replaced, the links stay.
  finalPath_ = FollowLinks(path_);
  struct stat st;
  replaces_ = ::stat(finalPath_.c_str(), &st) == 0;
  if (replaces_ && S_ISDIR(st.st_mode)) throw OutputError(path_ + ": is a directory");
  if (replaces_ && ::access(finalPath_.c_str(), W_OK) != 0) throw OutputError(path_ + ": " + Reason(errno));
  if (!replaces_ || S_ISREG(st.st_mode)) {
    const std::string directory = DirectoryOf(finalPath_);
    int fd = OpenUnnamedFile(directory);
    unnamed_ = fd >= 0;
    if (!unnamed_) {
      tempPath_ = MakeHiddenFile(directory, [&fd](const std::string& name) {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return fd >= 0;
      });
    }
    if (fd >= 0) {
      ::fchmod(fd, replaces_ ? st.st_mode & 07777 : 0666 & ~CurrentUmask());
      fd_ = fd;
      buffer_.reserve(kBufferSize);
      RemoveLeftovers(directory);
      return;
    }
    if (!replaces_) throw OutputError(path_ + ": " + Reason(errno));
    // An existing writable file in a folder that takes no new file: the whole text goes
    // to a copy in the system's temporary folder first, and only a complete copy is
    // written over the file (Commit), so a failure on the way leaves it as it was.
    targetFd_ = ::open(finalPath_.c_str(), O_WRONLY | O_CLOEXEC);
    if (targetFd_ < 0) throw OutputError(path_ + ": " + Reason(errno));
    const std::string scratch = SystemTemporaryFolder();
    stage_ = "the copy in " + scratch;
    fd_ = OpenScratchFile(scratch);
    if (fd_ < 0) Fail();
    buffer_.reserve(kBufferSize);
    return;
  }
  // Not blocking while opening: a named pipe with no reader would wait for one for
  // ever; it is refused at once instead. Writes block as usual afterwards.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd_ < 0) {
    if (errno == ENXIO && S_ISFIFO(st.st_mode)) throw OutputError(path_ + ": no program reads this pipe");
    throw OutputError(path_ + ": " + Reason(errno));
  }
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  buffer_.reserve(kBufferSize);
}

OutputFile::~OutputFile() {
  if (committed_) return;
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  if (targetFd_ >= 0) ::close(targetFd_);
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void OutputFile::Fail() {
  int error = errno;
  std::string message = path_ + ": " + (stage_.empty() ? std::string() : stage_ + ": ") + Reason(error);
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  if (targetFd_ >= 0) ::close(targetFd_);
  targetFd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  committed_ = true;  // nothing left to clean up
  throw OutputError(message);
}

void OutputFile::Flush() {
  if (buffer_.empty()) return;
  if (fd_ < 0) throw OutputError(path_ + ": write after a failure");
  if (!WriteAllTo(fd_, buffer_.data(), buffer_.size())) Fail();
  buffer_.clear();
}

void OutputFile::Write(std::string_view bytes) {
  if (committed_) throw OutputError(path_ + ": write after close");
  if (buffer_.size() + bytes.size() > kBufferSize) {
    Flush();
    if (bytes.size() >= kBufferSize) {
      if (!WriteAllTo(fd_, bytes.data(), bytes.size())) Fail();
      return;
    }
  }
  buffer_.append(bytes);
}

void OutputFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void OutputFile::RewriteTarget() {
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  if (size < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) Fail();
  stage_.clear();  // the copy is complete: what fails now concerns the file itself
  // Room first where the file system can promise it: a full disk stops here, with the
  // old file as it was (the size it shows is kept until the rewrite).
  if (size > 0 && ::fallocate(targetFd_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    Fail();
  std::string chunk(1 << 20, '\0');
  for (off_t done = 0; done < size;) {
    ssize_t got = ::read(fd_, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      Fail();
    }
    if (!WriteAllTo(targetFd_, chunk.data(), static_cast<size_t>(got))) Fail();
    done += got;
  }
  if (::ftruncate(targetFd_, size) != 0) Fail();
  ::close(fd_);
  fd_ = -1;
  int closed = ::close(targetFd_);
  targetFd_ = -1;
  if (closed != 0) Fail();
}

void OutputFile::Commit() {
  if (committed_) throw OutputError(path_ + ": closed twice");
  Flush();
  if (targetFd_ >= 0) {
    RewriteTarget();
    committed_ = true;
    return;
  }
  if (unnamed_) {
    // Named only now that it is complete. A new file takes its own name at once; one
    // that replaces a file gets a hidden name first and is renamed over the old one.
    const std::string from = DescriptorPath(fd_);
    if (!replaces_ &&
        ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, finalPath_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      int closed = ::close(fd_);
      fd_ = -1;
      if (closed != 0) {
        tempPath_ = finalPath_;  // made just now, and not complete: removed by Fail
        Fail();
      }
      committed_ = true;
      return;
    }
    // The hidden name lasts from here to the rename. Writing back starts before it
    // exists: renaming over a file would otherwise start it and take tens of
    // milliseconds for a large file.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    tempPath_ = MakeHiddenFile(DirectoryOf(finalPath_), [&from](const std::string& name) {
      return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (tempPath_.empty()) Fail();
  }
  if (ownsFd_) {
    if (::close(fd_) != 0) {
      fd_ = -1;
      Fail();
    }
  }
  fd_ = -1;
  if (!tempPath_.empty()) {
    // The old file is held open across the rename, so that the time its blocks take to
    // be freed comes after the new file has its name, not while the hidden one exists.
    int old = ::open(finalPath_.c_str(), O_PATH | O_CLOEXEC);
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
      if (old >= 0) ::close(old);
      Fail();
    }
    tempPath_.clear();
    if (old >= 0) ::close(old);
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
