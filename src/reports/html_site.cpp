#include "reports/html_site.h"

#include "platform/errors.h"

namespace vex {

void WriteHtmlSite(const Database&, const std::string&) {
  throw OutputError("--format html: not available in this build");
}

}  // namespace vex
