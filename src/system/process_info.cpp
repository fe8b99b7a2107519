#include "system/process_info.h"

#include <cstdint>
#include <cstdio>

namespace vex {

const std::string& HostMark() {
  // The system's words as 8 hex digits (FNV-1a), "0" when there are none.
  static const std::string mark = [] {
    const std::string text = HostIdentity();
    if (text.empty()) return std::string("0");
    uint32_t hash = 2166136261u;
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return std::string(hex);
  }();
  return mark;
}

}  // namespace vex
