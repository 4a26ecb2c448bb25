#pragma once

// The command-line run in this process, for the tests of its texts and its JSON.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"
#include "timing/TickCounter.h"

namespace vellomar::clirun {

// Runs RunCli in this process with both streams on pipes.
class CliRun : public ::testing::Test {
 protected:
  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };

  // errIsTerminal and outIsTerminal say what the pipes stand for; a pipe has no width, so a bar is 80 wide.
  // Both pipes are drained while the run writes, so that any amount fits.
  static Outcome Run(const std::vector<std::string>& args, bool errIsTerminal, TickCounter& counter,
                     const CliHooks& hooks = {}, bool outIsTerminal = false, bool dumbTerminal = false) {
    int out[2];
    int err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    Outcome outcome{0, "", ""};
    std::thread outReader([&] { outcome.out = Drain(out[0]); });
    std::thread errReader([&] { outcome.err = Drain(err[0]); });
    CliStreams streams{out[1], err[1], errIsTerminal, outIsTerminal};
    streams.dumbTerminal = dumbTerminal;
    outcome.status = RunCli(args, streams, counter, hooks);
    ::close(out[1]);
    ::close(err[1]);
    outReader.join();
    errReader.join();
    return outcome;
  }

  static std::string Drain(int fd) {
    std::string all;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
      all.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return all;
  }
};

// Changes one decimal place of the result (from 1) to another digit.
inline CliHooks FlipDecimal(std::size_t place) {
  return CliHooks{[place](std::string& text) {
    char& digit = text.at(place + 1);
    digit = static_cast<char>('0' + (digit - '0' + 1) % 10);
  }};
}

}  // namespace vellomar::clirun
