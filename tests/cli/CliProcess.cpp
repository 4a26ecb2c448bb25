/*
 * Runs the command-line program with a chosen kind of sink behind standard output and standard
 * error, and returns its status and both texts. Each stream is a Stream object with a fixed order
 * of use: Prepare before the spawn, CloseChildEnd right after it, ReadSome for as long as there is
 * a read end, and Text once the child has ended. The poll loop between spawn and wait is also
 * where a Watch acts, by closing standard output early or by calling back on new error text.
 * IsTimeLine stands apart and judges only the form of the timing line.
 */
#include "tests/cli/CliProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

namespace vellomar::process {

namespace {

// One stream of the child: the descriptor it gets and how the parent collects what was written.
class Stream {
 public:
  // The column count matters only for a terminal; 0 leaves the window size as the system set it.
  Stream(Sink sink, int target, unsigned short columns = 0)
      : sink_(sink), target_(target), columns_(columns) {}
  // Deletes the temporary file of a kFile sink, so Text has to be called while the object lives.
  ~Stream() {
    CloseChildEnd();
    if (readEnd_ >= 0) {
      ::close(readEnd_);
    }
    if (!filePath_.empty()) {
      ::unlink(filePath_.c_str());
    }
  }

  // Opens what the sink needs and records how the child gets it. The recorded action names
  // childEnd_ by number, so that descriptor must stay open until the spawn. Sinks without a read
  // end leave readEnd_ at -1, which keeps them out of the poll loop.
  void Prepare(posix_spawn_file_actions_t* actions) {
    int fds[2];
    switch (sink_) {
      case Sink::kClosed:
        // Returns here, as there is no descriptor that could be duplicated onto the target.
        ASSERT_EQ(::posix_spawn_file_actions_addclose(actions, target_), 0);
        return;
      case Sink::kPipe:
      case Sink::kClosedPipe:
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        readEnd_ = fds[0];
        childEnd_ = fds[1];
        // The only reader is gone before the child starts, so its very first write already meets a
        // broken pipe.
        if (sink_ == Sink::kClosedPipe) {
          ::close(readEnd_);
          readEnd_ = -1;
        }
        break;
      case Sink::kDevFull:
        childEnd_ = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(childEnd_, 0);
        break;
      case Sink::kFile: {
        std::string path = ::testing::TempDir() + "vellomar-cli-XXXXXX";
        // mkostemp writes the final name into path, so filePath_ is set after it.
        childEnd_ = ::mkostemp(path.data(), O_CLOEXEC);
        ASSERT_GE(childEnd_, 0);
        filePath_ = path;
        break;
      }
      case Sink::kTerminal: {
        // The parent holds the master side and the child gets the slave. grantpt and unlockpt must
        // come before the slave is opened, and O_NOCTTY keeps it from becoming this process's
        // controlling terminal.
        readEnd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(readEnd_, 0);
        ASSERT_EQ(::grantpt(readEnd_), 0);
        ASSERT_EQ(::unlockpt(readEnd_), 0);
        childEnd_ = ::open(::ptsname(readEnd_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(childEnd_, 0);
        // Raw, so that the bytes arrive as written ("\n" is not turned into "\r\n").
        termios mode{};
        ASSERT_EQ(::tcgetattr(childEnd_, &mode), 0);
        ::cfmakeraw(&mode);
        ASSERT_EQ(::tcsetattr(childEnd_, TCSANOW, &mode), 0);
        if (columns_ != 0) {
          const winsize size{24, columns_, 0, 0};
          ASSERT_EQ(::ioctl(readEnd_, TIOCSWINSZ, &size), 0);
        }
        break;
      }
    }
    // The duplicate does not inherit close-on-exec, while the original does close in the child,
    // which thus keeps nothing but the target descriptor.
    ASSERT_EQ(::posix_spawn_file_actions_adddup2(actions, childEnd_, target_), 0);
  }

  // While the parent still holds the write end, reading never comes to an end. Setting -1 makes a
  // second call harmless, and the destructor does call it again.
  void CloseChildEnd() {
    if (childEnd_ >= 0) {
      ::close(childEnd_);
      childEnd_ = -1;
    }
  }

  int ReadEnd() const { return readEnd_; }
  const std::string& TextSoFar() const { return text_; }

  // Stops reading, as a reader that goes away does.
  void CloseReadEnd() {
    ::close(readEnd_);
    readEnd_ = -1;
  }

  // Takes what is readable now; false once the writer side is gone (a terminal says so with EIO).
  bool ReadSome() {
    char buffer[65536];
    const ssize_t got = ::read(readEnd_, buffer, sizeof buffer);
    if (got > 0) {
      text_.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    // An interrupted read is no end of the stream: true without new text lets the loop poll again.
    if (got < 0 && errno == EINTR) {
      return true;
    }
    ::close(readEnd_);
    readEnd_ = -1;
    return false;
  }

  // A file sink is read back from disk here and is complete only after the child has ended; the
  // other sinks return what ReadSome collected.
  std::string Text() const {
    if (filePath_.empty()) {
      return text_;
    }
    std::ifstream in(filePath_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  Sink sink_;
  int target_;
  unsigned short columns_;
  // Both descriptors are -1 whenever they are not open; the destructor, CloseChildEnd and the poll
  // loop rely on it.
  int childEnd_ = -1;
  int readEnd_ = -1;
  std::string filePath_;
  std::string text_;
};

// This process's environment with the given entries in place of those of the same names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const std::string& own : entries) {
      // Compares up to and including the '=', so an entry "LANG=C" replaces "LANG=de" but leaves
      // "LANGUAGE=de" alone. Every entry must contain a '=': without one the compared length would
      // be npos + 1, that is 0, and each inherited variable would count as replaced.
      replaced = replaced || text.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
    }
    if (!replaced) {
      result.push_back(text);
    }
  }
  result.insert(result.end(), entries.begin(), entries.end());
  return result;
}

}  // namespace

Outcome RunCliProcess(const std::vector<std::string>& args, Sink out, Sink err, const Watch& watch) {
  Outcome outcome;
  Stream streams[] = {Stream(out, STDOUT_FILENO), Stream(err, STDERR_FILENO, watch.columns)};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (Stream& stream : streams) {
    stream.Prepare(&actions);
  }
  if (watch.stdinClosed) {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  }
  // The child starts with SIGPIPE at its default, whatever this process does with it, or ignored, which
  // it inherits from this process for the while of the spawn.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // exec keeps an ignored signal ignored unless it is in this set. The parent ignores SIGPIPE
  // during the spawn in either case, so the set alone decides what the child gets.
  if (!watch.sigpipeIgnored) {
    sigaddset(&defaults, SIGPIPE);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGPIPE, &ignore, &before);
  posix_spawnattr_setflags(
      &attributes,
      static_cast<short>(POSIX_SPAWN_SETSIGDEF | (watch.ownProcessGroup ? POSIX_SPAWN_SETPGROUP : 0)));
  // Group 0 stands for a new group named after the child's own pid; it takes effect only with the
  // flag set above.
  posix_spawnattr_setpgroup(&attributes, 0);

  // posix_spawn does not search PATH, so the first string, whether from the launcher or the
  // program itself, must be a path.
  std::vector<std::string> argvStrings(watch.launcher);
  argvStrings.push_back(VELLOMAR_CLI_PATH);
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argvStrings) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> environmentStrings = EnvironmentWith(watch.environment);
  std::vector<char*> environment;
  for (std::string& entry : environmentStrings) {
    environment.push_back(entry.data());
  }
  environment.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
  ::sigaction(SIGPIPE, &before, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  for (Stream& stream : streams) {
    stream.CloseChildEnd();
  }
  EXPECT_EQ(spawned, 0) << std::strerror(spawned);
  if (spawned != 0) {
    return outcome;
  }

  // Both streams at once, so that a child writing much to one is never stuck behind the other.
  for (;;) {
    // Built anew each round, because a stream drops out as soon as its read end is -1. owners runs
    // parallel to waiting and leads from an index back to its stream.
    std::vector<pollfd> waiting;
    std::vector<Stream*> owners;
    for (Stream& stream : streams) {
      if (stream.ReadEnd() >= 0) {
        waiting.push_back({stream.ReadEnd(), POLLIN, 0});
        owners.push_back(&stream);
      }
    }
    // With no pipe or terminal left this ends at once, and waitpid below does the waiting.
    if (waiting.empty()) {
      break;
    }
    if (::poll(waiting.data(), waiting.size(), -1) < 0) {
      EXPECT_EQ(errno, EINTR);
      continue;
    }
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].revents == 0) {
        continue;
      }
      const int fd = owners[i]->ReadEnd();
      const bool more = owners[i]->ReadSome();
      // The size is looked at after each read of up to 65536 bytes, so the text may be well past
      // the threshold when the pipe is closed. The child then finds no reader at its next write; 0
      // turns this off.
      if (owners[i] == &streams[0] && more && watch.closeOutAfter != 0 &&
          streams[0].TextSoFar().size() >= watch.closeOutAfter) {
        streams[0].CloseReadEnd();
      }
      // The callback gets all error text so far, not just the new piece, and the terminal's master
      // descriptor, or -1 for other sinks.
      if (owners[i] == &streams[1] && more && watch.onErr) {
        watch.onErr(pid, err == Sink::kTerminal ? fd : -1, streams[1].TextSoFar());
      }
    }
  }

