#include "database/sample_database.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "database/category_table.h"
#include "database/database.h"
#include "database/move_list.h"
#include "system/errors.h"
#include "system/file_system.h"
#include "system/open_folder.h"
#include "system/output_file.h"

namespace vex {

namespace {

// A small generator of our own (splitmix64): the standard distributions differ
// between libraries, and the same seed must give the same bytes everywhere.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : Next() % n; }
  bool Chance(int percent) { return Below(100) < static_cast<uint64_t>(percent); }
  template <typename T, size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[Below(N)];
  }
};

Random RandomFor(uint64_t seed, uint64_t stream) {
  Random r{seed * 0x100000001B3ull + stream * 0x9E3779B97F4A7C15ull};
  r.Next();
  return r;
}

// A record number of a list of `count` records that fits a field `width` wide.
uint32_t Ref(Random& random, int64_t count, uint32_t width = 0xFFFFFFFFu) {
  if (count <= 0) return 0;
  uint64_t limit = std::min<uint64_t>(static_cast<uint64_t>(count), width);
  return static_cast<uint32_t>(1 + random.Below(limit));
}

constexpr std::array<std::string_view, 30> kSyllables = {
    "ka", "ro", "ven", "dar", "mo", "lex", "tri", "zan", "bo", "gar", "ul", "is", "tor", "mi", "sha",
    "quen", "vel", "or", "bran", "ty", "nok", "ez", "ja", "ril", "fen", "dru", "osk", "pa", "lum", "yar"};
// Code page 437 letters: é, Ä, Ö, Ü, É, ñ, ü, ä, ö.
constexpr std::array<std::string_view, 9> kAccented = {"\x82", "\x8E", "\x99", "\x9A", "\x90", "\xA4", "\x81", "\x84", "\x94"};
constexpr std::array<std::string_view, 18> kAdjectives = {
    "Flying", "Reverse", "Spinning", "Diving", "Running", "Double", "Inverted", "Top Rope", "Corkscrew",
    "Sitout", "Jumping", "Rolling", "Swinging", "Bridging", "Falling", "Standing", "Twisting", "Lifting"};
constexpr std::array<std::string_view, 30> kMoveNouns = {
    "Elbow", "Suplex", "Slam", "Kick", "Piledriver", "Elbow Drop", "Leg Drop", "Lariat", "Bulldog", "Headbutt",
    "Splash", "Powerbomb", "Neckbreaker", "Facebuster", "Backbreaker", "Clothesline", "Armbar", "Leg Lock",
    "Crossface", "Sleeper", "Chokeslam", "Knee Lift", "Dropkick", "Hip Toss", "Body Press", "Stomp", "Driver",
    "Cutter", "Senton", "Moonsault"};
constexpr std::array<std::string_view, 10> kDiveNouns = {"Plancha", "Tope", "Moonsault", "Senton", "Crossbody",
                                                         "Splash", "Elbow", "Headbutt", "Dive", "Arrow"};
constexpr std::array<std::string_view, 12> kObjects = {"Chair", "Steel Chair", "Kendo Stick", "Cane",
                                                       "Trash Can", "Ladder", "Table", "Bell", "Crutch",
                                                       "Frying Pan", "Briefcase", "Flag Pole"};
constexpr std::array<std::string_view, 6> kTownEnds = {"ton", "ville", " City", " Falls", " Springs", "burg"};
constexpr std::array<std::string_view, 6> kTitles = {"Lady ", "Doc ", "Mister ", "Big ", "Sister ", "Count "};
constexpr std::array<std::string_view, 8> kTeamWords = {"Express", "Connection", "Brothers", "Syndicate",
                                                        "Crew", "Alliance", "Machine", "Dynasty"};
constexpr std::array<std::string_view, 8> kStableWords = {"Syndicate", "Order", "Legion", "Clan",
                                                          "Society", "Empire", "Union", "Circle"};
// The names of the plain database, as a roster of a real game reads; a few in cp437
// (Jos\x82 is José).
constexpr size_t kFemaleFirstNames = 12;  // the last ones of the list
constexpr std::array<std::string_view, 48> kFirstNames = {
    "Rex", "Duke", "Buck", "Johnny", "Tommy", "Rick", "Jake", "Billy", "Max", "Ace", "Chad", "Hank",
    "Lars", "Dirk", "Sonny", "Ray", "Marco", "Tony", "Kenji", "Hiro", "Diego", "Pablo", "Jos\x82", "Bj\x94rn",
    "Ren\x82", "Frankie", "Gus", "Otis", "Clay", "Nick", "Dean", "Troy", "Vic", "Mack", "Cole", "Jesse",
    "Crystal", "Roxy", "Jade", "Tina", "Lola", "Misty", "Sandy", "Gina", "Nina", "Daisy", "Ruby", "Candy"};
