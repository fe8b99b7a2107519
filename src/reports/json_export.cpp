#include "reports/json_export.h"

#include "platform/errors.h"

namespace vex {

void WriteJsonExport(const Database&, std::string_view, const std::string&) {
  throw OutputError("--format json: not available in this build");
}

}  // namespace vex
