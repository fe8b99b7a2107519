/*
 * Folds both names byte by byte during the comparison, so neither is copied.
 */
#include "system/name_order.h"

#include <algorithm>

namespace vex {

int CompareNamesFolded(std::string_view a, std::string_view b) {
  const size_t length = std::min(a.size(), b.size());
  for (size_t i = 0; i < length; ++i) {
    unsigned char p = FoldNameByte(static_cast<unsigned char>(a[i]));
    unsigned char q = FoldNameByte(static_cast<unsigned char>(b[i]));
    if (p != q) return p < q ? -1 : 1;
  }
  // "ab" and "ABC" agree over two bytes, so length decides: -1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace vex
