#pragma once

#include <string>

namespace vellomar {

// A file that a run replaces in one step: it is written as a temporary file in the same folder (so that the
// rename stays on one file system) and becomes the file only by Commit's rename, so that a run that fails
// or is interrupted leaves an existing file as it was and no partial one. A path that names no regular file
// (a device, a pipe, /dev/stdout) is written into directly, as nothing can be put in its place. A symbolic
// link is followed, so that its target is replaced and the link stays. The temporary file is removed when
// the object goes without a Commit, and by RemovePendingFiles from a signal handler.
class ReplacedFile {
 public:
  ReplacedFile() = default;
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Creates the temporary file (mode as a new file gets it, or the existing file's); 0 or the errno.
  int Open(const std::string& path);
  // The descriptor to write to; -1 before Open.
  int Fd() const { return fd_; }
  // The temporary file ("" where the path is written into directly) and the path it replaces.
  const std::string& TemporaryPath() const { return temporary_; }
  const std::string& TargetPath() const { return target_; }
  // Flushes to disk and puts the file in place; 0 or the errno (the temporary file is gone then).
  int Commit();

 private:
  void Discard();

  int fd_ = -1;
  int slot_ = -1;
  std::string temporary_;
  std::string target_;
};

// Removes every temporary file not yet committed; async-signal-safe, for a handler that ends the process.
void RemovePendingFiles();

}  // namespace vellomar
