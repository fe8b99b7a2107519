/*
 * Ties a folder's descriptor to an object's lifetime: the constructor opens it or throws, the
 * destructor closes it.
 */
#include "system/open_folder.h"

#include <cerrno>
#include <cstring>

#include "system/errors.h"
#include "system/file_system.h"

namespace vex {

OpenFolder::OpenFolder(const std::string& path) : descriptor_(OpenFolderForFiles(path)) {
  if (descriptor_ < 0) throw OutputError(path + ": " + std::strerror(errno));
}

OpenFolder::~OpenFolder() { CloseFile(descriptor_); }

}  // namespace vex
