#include "reports/database_check.h"

#include "platform/errors.h"

namespace vex {

int RunDatabaseCheck(const std::string&, const std::string&, FindingsFormat) {
  throw OutputError("check: not available in this build");
}

}  // namespace vex
