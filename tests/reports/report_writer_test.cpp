#include "reports/report_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/thread_supply.h"

namespace vex {
namespace {

using testing::TempDir;
using testing::ThreadSupply;

std::string Written(const std::function<void(ReportWriter&)>& body, ReportFormat format = {}) {
  TempDir dir;
  ReportWriter writer(dir / "out.txt", format);
  body(writer);
  CloseReport(writer);
  return dir.Read("out.txt");
}

TEST(ReportWriter, TabPadsToTheColumnOrEndsTheLineFirst) {
  struct Case {
    std::string before;
    int32_t column;
    std::string expected;
  } cases[] = {
      {"", 1, "x\r\n"},                      // already in column 1
      {"", 5, "    x\r\n"},
      {"abcd", 5, "abcdx\r\n"},              // the next character already falls in column 5
      {"abc", 5, "abc x\r\n"},
      {"abcde", 5, "abcde\r\n    x\r\n"},   // one character too many: a new line, indented
      {"Work Rate: Excellent", 21, "Work Rate: Excellentx\r\n"},
      {"Work Rate: Excellent!", 21, "Work Rate: Excellent!\r\n                    x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + " / " + std::to_string(c.column));
    EXPECT_EQ(Written([&](ReportWriter& w) {
                Write(w, c.before);
                Tab(w, c.column);
                Write(w, "x");
                EndLine(w);
              }),
              c.expected);
  }
}

TEST(ReportWriter, CountsColumnsAndEndsLinesWithCrLf) {
  std::string text = Written([](ReportWriter& w) {
    EXPECT_EQ(w.column, 0);
    Write(w, "ab");
    Write(w, "cde");
    EXPECT_EQ(w.column, 5);
    EndLine(w);
    EXPECT_EQ(w.column, 0);
    EndLine(w);  // an empty line
    Write(w, "tail");
    EndLine(w);
  });
  EXPECT_EQ(text, "abcde\r\n\r\ntail\r\n");
}

TEST(ReportWriter, ConvertsToUtf8AndLfWhenAskedCountingCharactersNotBytes) {
  auto body = [](ReportWriter& w) {
    Write(w, "Se\xA4or \x8E\xC9");  // "Señor Ä╔" in code page 437
    Tab(w, 11);
    Write(w, "|\t\x7F");
    EndLine(w);
  };
  EXPECT_EQ(Written(body), "Se\xA4or \x8E\xC9  |\t\x7F\r\n");
  EXPECT_EQ(Written(body, {.utf8 = true, .lfLineEnds = false}), "Se\xC3\xB1or \xC3\x84\xE2\x95\x94  |\t\x7F\r\n");
  EXPECT_EQ(Written(body, {.utf8 = false, .lfLineEnds = true}), "Se\xA4or \x8E\xC9  |\t\x7F\n");
}

// For a terminal every control byte of the data shows as its glyph (ESC as the left
// arrow, so a name can never send the terminal a command); only the line end stays.
TEST(ReportWriter, TerminalFormShowsControlBytesAsGlyphs) {
  std::string text = Written(
      [](ReportWriter& w) {
        Write(w, std::string("A\x1b[2J\t\r\0\x1a\x7f\x82", 11));
        EndLine(w);
      },
      kTerminalReportFormat);
  EXPECT_EQ(text, "A\xE2\x86\x90[2J\xE2\x97\x8B\xE2\x99\xAA \xE2\x86\x92\xE2\x8C\x82\xC3\xA9\n");
}

TEST(ReportWriter, LargeReportsArriveWhole) {
  std::string line(100, 'x');
  std::string text = Written([&](ReportWriter& w) {
    for (int i = 0; i < 5000; ++i) {
      Write(w, line);
      EndLine(w);
    }
  });
  ASSERT_EQ(text.size(), 5000u * 102u);
  EXPECT_EQ(text.substr(0, 102), line + "\r\n");
}

TEST(ReportWriter, ReportsLargerThanItsBuffersArriveWholeInEveryForm) {
  // Lines of every length, with code page 437 letters, over many chunks; pieces
  // larger than a chunk too. The chunks go to the file through the writing thread or,
  // with no thread to be had (0), from the caller.
  std::string line;
  for (int i = 0; i < 300; ++i) line += i % 7 == 0 ? '\x8e' : static_cast<char>('a' + i % 26);
  const std::string huge(2 * kReportChunk + 123, '\xa4');
  const ReportFormat utf8{.utf8 = true, .lfLineEnds = true};
  struct Case {
    int supply;
    ReportFormat format;
  };
  for (const Case& run : {Case{-1, {}}, Case{-1, utf8}, Case{0, utf8}}) {
    const ReportFormat format = run.format;
    SCOPED_TRACE("threads to be had: " + std::to_string(run.supply) + (format.utf8 ? ", UTF-8" : ""));
    ThreadSupply limit(run.supply);
    std::string expected;
    const std::string end = format.lfLineEnds ? "\n" : "\r\n";
    auto shown = [&](std::string_view text) {
      std::string out;
      out.reserve(2 * text.size());
      for (char c : text) {
        if (format.utf8 && c == '\x8e') {
          out += "\xC3\x84";
        } else if (format.utf8 && c == '\xa4') {
          out += "\xC3\xB1";
        } else {
          out += c;
        }
      }
      return out;
    };
    std::vector<std::string> shownLines;
    for (size_t length = 0; length < line.size(); ++length) shownLines.push_back(shown(line.substr(0, length)) + end);
    std::string text = Written(
        [&](ReportWriter& w) {
          for (size_t i = 0; expected.size() < 4 * kReportChunk; ++i) {
            Write(w, std::string_view(line).substr(0, i % line.size()));
            EndLine(w);
            expected += shownLines[i % line.size()];
            if (i == 4000) {
              Write(w, huge);
              EndLine(w);
              expected += shown(huge) + end;
            }
          }
        },
        format);
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
  }
}

TEST(ReportWriter, AFailedWriteIsAnErrorNamingTheFile) {
  // Failing at the close, on the way, and while earlier chunks are still being written
  // (by the writing thread, or with none to be had by the caller).
  const int manyChunks = static_cast<int>(8 * kReportChunk / 202);
  for (auto [lines, supply] : {std::pair{1, -1}, std::pair{1000, -1}, std::pair{manyChunks, -1}, std::pair{manyChunks, 0}}) {
    SCOPED_TRACE("threads to be had: " + std::to_string(supply) + ", lines " + std::to_string(lines));
    ThreadSupply limit(supply);
    try {
      ReportWriter writer("/dev/full");
      for (int i = 0; i < lines; ++i) {
        Write(writer, std::string(200, 'x'));
        EndLine(writer);
      }
      CloseReport(writer);
      FAIL() << "no error";
    } catch (const OutputError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("/dev/full: ", 0), 0u) << error.what();
    }
  }
}

TEST(ReportWriter, AnUncreatableFileIsAnErrorNamingIt) {
  TempDir dir;
  std::string path = dir / "missing/out.txt";
  try {
    ReportWriter writer(path);
    FAIL() << "no error";
  } catch (const OutputError& error) {
    EXPECT_EQ(std::string(error.what()).rfind(path + ": ", 0), 0u) << error.what();
  }
}

TEST(ReportWriter, AReportNotClosedLeavesNoFileAndAnOldOneUntouched) {
  TempDir dir;
  {
    ReportWriter writer(dir / "new.txt");
    Write(writer, std::string(3 * kReportChunk, 'x'));  // beyond the buffers: bytes reached the disk
    EndLine(writer);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "new.txt"));
  dir.Write("old.txt", "old report\r\n");
  {
    ReportWriter writer(dir / "old.txt");
    Write(writer, std::string(100000, 'y'));
  }
  EXPECT_EQ(dir.Read("old.txt"), "old report\r\n");
  // Nothing else is left behind in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace vex
