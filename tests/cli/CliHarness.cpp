/*
 * Starts the command-line program as a child process, gathers what it writes and returns that with
 * its exit status; small file helpers serve the tests around it. RunCli first sets up arguments,
 * descriptors and signal defaults, then spawns, closes its own write ends, reads both streams in
 * one poll loop until they end, and only then waits for the child. Setup errors are reported with
 * EXPECT, because these functions return values and ASSERT would not compile in them.
 */
#include "tests/cli/CliHarness.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/ReferenceDigits.h"

extern char** environ;

namespace vellomar::harness {

using testing::ExpectedEText;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives "", the same as an empty one.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
  // The unnamed stream is closed at the end of the statement, so a child started next finds the
  // whole text.
  std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.insert(name);
      }
    }
    ::closedir(dir);
  }
  return names;
}

Folder::Folder() {
  std::string pattern = ::testing::TempDir() + "vellomar-harness-XXXXXX";
  EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
  path_ = pattern;
}

// Meant for plain files only: unlink does not remove a subfolder, and rmdir would then leave the
// folder behind. The names are collected before the first one is deleted.
Folder::~Folder() {
  for (const std::string& name : FolderNames(path_)) {
    ::unlink((path_ + "/" + name).c_str());
  }
  ::rmdir(path_.c_str());
}

Outcome RunCli(const std::vector<std::string>& args, const Start& start) {
  std::vector<std::string> argvText;
  if (!start.shellPrefix.empty()) {
    // The shell gets the program's path as $0 and the arguments as $@, so none of them needs
    // quoting. exec keeps the process id, so the pid and wait status seen here are the program's
    // own, and limits set by the prefix stay in force.
    argvText = {"/bin/sh", "-c", start.shellPrefix + "; exec \"$0\" \"$@\""};
  }
  argvText.push_back(VELLOMAR_CLI_PATH);
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argvText) {
    // These pointers lead into argvText, which must not change until the spawn is done.
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  // Stays -1 when standard output goes to a path; the checks of out[0] and out[1] below depend on
  // that.
  int out[2] = {-1, -1};
  int err[2];
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (start.outPath.empty()) {
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  } else {
    // Without O_CREAT the path must already exist.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, start.outPath.c_str(), O_WRONLY | O_TRUNC, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // SIGPIPE and the terminating signals at their defaults, whatever this process does with them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigfillset(&defaults);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(err[1]);
  // The parent's copies of the write ends have to go, or the reads below would never see the end
  // of the streams.
  if (out[1] >= 0) {
    ::close(out[1]);
  }
  Outcome outcome;
  EXPECT_EQ(spawned, 0) << std::strerror(spawned);
  if (spawned != 0) {
    return outcome;
  }
  std::vector<pollfd> open = {{err[0], POLLIN, 0}};
  if (out[0] >= 0) {
    open.push_back({out[0], POLLIN, 0});
  }
  while (!open.empty()) {
    // With a callback the wait ends after 10 ms at the latest, so that it is called even while the
    // child is silent; otherwise poll waits for as long as it takes.
    const int ready = ::poll(open.data(), open.size(), start.whileRunning ? 10 : -1);
    if (start.whileRunning) {
      start.whileRunning(pid, outcome.out);
    }
    if (ready <= 0) {
      continue;
    }
    for (std::size_t i = 0; i < open.size(); ++i) {
      if (open[i].revents == 0) {
        continue;
      }
      char buffer[65536];
      const ssize_t got = ::read(open[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        ::close(open[i].fd);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        // erase has moved the later entries, so the index no longer fits; the other stream gets
        // its turn after the next poll.
        break;
      }
      (open[i].fd == err[0] ? outcome.err : outcome.out).append(buffer, static_cast<std::size_t>(got));
    }
  }
  int waitStatus = 0;
  while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  // An exit status is never negative, so -15 can only mean ended by signal 15.
  outcome.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -WTERMSIG(waitStatus);
  // A device (/dev/full) has nothing to read back.
  if (!start.outPath.empty() && start.outPath.rfind("/dev/", 0) != 0) {
    outcome.out = ReadFile(start.outPath);
  }
  return outcome;
}

std::string ReferenceFile(const Folder& folder, const std::string& name, int count, int changedPlace) {
  std::string text = ExpectedEText(count);
  if (changedPlace > 0) {
    // Two characters stand before the decimals, so place 1 is at index 2 and place n at n + 1. The
    // place must not exceed count; 0 leaves the text unchanged. A 9 becomes 0 and any other digit
    // goes up by one, so the result always differs.
    char& digit = text[static_cast<std::size_t>(changedPlace) + 1];
    digit = digit == '9' ? '0' : static_cast<char>(digit + 1);
  }
  WriteFile(folder / name, text + "\n");
  return folder / name;
}

}  // namespace vellomar::harness
