#include "reports/report_writer.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "system/cp437.h"
#include "system/parallel_parts.h"

namespace vex {

namespace {

// The UTF-8 of each byte that changes, empty for one that passes unchanged.
using Utf8Table = std::array<std::string, 256>;

// Text: the bytes 80h to FFh change; control bytes keep their meaning, since a
// report's text is text, not screen glyphs.
const Utf8Table& TextInUtf8() {
  static const Utf8Table table = [] {
    Utf8Table t;
    for (int b = 0x80; b < 256; ++b) t[static_cast<size_t>(b)] = Cp437ToUtf8(std::string(1, static_cast<char>(b)));
    return t;
  }();
  return table;
}

// For a terminal: control bytes as their screen glyphs too, all but the line end.
const Utf8Table& ScreenGlyphsInUtf8() {
  static const Utf8Table table = [] {
    Utf8Table t = TextInUtf8();
    for (int b = 0; b < 0x20; ++b) {
      if (b != '\n') AppendCp437Glyph(t[static_cast<size_t>(b)], static_cast<uint8_t>(b));
    }
    AppendCp437Glyph(t[0x7F], 0x7F);
    return t;
  }();
  return table;
}

}  // namespace

// The chunks on their way to the file, and the thread that writes them in order. A
// failed write is kept and raised at the generator's next hand-over or at the close.
struct BackgroundWrites {
  static constexpr int kChunks = 3;  // one being filled, two on their way
  // The writing thread then never allocates: its only failures are the file's.
  BackgroundWrites() { spare.reserve(kChunks); }
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::pair<std::unique_ptr<char[]>, size_t>> queued;
  std::vector<std::unique_ptr<char[]>> spare;
  int chunks = 1;
  bool closing = false;
  std::exception_ptr failure;
  SideTask writer;  // last, so it is joined before the rest goes
};

namespace {

void WriteOut(OutputFile& file, const ReportFormat& format, std::string_view bytes) {
  if (!format.utf8) {
    file.Write(bytes);
    return;
  }
  const Utf8Table& table = format.controlGlyphs ? ScreenGlyphsInUtf8() : TextInUtf8();
  std::string converted;
  converted.reserve(bytes.size() + bytes.size() / 2);
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const std::string& to = table[static_cast<unsigned char>(bytes[i])];
    if (to.empty()) continue;
    converted.append(bytes.substr(start, i - start)).append(to);
    start = i + 1;
  }
  converted.append(bytes.substr(start));
  file.Write(converted);
}

void WriteQueued(BackgroundWrites& writes, OutputFile& file, ReportFormat format) {
  std::unique_lock lock(writes.mutex);
  for (;;) {
    writes.changed.wait(lock, [&] { return !writes.queued.empty() || writes.closing; });
    if (writes.queued.empty()) return;
    auto [chunk, size] = std::move(writes.queued.front());
    writes.queued.pop_front();
    if (!writes.failure) {
      lock.unlock();
      std::exception_ptr failure;
      try {
        WriteOut(file, format, std::string_view(chunk.get(), size));
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) writes.failure = failure;
    }
    writes.spare.push_back(std::move(chunk));
    writes.changed.notify_all();
  }
}

// Queues the full buffer and takes an empty one. Returns false when no thread is to
// be had for the writing: the caller then writes itself.
bool HandOver(ReportWriter& writer) {
  if (!writer.background) {
    auto writes = std::make_unique<BackgroundWrites>();
    if (!writes->writer.Start([&queue = *writes, &file = writer.file, format = writer.format] {
          WriteQueued(queue, file, format);
        })) {
      return false;
    }
    writer.background = std::move(writes);
  }
  BackgroundWrites& writes = *writer.background;
  std::unique_lock lock(writes.mutex);
  if (writes.failure) std::rethrow_exception(writes.failure);
  writes.queued.emplace_back(std::move(writer.buffer), writer.used);
  writer.used = 0;
  writes.changed.notify_all();
  if (writes.spare.empty() && writes.chunks < BackgroundWrites::kChunks) {
    ++writes.chunks;
    lock.unlock();
    writer.buffer.reset(new char[kReportChunk + kReportSlack]);
    return true;
  }
  writes.changed.wait(lock, [&] { return !writes.spare.empty() || writes.failure; });
  if (writes.failure) {
    lock.unlock();
    writer.buffer.reset(new char[kReportChunk + kReportSlack]);  // the writer stays usable
    std::rethrow_exception(writes.failure);
  }
  writer.buffer = std::move(writes.spare.back());
  writes.spare.pop_back();
  return true;
}

// Waits until every queued chunk is written; with `drop`, queued chunks are dropped.
void StopBackground(ReportWriter& writer, bool drop) {
  if (!writer.background) return;
  BackgroundWrites& writes = *writer.background;
  {
    std::lock_guard lock(writes.mutex);
    if (drop) writes.queued.clear();
    writes.closing = true;
    writes.changed.notify_all();
  }
  writes.writer.Wait();
}

}  // namespace

ReportWriter::ReportWriter(const std::string& path, ReportFormat reportFormat)
    : file(path), format(reportFormat), buffer(new char[kReportChunk + kReportSlack]) {}

ReportWriter::~ReportWriter() { StopBackground(*this, true); }

void FlushReport(ReportWriter& writer) {
  if (writer.used == 0) return;
  // A full chunk goes to the thread; what is left at the close of a small report is
  // written here.
  if ((writer.background || writer.used >= kReportChunk) && HandOver(writer)) return;
  size_t used = writer.used;
  writer.used = 0;
  WriteOut(writer.file, writer.format, std::string_view(writer.buffer.get(), used));
}

void EmitLarge(ReportWriter& writer, std::string_view bytes) {
  // In chunks, so that every byte goes the same way.
  while (!bytes.empty()) {
    if (writer.used >= kReportChunk) FlushReport(writer);
    size_t piece = std::min(bytes.size(), kReportChunk - writer.used);
    std::memcpy(writer.buffer.get() + writer.used, bytes.data(), piece);
    writer.used += piece;
    bytes.remove_prefix(piece);
  }
}

void CloseReport(ReportWriter& writer) {
  FlushReport(writer);
  StopBackground(writer, false);
  if (writer.background && writer.background->failure) std::rethrow_exception(writer.background->failure);
  writer.file.Commit();
}

}  // namespace vex