constexpr std::array<std::string_view, 40> kSurnames = {
    "Steele", "Thunder", "Cannon", "Blaze", "Stone", "Maddox", "Rourke", "Vance", "Dalton", "Harper",
    "Knox", "Slater", "Crane", "Wilder", "Mercer", "Castillo", "Romero", "Tanaka", "Sato", "Petrov",
    "Lindqvist", "Garrison", "Hollister", "Boone", "Cutler", "Fontaine", "Reyes", "Navarro", "Okafor", "McBride",
    "O'Malley", "Quinn", "Drake", "Ryder", "Sterling", "Falcone", "Moretti", "Dupr\x82", "M\x81ller", "Ba\xA4os"};
constexpr std::array<std::string_view, 12> kRingAdjectives = {"Iron", "Masked", "Golden", "Crimson", "Silent", "Mad",
                                                              "Wild", "Big", "Mighty", "Savage", "Black", "Flying"};
constexpr std::array<std::string_view, 12> kRingNouns = {"Viking", "Samurai", "Bull", "Titan", "Phantom", "Cyclone",
                                                         "Outlaw", "Hangman", "Cobra", "Rhino", "Warlock", "Bandit"};

std::string Capitalised(std::string word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
  return word;
}

std::string Word(Random& random, int syllables) {
  std::string word;
  for (int i = 0; i < syllables; ++i) word += random.Pick(kSyllables);
  return Capitalised(word);
}

std::string PersonName(Random& random) {
  std::string first = Word(random, 2 + static_cast<int>(random.Below(2)));
  if (random.Chance(15)) return first;
  return first + " " + Word(random, 2 + static_cast<int>(random.Below(2)));
}

// A name from the roster lists: mostly first name and surname, now and then a ring
// name ("The Iron Viking"); past what the lists hold, an invented surname.
std::string RosterName(Random& random, int attempt) {
  std::string first(random.Pick(kFirstNames));
  if (attempt >= 4) return first + " " + Word(random, 2 + static_cast<int>(random.Below(2)));
  if (random.Chance(12)) return "The " + std::string(random.Pick(kRingAdjectives)) + " " + std::string(random.Pick(kRingNouns));
  return first + " " + std::string(random.Pick(kSurnames));
}

// Whether a plain name is a woman's: the sex field of the plain database follows it.
bool FemaleName(std::string_view name) {
  if (name.starts_with("Lady ") || name.starts_with("Sister ")) return true;
  std::string_view first = name.substr(0, name.find(' '));
  for (size_t k = kFirstNames.size() - kFemaleFirstNames; k < kFirstNames.size(); ++k) {
    if (first == kFirstNames[k]) return true;
  }
  return false;
}

// Names drawn until one is new to the category; a very large database may repeat
// one after a few tries, as a real one may.
class UniqueNames {
 public:
  std::string Next(Random& random, std::string (*make)(Random&, int)) {
    std::string name;
    for (int attempt = 0; attempt < 12; ++attempt) {
      name = make(random, attempt);
      if (used_.insert(name).second) break;
    }
    return name;
  }

 private:
  std::unordered_set<std::string> used_;
};

// A name beginning with a cp437 letter, such as "Ärik Vosh".
std::string AccentedName(Random& random) {
  std::string rest = Word(random, 2);
  rest[0] = static_cast<char>(rest[0] + 32);
  return std::string(random.Pick(kAccented)) + rest + " " + Word(random, 2);
}

// Letter case changed and nothing else: equal under the name order.
std::string OtherCase(std::string name, bool upper) {
  for (char& c : name) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return name;
}

std::string TechniqueName(Random& random, std::string_view noun) {
  if (random.Chance(20)) return Word(random, 2) + " " + std::string(noun);
  if (random.Chance(15)) return std::string(noun);
  return std::string(random.Pick(kAdjectives)) + " " + std::string(noun);
}

// A name with the variety the lists must handle, chosen by the record's index so
// that even a small database holds every kind: duplicates, case-only variants,
// cp437 letters, empty names.
std::string VariedName(Random& random, size_t index, const std::vector<std::string>& earlier,
                       std::string (*plain)(Random&)) {
  switch (index % 12) {
    case 8:
      return AccentedName(random);
    case 9:
      if (!earlier.empty()) return earlier[random.Below(earlier.size())];
      break;
    case 10:
      if (!earlier.empty()) return OtherCase(earlier[random.Below(earlier.size())], index % 24 == 10);
      break;
    case 11:
      if (index % 48 == 11) return std::string();
      break;
    default:
      break;
  }
  return plain(random);
}

// Move and dive names carry the leading articles that the lists strip (or keep).
std::string WithArticle(Random& random, size_t index, std::string name) {
  switch (index % 16) {
    case 0: return "the " + name;
    case 1: return "The " + name;
    case 2: return "a " + name;
    case 3: return "an " + name;
    case 4: return "the  " + name;  // two blanks: one stays after the article goes
    case 5: return (random.Chance(50) ? "Theater " : "Another ") + name;
    case 6: return index % 64 == 6 ? std::string("a") : name;
    default: return name;
  }
}