  int waitStatus = 0;
  while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -WTERMSIG(waitStatus);
  // Taken after waitpid, since only then has a file sink received everything.
  outcome.out = streams[0].Text();
  outcome.err = streams[1].Text();
  return outcome;
}

// Accepts lines such as "Zeit: 0,5 s / 1,2E-3 s\n". The two numbers are checked only for their
// characters, so "1,,2" would pass as well.
bool IsTimeLine(const std::string& text) {
  const std::string head = "Zeit: ";
  const std::string middle = " s / ";
  const std::string tail = " s\n";
  const std::string number = "0123456789.,E-";
  // The length test keeps head and tail from sharing a character: "Zeit: s\n" begins and ends
  // correctly, but has 8 characters where 9 are needed.
  if (text.rfind(head, 0) != 0 || text.size() < head.size() + tail.size() ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::size_t split = text.find(middle, head.size());
  if (split == std::string::npos) {
    return false;
  }
  const std::string first = text.substr(head.size(), split - head.size());
  // In "Zeit: 1 s / 2 s\n" the middle is found at 7, so the second number begins at 12 and has 16
  // - 3 - 7 - 5 = 1 character.
  const std::string second =
      text.substr(split + middle.size(), text.size() - tail.size() - split - middle.size());
  return !first.empty() && !second.empty() && first.find_first_not_of(number) == std::string::npos &&
         second.find_first_not_of(number) == std::string::npos;
}

}  // namespace vellomar::process
