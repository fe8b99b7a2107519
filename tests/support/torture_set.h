#pragma once
// The torture set (tests/torture) as the tests read it: each case is the sound
// database of base with the files of CASE/data put over it and the files named in
// CASE/removed taken away (tests/torture/torture_set.py does the same for the
// end-to-end suites).
#include <string>
#include <vector>

namespace vex::testing {

// The names of the cases, base among them, in order.
std::vector<std::string> TortureCases();

// Writes the whole database of the case to game/data; throws std::runtime_error when
// it cannot.
void CopyTortureCase(const std::string& name, const std::string& game);

}  // namespace vex::testing