// "SIZE HASH" of the bytes of a file (64-bit FNV-1a), which the mark keeps.
class FileSumOf {
 public:
  void Add(std::string_view bytes) {
    for (const char c : bytes) hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    size_ += bytes.size();
  }
  std::string Text() const {
    char text[48];
    std::snprintf(text, sizeof text, "%llu %016llx", static_cast<unsigned long long>(size_),
                  static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  uint64_t hash_ = 14695981039346656037ULL;
  uint64_t size_ = 0;
};

// A file of the database: its name in the open data folder, its path for messages, and
// what is done with the sum of its bytes just before it is put in place.
struct SampleFile {
  int folder;
  std::string name;
  std::string path;
  std::function<void(const std::string& sum)> beforeCommit;
};

// Buffered lines of one file, CR LF. The names are the program's own, so a link of
// that name is replaced, never written through.
class RecordWriter {
 public:
  explicit RecordWriter(const SampleFile& file) : file_(file), out_(file.folder, file.name, file.path) {
    buffer_.reserve(kChunk + 4096);
  }
  void Text(std::string_view text) {
    buffer_.append(text);
    buffer_ += "\r\n";
    if (buffer_.size() >= kChunk) Flush();
  }
  void Number(uint64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Text(std::string_view(digits, static_cast<size_t>(end - digits)));
  }
  void Numbers(Random& random, int lines, uint64_t below) {
    for (int i = 0; i < lines; ++i) Number(random.Below(below));
  }
  void Commit() {
    Flush();
    if (file_.beforeCommit) file_.beforeCommit(sum_.Text());
    out_.Commit();
  }

 private:
  static constexpr size_t kChunk = 1 << 20;
  void Flush() {
    out_.Write(buffer_);
    sum_.Add(buffer_);
    buffer_.clear();
  }
  const SampleFile& file_;
  FileSumOf sum_;
  OutputFile out_;
  std::string buffer_;
};

std::string MoveBaseName(Random& random) { return TechniqueName(random, random.Pick(kMoveNouns)); }
std::string DiveBaseName(Random& random) { return TechniqueName(random, random.Pick(kDiveNouns)); }
std::string ManagerBaseName(Random& random) {
  return random.Chance(60) ? std::string(random.Pick(kTitles)) + Word(random, 2) : PersonName(random);
}
std::string PlainMoveName(Random& random, int) { return MoveBaseName(random); }
std::string PlainDiveName(Random& random, int) { return DiveBaseName(random); }
std::string PlainManagerName(Random& random, int attempt) {
  if (attempt < 4 && random.Chance(60)) return std::string(random.Pick(kTitles)) + std::string(random.Pick(kSurnames));
  return RosterName(random, attempt);
}

// The plain database keeps only the articles a real one has ("The Bridging Cutter").
std::string PlainWithArticle(size_t index, const std::string& name) {
  return index % 16 == 0 ? "The " + name : name;
}

std::vector<std::string> WriteMoves(const SampleFile& file, const SampleCounts& counts, uint64_t seed, bool edge) {
  Random random = RandomFor(seed, 2);
  UniqueNames unique;
  RecordWriter out(file);
  const int64_t n = counts.moves;
  out.Number(static_cast<uint64_t>(n));
  std::vector<std::string> names;
  std::vector<std::string> shown;  // as the move list shows them, article removed
  names.reserve(static_cast<size_t>(n));
  shown.reserve(static_cast<size_t>(n));
  for (int64_t r = 1; r <= n; ++r) {
    size_t i = static_cast<size_t>(r - 1);
    std::string name = edge ? VariedName(random, i, names, MoveBaseName) : unique.Next(random, PlainMoveName);
    names.push_back(name);
    std::string stored = !edge ? PlainWithArticle(i, name) : i % 12 == 9 ? name : WithArticle(random, i, name);
    shown.push_back(StripLeadingArticle(stored));
    out.Text(stored);
    // Damage below 1024; anything above makes the move blockable.
    uint32_t damage = static_cast<uint32_t>(1 + random.Below(60));
    uint32_t blockable = random.Chance(50) ? static_cast<uint32_t>(1 + random.Below(5)) << 10 : 0;
    out.Number(damage | blockable);
    // Move type in the high half (1 pinfall, 2 submission, others regular), first counter below.
    uint32_t type = static_cast<uint32_t>(i % 6);
    uint32_t counter = random.Chance(70) ? Ref(random, n, 65535) : 0;
    out.Number(uint64_t{type} << 16 | counter);
    out.Numbers(random, 2, 1000);
    // Second counter in bits 7-16, breaker from bit 18; bits 0-6 and 17 are noise.
    uint32_t second = random.Chance(50) ? Ref(random, n, 1023) : 0;
    uint32_t breaker = random.Chance(30) ? Ref(random, n, 16383) : 0;
    uint32_t noise = static_cast<uint32_t>(random.Below(128)) | (random.Chance(30) ? 1u << 17 : 0);
    out.Number(uint64_t{breaker} << 18 | uint64_t{second} << 7 | noise);
    // Style counters: two 12-bit move numbers a line; some lines hold only bits above them.
    for (int style = 0; style < 9; ++style) {
      uint64_t value = 0;
      if (random.Chance(35)) {
        uint32_t first = random.Chance(75) ? Ref(random, n, 4095) : 0;
        uint32_t other = random.Chance(50) ? Ref(random, n, 4095) : 0;
        value = uint64_t{other} << 12 | first;
        if (value == 0 || random.Chance(10)) value |= uint64_t{1 + random.Below(15)} << 24;
      }
      out.Number(value);
    }
    out.Numbers(random, 12, 100);
  }
  out.Commit();
  return shown;
}

void WriteDives(const SampleFile& file, const SampleCounts& counts, uint64_t seed, bool edge) {
  Random random = RandomFor(seed, 4);
  UniqueNames unique;
  RecordWriter out(file);
  out.Number(static_cast<uint64_t>(counts.dives));
  std::vector<std::string> names;
  for (int64_t r = 1; r <= counts.dives; ++r) {
    size_t i = static_cast<size_t>(r - 1);
    std::string name = edge ? VariedName(random, i, names, DiveBaseName) : unique.Next(random, PlainDiveName);
    names.push_back(name);
    out.Text(!edge ? PlainWithArticle(i, name) : i % 12 == 9 ? name : WithArticle(random, i, name));
    out.Number((1 + random.Below(60)) | (random.Chance(30) ? (1 + random.Below(7)) << 10 : 0));
    // Both counters are move numbers, never dive numbers.
    uint64_t first = random.Chance(70) ? Ref(random, counts.moves, 65535) : 0;
    out.Number(first | (random.Chance(20) ? (1 + random.Below(7)) << 16 : 0));
    out.Numbers(random, 2, 1000);
    uint64_t second = random.Chance(50) ? Ref(random, counts.moves, 1023) : 0;
    out.Number(second << 7 | random.Below(128) | (random.Chance(20) ? uint64_t{1} << 17 : 0));
    out.Numbers(random, 4, 100);
  }
  out.Commit();
}

std::vector<std::string> WriteManagers(const SampleFile& file, const SampleCounts& counts, uint64_t seed,
                                       bool edge) {
  Random random = RandomFor(seed, 3);
  UniqueNames unique;
  RecordWriter out(file);
  out.Number(static_cast<uint64_t>(counts.managers));
  std::vector<std::string> names;
  for (int64_t r = 1; r <= counts.managers; ++r) {
    size_t i = static_cast<size_t>(r - 1);
    std::string name = edge ? VariedName(random, i, names, ManagerBaseName) : unique.Next(random, PlainManagerName);
    names.push_back(name);
    out.Text(name);
    out.Text(i % 3 == 1 ? std::string() : std::string(random.Pick(kObjects)));
    // Bit 0 female, interference in bits 1-4, toughness in bits 5-8, noise above.
    uint64_t value = random.Below(2) | random.Below(16) << 1 | random.Below(16) << 5;
    if (random.Chance(25)) value |= (1 + random.Below(31)) << 9;
    if (!edge) value = (value & ~uint64_t{1}) | (FemaleName(name) ? 1 : 0);
    out.Number(edge && i == 0 ? 0 : edge && i == 1 ? 75 : value);
    out.Numbers(random, 7, 100);
  }
  out.Commit();
  return names;
}

// A move set of `filled` moves; the plain database repeats no move in one set.
std::vector<uint32_t> MoveSet(Random& random, int64_t moves, int filled, bool edge) {
  std::vector<uint32_t> set;
  for (int slot = 0; slot < filled; ++slot) {
    uint32_t move = Ref(random, moves, 1023);
    for (int retry = 0; !edge && retry < 8 && std::find(set.begin(), set.end(), move) != set.end(); ++retry) {
      move = Ref(random, moves, 1023);
    }
    set.push_back(move);
  }
  return set;
}

std::vector<std::string> WriteWrestlers(const SampleFile& file, const SampleCounts& counts, uint64_t seed,
                                        const std::vector<std::string>& moveNames, bool edge) {
  Random random = RandomFor(seed, 1);
  UniqueNames unique;
  RecordWriter out(file);
  out.Number(static_cast<uint64_t>(counts.wrestlers));
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(counts.wrestlers));
  const int64_t moves = counts.moves;
  for (int64_t r = 1; r <= counts.wrestlers; ++r) {
    size_t i = static_cast<size_t>(r - 1);
    std::string name = edge ? VariedName(random, i, names, PersonName) : unique.Next(random, RosterName);
    names.push_back(name);
    out.Text(name);                                   // 1
    out.Number(random.Below(100000));                 // 2
    // 3-52: the move set, a 10-bit move number a slot, noise above it. The plain
    // database gives everyone a move set of 8 to 30 moves.
    if (edge) {
      int filled = i % 10 == 0 ? 0 : static_cast<int>(1 + random.Below(50));
      for (int slot = 0; slot < 50; ++slot) {
        uint64_t value = slot < filled ? Ref(random, moves, 1023) : 0;
        if (random.Chance(20) || (i % 10 == 5 && slot == 49)) value |= (1 + random.Below(7)) << 10;
        out.Number(value);
      }
    } else {
      std::vector<uint32_t> set = MoveSet(random, moves, static_cast<int>(8 + random.Below(23)), edge);
      for (int slot = 0; slot < 50; ++slot) out.Number(slot < static_cast<int>(set.size()) ? set[static_cast<size_t>(slot)] : 0);
    }
    // 53-56: the finisher, its counters and the move it resembles.
    uint32_t similar = i % 6 == 0 || moves == 0 ? 0 : Ref(random, moves, 65535);
    std::string finisher = Word(random, 2) + " " + std::string(random.Pick(kMoveNouns));
    if (similar != 0 && i % 6 == 1) finisher = edge ? OtherCase(moveNames[similar - 1], i % 12 == 1) : moveNames[similar - 1];
    if (similar != 0 && i % 6 == 2) finisher = moveNames[similar - 1];
    out.Text(finisher);
    uint64_t data = i % 5 == 0 ? 0 : Ref(random, moves, 65535);
    if (i % 4 == 1) data |= uint64_t{1} << 16;  // a submission finisher
    if (i % 7 == 3) data |= (1 + random.Below(15)) << 17;
    out.Number(data);
    uint64_t low = i % 4 == 1 || i % 4 == 3 ? Ref(random, moves, 65535) : 0;
    uint64_t high = i % 4 == 2 || i % 4 == 3 ? Ref(random, moves, 65535) : 0;
    out.Number(high << 16 | low);
    out.Number(similar | (random.Chance(20) ? (1 + random.Below(7)) << 16 : 0));
    // 57-59: work rate, push, charisma; now and then a work rate long enough to reach column 21.
    out.Text(edge && i % 29 == 7 ? std::string("9 - a rating of the old school") : std::to_string(1 + random.Below(10)));
    out.Number(1 + random.Below(10));
    out.Number(1 + random.Below(10));
    // 60: the special item: none, a foreign object ("[" and its name) or a special dive.
    switch (i % 4) {
      case 1: out.Text(edge && i % 40 == 13 ? std::string("[") : std::string("[").append(random.Pick(kObjects))); break;
      case 2: out.Text(DiveBaseName(random)); break;
      default: out.Text(""); break;
    }
    // 61-64: managers in mixed slots.
    for (int slot = 0; slot < 4; ++slot) {
      bool used = i % 8 == 0 ? false : i % 8 == 3 ? slot % 2 == 1 : random.Chance(40);
      out.Number(used ? Ref(random, counts.managers) : 0);
    }
    out.Number(1 + random.Below(10));                                   // 65 stamina
    out.Number(i % 3 == 0 ? 0 : Ref(random, moves));                    // 66 setup move
    // 67: a number below 10 is a weight class, 10 and more pounds.
    if (i % 5 < 2) {
      out.Number(1 + random.Below(9));
    } else {
      out.Number(edge && i % 25 == 2 ? 10 : 150 + random.Below(250));
    }
    out.Number(random.Below(100));                                      // 68
    out.Number(i % 4 == 0 ? Ref(random, moves) : 0);                    // 69 secondary finisher
    out.Numbers(random, 8, 100);                                        // 70-77
    if (edge) {
      out.Text(i % 3 == 0 ? std::string() : "The " + Word(random, 2));  // 78 nickname
    } else {
      out.Text(i % 3 == 0 || name.starts_with("The ") ? std::string() : "The " + std::string(random.Pick(kRingNouns)));
    }
    if (edge) {
      out.Number(i % 5 == 3 ? 1 : i % 5 == 4 ? 2 : 0);                 // 79 sex
    } else {
      out.Number(FemaleName(name) ? 1 : 0);
    }
    out.Text(edge && i % 4 == 1 ? std::string() : Word(random, 2) + std::string(random.Pick(kTownEnds)));  // 80
    out.Text(edge && i % 17 == 4 ? std::string()
                         : std::to_string(5 + random.Below(2)) + " ft " + std::to_string(random.Below(12)));  // 81
    out.Numbers(random, 2, 100);                                        // 82-83
    for (int slot = 0; slot < 5; ++slot) out.Number(random.Chance(30) ? Ref(random, counts.dives) : 0);  // 84-88
    out.Number(random.Below(100));                                      // 89
    // 90: styles in bits 1-9; bit 0 and bits above 9 are noise.
    uint64_t styles = random.Below(512) << 1;
    if (i < 9) styles |= uint64_t{1} << (i + 1);
    if (i % 6 == 0) styles |= 1;
    if (i % 6 == 3) styles |= (1 + random.Below(7)) << 10;
    out.Number(edge && i % 10 == 0 ? (i % 20 == 0 ? 0 : 1) : styles);
    out.Numbers(random, 30, 100);                                       // 91-120
  }
  out.Commit();
  return names;
}

// A team finisher code: the first two and the last two characters of the first member.
std::string CodeOf(const std::string& member) {
  if (member.size() < 2) return member + member;
  return member.substr(0, 2) + member.substr(member.size() - 2);
}

void WriteTeams(const SampleFile& file, const SampleCounts& counts, uint64_t seed,
                const std::vector<std::string>& wrestlerNames, bool edge) {
  Random random = RandomFor(seed, 5);
  RecordWriter out(file);
  out.Number(static_cast<uint64_t>(counts.teams));
  auto member = [&]() {
    return wrestlerNames.empty() ? PersonName(random) : wrestlerNames[random.Below(wrestlerNames.size())];
  };
  const int64_t moves = counts.moves;
  for (int64_t t = 1; t <= counts.teams; ++t) {
    size_t i = static_cast<size_t>(t - 1);
    std::string first = edge && i % 50 == 7 ? std::string("Q") : member();
    std::string second = member();
    for (int retry = 0; !edge && retry < 8 && second == first; ++retry) second = member();
    out.Text(first);
    out.Text(second);
    out.Text(i % 3 == 0 ? std::string() : "The " + Word(random, 2) + " " + std::string(random.Pick(kTeamWords)));
    // The double-team form: "!" first "-" second, then "/" and a code or nothing.
    const std::string doubleTeam =
        std::string("!").append(std::to_string(edge && i % 24 == 13 ? 0 : Ref(random, moves))).append("-");
    const std::string two = std::to_string(Ref(random, moves));
    std::string finisher;
    switch (i % 12) {
      case 0: break;                                                              // none
      case 1: finisher = doubleTeam + two + "/" + CodeOf(first); break;          // matching code
      case 2: finisher = doubleTeam + two + "/Zq"; break;                        // another code
      case 3: finisher = doubleTeam + two; break;                                // no code
      case 4: finisher = doubleTeam + two + "/"; break;                          // empty code
      case 5: finisher = doubleTeam + Word(random, 2) + " Stomp/" + CodeOf(first); break;
      case 6: finisher = doubleTeam + "the Big " + std::string(random.Pick(kMoveNouns)); break;
      case 7: finisher = doubleTeam + "3D " + std::string(random.Pick(kMoveNouns)); break;  // a leading number
      case 8:  // beyond the moves
        finisher = edge ? doubleTeam + std::to_string(moves + 5) + " Degree Spin" : doubleTeam + Word(random, 2) + " Spin";
        break;
      case 9: finisher = std::string("&").append(Word(random, 2)).append(" Device/").append(CodeOf(first)); break;
      case 10: finisher = std::string("&").append(Word(random, 2)).append(" ").append(random.Pick(kMoveNouns)); break;
      default:
        finisher = Word(random, 2) + " " + std::string(random.Pick(kMoveNouns));
        if (i % 24 == 11) finisher.append("/").append(CodeOf(first));
        break;
    }
    out.Text(finisher);
    out.Numbers(random, 6, 100);
  }
  out.Commit();
}

void WriteStables(const SampleFile& file, const SampleCounts& counts, uint64_t seed, bool edge) {
  Random random = RandomFor(seed, 6);
  RecordWriter out(file);
  out.Number(static_cast<uint64_t>(counts.stables));
  for (int64_t s = 1; s <= counts.stables; ++s) {
    size_t i = static_cast<size_t>(s - 1);
    out.Text(edge && i % 20 == 5 ? std::string() : Word(random, 2) + " " + std::string(random.Pick(kStableWords)));
    int64_t members = (edge && i % 5 == 0) || counts.wrestlers == 0 ? 0 : static_cast<int64_t>(1 + random.Below(6));
    out.Number(static_cast<uint64_t>(members));
    std::vector<uint32_t> chosen;
    for (int64_t m = 0; m < members; ++m) {
      uint32_t wrestler = Ref(random, counts.wrestlers);
      for (int retry = 0; !edge && retry < 8 && std::find(chosen.begin(), chosen.end(), wrestler) != chosen.end();
           ++retry) {
        wrestler = Ref(random, counts.wrestlers);
      }
      chosen.push_back(wrestler);
      out.Number(wrestler);
    }
    for (int slot = 0; slot < 4; ++slot) {
      bool used = i % 10 == 0 ? false : i % 10 == 1 ? slot == 2 : random.Chance(40);
      out.Number(used ? Ref(random, counts.managers) : 0);
    }
    out.Numbers(random, 17, 100);
  }
  out.Commit();
}

// A name as it already exists in the folder (any letter case), so
// a database copied in capitals is replaced rather than doubled.
std::string ExistingOrNew(const std::string& folder, const std::string& name) {
  std::string found = FindPathIgnoringCase(folder, name);
  return found.empty() ? folder + "/" + name : found;
}

// What tells a database this program wrote from one it did not: beside the files, a
// list of each one's size and content hash as written. A file still holding exactly
// those bytes is a sample's; a game's database, or a sample edited since, is not. The
// counts and the seed are not enough to tell, since the files cannot be made again
// without knowing them.
constexpr const char* kSampleMark = "vexsample.sum";
// In the order they are written (a wrestler's moves are named by the move file), which
// is also the order a database is looked over: of a game's database the first file
// named is data/moves.dat.
constexpr std::array<std::string_view, kCategoryCount + 1> kSampleFiles = {
    InfoOf(Category::Moves).recordFile, InfoOf(Category::Wrestlers).recordFile, InfoOf(Category::Managers).recordFile,
    InfoOf(Category::Dives).recordFile, InfoOf(Category::Teams).recordFile,     InfoOf(Category::Stables).recordFile,
    kCountsFile};
// Every category's record file is among them: a category added to the table stops the
// build here until the sample writes it.
static_assert([] {
  for (const CategoryInfo& info : kCategoryTable) {
    if (std::find(kSampleFiles.begin(), kSampleFiles.end(), info.recordFile) == kSampleFiles.end()) return false;
  }
  return true;
}());

// "SIZE HASH" of the file `name` in the open folder (64-bit FNV-1a of its bytes); empty
// when it is no regular file of that folder (a link, a pipe, a device: never the
// sample's own, and a link to a device would never end) or cannot be read.
std::string FileSum(int folder, const std::string& name) {
  const int fd = OpenRegularEntry(folder, name);
  if (fd < 0) return {};
  std::string chunk(1 << 16, '\0');
  FileSumOf sum;
  for (;;) {
    const int64_t got = ReadFrom(fd, chunk.data(), chunk.size());
    if (got < 0) {
      CloseFile(fd);
      return {};
    }
    if (got == 0) break;
    sum.Add(std::string_view(chunk.data(), static_cast<size_t>(got)));
  }
  CloseFile(fd);
  return sum.Text();
}

// The sums a file may have, by its name: while a file is being put in place, both the
// one it had and the one it is given.
using SampleSums = std::map<std::string, std::vector<std::string>>;

// The mark's lines are "NAME SIZE HASH", one for each sum a file may have; a mark that
// cannot be read holds nothing.
SampleSums ReadSampleMark(int folder) {
  SampleSums sums;
  const int fd = OpenRegularEntry(folder, kSampleMark);
  if (fd < 0) return sums;
  std::string text;
  const bool read = ReadAllFrom(fd, text);
  CloseFile(fd);
  if (!read) return sums;
  size_t at = text.find('\n') + 1;  // after the line that says what the file is
  while (at > 0 && at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    const size_t blank = line.find(' ');
    if (blank != std::string::npos) sums[line.substr(0, blank)].push_back(line.substr(blank + 1));
    at = end == std::string::npos ? 0 : end + 1;
  }
  return sums;
}

void WriteSampleMark(const SampleFile& file, const SampleSums& sums) {
  OutputFile mark(file.folder, file.name, file.path);
  mark.Write("vexsample wrote these files, and replaces them while they hold these bytes.\n");
  for (const auto& [name, each] : sums) {
    for (const std::string& sum : each) mark.Write(name + " " + sum + "\n");
  }
  mark.Commit();
}

// The data folder, open for the files made and read in it by name.
class OpenDataFolder {
 public:
  explicit OpenDataFolder(const std::string& path) : path_(path), folder_(path) {}
  OpenDataFolder(const OpenDataFolder&) = delete;
  OpenDataFolder& operator=(const OpenDataFolder&) = delete;
  ~OpenDataFolder() {
    if (lock_ >= 0) CloseFile(lock_);
  }
  // Waits until no other writer holds the folder, and holds it until this object goes:
  // two runs at once into one folder would leave some files of each. A folder that
  // cannot be opened to be held (no leave to read it) is written without.
  void Hold() { lock_ = HoldFolder(fd()); }
  int fd() const { return folder_.descriptor(); }
  // The file `name` as it exists in the folder in any letter case (a database copied
  // in capitals is replaced rather than doubled), else by that name.
  SampleFile AnyCase(std::string_view name) const {
    const std::string found = FindPathIgnoringCase(path_, std::string(name));
    return Exactly(found.empty() ? std::string(name) : BaseNameOf(found));
  }
  SampleFile Exactly(const std::string& name) const { return {fd(), name, path_ + "/" + name, {}}; }

