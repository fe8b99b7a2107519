#pragma once
// The text browser with search.
#include <string>
#include <string_view>

#include "toolkit/ui.h"

namespace vex {

// Shows the file between the header row `topRow` and the footer row `bottomRow`
// until "q" or one of the exit keys; returns the key string that ended browsing.
std::string BrowseTextFile(Ui& ui, const std::string& fileName, int topRow, int bottomRow,
                           std::string_view exitKeys);

}  // namespace vex
