/*
 * Builds the one error readers throw for a file cut short.
 */
#include "system/mapping_guard.h"

#include "system/errors.h"

namespace vex {

void ThrowChangedWhileRead(const std::string& shownAs) {
  throw DataError(shownAs + ": the file changed while it was read");
}

}  // namespace vex