 private:
  std::string path_;
  OpenFolder folder_;
  int lock_ = -1;
};

// The first database file in the open data folder (names matched in any letter case)
// that does not hold the bytes this program wrote there, as shown below root; empty
// when there is none (no database, or one that is all a sample's).
std::string FileNotWrittenBySample(const std::string& root, const OpenDataFolder& data) {
  const SampleSums sums = ReadSampleMark(data.fd());
  for (std::string_view name : kSampleFiles) {
    const SampleFile file = data.AnyCase(name);
    auto sum = sums.find(file.name);
    const bool exists = KindOfEntry(data.fd(), file.name, false) != FileKind::kMissing;
    if (exists && (sum == sums.end() ||
                   std::find(sum->second.begin(), sum->second.end(), FileSum(data.fd(), file.name)) ==
                       sum->second.end())) {
      return ShownName(root, file.path);
    }
  }
  return {};
}

}  // namespace

SampleCounts SmallSampleCounts() { return {60, 80, 12, 15, 15, 8}; }
SampleCounts LargeSampleCounts() { return {100000, 20000, 5000, 5000, 20000, 5000}; }

void WriteSampleDatabase(const std::string& dir, const SampleCounts& counts, uint64_t seed, bool edgeCases,
                         bool replaceAny) {
  for (const CategoryInfo& category : kCategoryTable) {
    if (const int64_t count = CountOf(counts, category.category); count < 0 || count > kMaxSampleCount) {
      throw OutputError("sample database: every count must lie between 0 and " + std::to_string(kMaxSampleCount));
    }
  }
  if (!dir.empty()) MakeFolder(dir);
  std::string folder = ExistingOrNew(dir.empty() ? "." : dir, "data");
  MakeFolder(folder);
  OpenDataFolder data(folder);
  data.Hold();
  // A game's database, or a sample edited since, is not replaced by mistake; asked
  // while the folder is held, so that a run beside this one cannot change the answer.
  if (!replaceAny) {
    if (const std::string foreign = FileNotWrittenBySample(dir.empty() ? "." : dir, data); !foreign.empty()) {
      throw OutputError(dir + ": holds a database that vexsample did not write (" + foreign + "); --force replaces it");
    }
  }
  // Indexes of an earlier database would be trusted with the new record files.
  for (const CategoryInfo& category : kCategoryTable) {
    if (!HasNameList(category)) continue;
    std::string old = FindPathIgnoringCase(folder, std::string(category.indexFile));
    if (!old.empty() && !RemoveEntry(data.fd(), BaseNameOf(old))) throw OutputError(old + ": " + std::strerror(errno));
  }
  // Each file's new sum joins its old one in the mark before the file is put in place,
  // and alone stays after, so a run cut short at any moment leaves nothing the next one
  // takes for a database of someone else's.
  const SampleFile mark = data.Exactly(kSampleMark);
  SampleSums sums = ReadSampleMark(data.fd());
  auto write = [&](std::string_view name, auto&& fill) {
    SampleFile file = data.AnyCase(name);
    std::string written;
    file.beforeCommit = [&](const std::string& sum) {
      written = sum;
      SampleSums either = sums;
      either[file.name].push_back(sum);
      WriteSampleMark(mark, either);
    };
    try {
      fill(file);
    } catch (const std::bad_alloc&) {
      throw OutputError(file.path + ": not enough memory to write it");
    }
    sums[file.name] = {written};
    WriteSampleMark(mark, sums);
  };
  std::vector<std::string> moveNames;
  std::vector<std::string> wrestlerNames;
  auto fileOf = [](Category category) { return InfoOf(category).recordFile; };
  write(fileOf(Category::Moves), [&](const SampleFile& file) { moveNames = WriteMoves(file, counts, seed, edgeCases); });
  write(fileOf(Category::Wrestlers), [&](const SampleFile& file) {
    wrestlerNames = WriteWrestlers(file, counts, seed, moveNames, edgeCases);
  });
  moveNames = {};
  write(fileOf(Category::Managers), [&](const SampleFile& file) { WriteManagers(file, counts, seed, edgeCases); });
  write(fileOf(Category::Dives), [&](const SampleFile& file) { WriteDives(file, counts, seed, edgeCases); });
  write(fileOf(Category::Teams), [&](const SampleFile& file) {
    WriteTeams(file, counts, seed, wrestlerNames, edgeCases);
  });
  write(fileOf(Category::Stables), [&](const SampleFile& file) { WriteStables(file, counts, seed, edgeCases); });
  write(kCountsFile, [&](const SampleFile& file) {
    RecordWriter inf(file);
    inf.Number(static_cast<uint64_t>(counts.wrestlers));
    inf.Number(static_cast<uint64_t>(counts.moves));
    inf.Number(static_cast<uint64_t>(counts.managers));
    inf.Commit();
  });
}

}  // namespace vex
