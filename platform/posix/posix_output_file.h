#pragma once

#include <memory>
#include <string>

#include "core/output_file.h"

namespace glim {

// The POSIX output file: an unnamed temporary file (O_TMPFILE) in the target's
// folder where the file system offers one, so that a process killed even by
// SIGKILL leaves nothing behind; elsewhere a hidden file (".glimXXXXXXXX.tmp")
// created with O_EXCL, removed on failure and on SIGTERM, SIGINT and SIGHUP.
// Commit links the unnamed file at the target when nothing is there, else
// under a hidden name that it renames over the target. Throws FileError.
std::unique_ptr<OutputFile> CreatePosixOutputFile(const std::string& path);

}  // namespace glim
