#pragma once
// The hidden names of what a writer makes beside its target before it is put in place
// (a temporary file, a folder being filled), and the removal of what writers that are
// gone left under such names.
#include <cerrno>
#include <string>
#include <string_view>

namespace vex {

// Whether `name` is a hidden name of this form: ".vex-tmp-PID-START-HOST-N", the writer's
// process id and start time (clock ticks after boot, so that a reused process id is told
// apart), a mark of the machine's boot and process-id namespace, and a counter.
bool IsHiddenName(std::string_view name);

// Makes an entry of a new hidden name through make(name), which creates it (in the
// folder the caller holds) and fails with EEXIST when the name is taken. Returns the
// name, or an empty string (errno set).
template <typename Make>
std::string MakeHiddenName(Make make);

// Removes what writers that are gone left under hidden names in the folder `path` (a
// path relative to the folder descriptor `base`, or "."): files, and folders with the
// files in them (a folder holding a folder is left as it is). The first call for a
// folder in each process looks through it; later ones return at once (a site's pages or
// a session's saves go to one folder again and again, and reading a folder of 100,000
// files takes tens of milliseconds).
void RemoveLeftoversOnce(int base, const std::string& path);

// Removes the folder `name` in `parent` and the files in it, without following a link:
// false (errno set) when something is left, such as a folder inside.
bool RemoveFolderOfFiles(int parent, const std::string& name);

// The next hidden name of this process ("PREFIX-N" with a counter of its own).
std::string NextHiddenName();

template <typename Make>
std::string MakeHiddenName(Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = NextHiddenName();
    if (make(name)) return name;
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

}  // namespace vex
