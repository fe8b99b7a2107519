#pragma once
// The Open File / Save File dialog.
#include <functional>
#include <string>

#include "toolkit/ui.h"

namespace vex {

// Why the caller will not take an existing file as the one to save ("... is a file of
// the database being read"), or an empty text when it will.
using SaveRefusal = std::function<std::string(const std::string& path)>;

// mode 0 open; otherwise save (bit 1: no existing file may be overwritten). A path
// refused is said in a message box and the selector stays open.
// Returns the accepted path, or "" when the user gave up.
std::string SelectFile(Ui& ui, const std::string& directory, int mode, const SaveRefusal& refusal = {});

}  // namespace vex
