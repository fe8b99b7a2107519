#include "viewers/help_viewer.h"

#include <string>

#include "system/errors.h"
#include "system/file_system.h"
#include "system/mapped_file.h"
#include "system/shown_text.h"
#include "system/text_reader.h"
#include "toolkit/button_box.h"
#include "toolkit/kit.h"
#include "toolkit/windows.h"

namespace vex {

namespace {

constexpr const char* kHelpTitle = "VEX SmartGuide";

// The help file in the current directory, else in its parent; the name is
// matched without regard to letter case. Empty when neither has it.
std::string FindHelpFile(const std::string& name) {
  if (name.empty()) return {};
  for (const char* base : {".", ".."}) {
    std::string path = FindPathIgnoringCase(base, name);
    if (!path.empty() && FileExists(path)) return path;
  }
  return {};
}

// The topic from the byte offset up to its "**" line or the end of the file,
// its lines joined by '|'.
std::string ReadTopic(std::string_view bytes, long long offset) {
  TextReader reader{bytes, 0};
  SeekText(reader, static_cast<size_t>(offset));
  std::string topic;
  bool first = true;
  while (!AtTextEnd(reader)) {
    std::string_view line = ReadLine(reader);
    if (line == "**") break;
    if (!first) topic += '|';
    topic += line;
    first = false;
  }
  return topic;
}

}  // namespace

void ShowHelp(Ui& ui, long long topicOffset) {
  if (topicOffset < 0) return;  // -1: the element has no help
  std::string path = FindHelpFile(ui.toolkit.helpFile);
  if (path.empty()) return;
  std::string topic;
  try {
    MappedFile file = MappedFile::Open(path, ui.toolkit.helpFile);
    topic = ReadTopic(file.bytes(), topicOffset);
    file.CheckUnchanged();
  } catch (const DataError& error) {
    ShowInfo(ui, ShownMessage(error.what()));
    return;
  }

  MouseHide(ui);
  CopyScreen(ui, kVisibleScreen, kHelpViewerSlot);
  // A short topic gets an empty line above and below it.
  if (topic.size() < 80) topic = "|" + topic + "|";
  DrawFittedWindow(ui, 1, 15, 6, topic + " ", 15, 1, kHelpTitle);
  if (MouseAvailable(ui)) MouseShow(ui);
  MouseWaitRelease(ui);
  while (true) {
    if (!PollKey(ui).empty()) break;  // any key closes the window and is used up
    bool left = MouseLeftDown(ui);
    bool right = MouseRightDown(ui);
    if (left || right) break;
  }
  MouseWaitRelease(ui);
  MouseHide(ui);
  CopyScreen(ui, kHelpViewerSlot, kVisibleScreen);
  if (MouseAvailable(ui)) MouseShow(ui);
}

}  // namespace vex
