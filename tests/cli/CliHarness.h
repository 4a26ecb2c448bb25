#pragma once

// Helpers of the harness tests: vellomar-cli started as a real process, and a folder for its files.

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vellomar::harness {

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// The names in a folder, "." and ".." left out.
std::set<std::string> FolderNames(const std::string& folder);

// A fresh folder for one test's files, removed with them.
class Folder {
 public:
  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

struct Outcome {
  // The exit status, or -signal for a process that a signal ended.
  int status = -1;
  std::string out;
  std::string err;
};

// How a process is started: its standard output (a pipe when empty), a shell line in front of it, and
// what to do while it runs, called after everything read and every 10 ms, with its pid and what it has
// written to standard output so far.
struct Start {
  std::string outPath;
  std::string shellPrefix;
  std::function<void(pid_t child, const std::string& out)> whileRunning;
};

// Runs vellomar-cli with args, both streams read at once so that neither can block the child.
Outcome RunCli(const std::vector<std::string>& args, const Start& start = {});

// The reference digits in a file of their own, with one decimal changed where asked.
std::string ReferenceFile(const Folder& folder, const std::string& name, int count, int changedPlace = 0);

}  // namespace vellomar::harness
