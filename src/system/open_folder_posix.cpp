/*
 * Holds a folder's descriptor from construction to destruction.
 */
#include "system/open_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/errors.h"
#include "system/file_system.h"

namespace vex {

OpenFolder::OpenFolder(const std::string& path) : descriptor_(OpenFolderForFiles(AT_FDCWD, path)) {
  // Throwing here means the destructor never runs, so close() never gets -1.
  if (descriptor_ < 0) throw OutputError(path + ": " + std::strerror(errno));
}

OpenFolder::~OpenFolder() { ::close(descriptor_); }

}  // namespace vex
