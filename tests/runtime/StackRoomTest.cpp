#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "runtime/Exceptions.h"
#include "runtime/StackRoom.h"

namespace vellomar {
namespace {

constexpr std::size_t kFrameBytes = 4096;

struct Descent {
  std::size_t reserve;
  int depth = 0;
  std::size_t roomAtRefusal = 0;
  std::size_t roomAtTop = 0;
  std::size_t stackSize = 0;
};

// Uninstrumented, so that its frame lies on the thread's own stack even where AddressSanitizer moves
// locals to its fake stack.
__attribute__((noinline, no_sanitize("address"))) void Descend(Descent& descent) {
  volatile unsigned char frame[kFrameBytes];
  std::memset(const_cast<unsigned char*>(frame), descent.depth & 0xFF, sizeof frame);
  try {
    CheckStackRoom(descent.reserve);
  } catch (const EStackOverflow&) {
    descent.roomAtRefusal = StackRoom();
    throw;
  }
  // Far deeper than any stack here holds; bounded only so that the recursion is not endless in form.
  if (++descent.depth < 1000000) {
    Descend(descent);
  }
  frame[0] = frame[kFrameBytes - 1];
}

// Recurses with 4 KB frames until the check refuses, and records where.
void DescendUntilRefused(Descent& descent) {
  descent.roomAtTop = StackRoom();
  descent.stackSize = StackSize();
  try {
    Descend(descent);
    ADD_FAILURE() << "the descent returned without a refusal";
  } catch (const EStackOverflow& error) {
    EXPECT_EQ(error.Message(), "Stack overflow");
    EXPECT_STREQ(error.ClassName(), "EStackOverflow");
  }
}

// Without a working check either run below ends in SIGSEGV instead of the refusal.
void ExpectRefusedJustAboveTheReserve(const Descent& descent) {
  EXPECT_GE(descent.roomAtRefusal + 2 * kFrameBytes, descent.reserve);
  EXPECT_LT(descent.roomAtRefusal, descent.reserve);
  EXPECT_GT(descent.depth, 0);
  // The room shrinks by about one frame per level; nothing else eats it.
  const std::size_t perLevel =
      (descent.roomAtTop - descent.roomAtRefusal) / static_cast<std::size_t>(descent.depth);
  EXPECT_GE(perLevel, kFrameBytes);
  EXPECT_LT(perLevel, 2 * kFrameBytes);
}

TEST(StackRoom, MainThreadRefusesDeepNestingWhileTheReserveIsLeft) {
  // The main thread's bounds come from its resource limit (8 MB by default), not from its own attributes.
  Descent descent{256 * 1024};
  DescendUntilRefused(descent);
  ExpectRefusedJustAboveTheReserve(descent);
  EXPECT_GT(descent.stackSize, descent.roomAtTop);
  std::cout << "main thread: refused at depth " << descent.depth << ", " << descent.roomAtRefusal
            << " bytes left\n";
}

TEST(StackRoom, ThreadWithASmallStackRefusesToo) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 1024 * 1024), 0);
  Descent descent{128 * 1024};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  DescendUntilRefused(*static_cast<Descent*>(argument));
                  return nullptr;
                },
                &descent),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  ExpectRefusedJustAboveTheReserve(descent);
  EXPECT_EQ(descent.stackSize, std::size_t{1024 * 1024});
  // About (1 MB - 128 KB) / 4 KB levels fit.
  EXPECT_GT(descent.depth, 150);
  EXPECT_LT(descent.depth, 230);
}

TEST(StackRoom, AReserveLargerThanTheWholeStackIsRefusedAtOnce) {
  EXPECT_THROW(CheckStackRoom(std::size_t{1} << 40), EStackOverflow);
  EXPECT_NO_THROW(CheckStackRoom(0));
}

}  // namespace
}  // namespace vellomar
