// The pipelined engine: the remainder array cut into contiguous slices, one stage per slice and thread,
// highest positions first. A stage runs each 80-digit group over its own slice and hands the 80 carries that
// leave its lowest position to the next stage through a small ring; the lowest stage runs on the calling
// thread and writes the digits. Stage k works on group b while stage k + 1 works on group b - 1, so all
// slices are busy at once without any stage waiting for a whole digit step.
//
// A stage feeds the incoming carries to its slice through 80 virtual positions above it that divide by 10
// (see SliceShape): the kernel then needs no second entry for carries, and a slice sees exactly the values
// the whole array would, so every remainder and digit is that of ComputeEDigits.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
#include "runtime/Exceptions.h"

namespace vellomar {

namespace {

constexpr std::int32_t kBlock = kKernelLanes * kGroupVectors;  // digits per group, 80
static_assert(ProgressInterval % kBlock == 0, "a notification falls on a group boundary");
// Groups a ring holds between two stages: enough that a stage rarely waits for a slower neighbour.
constexpr std::uint32_t kRingBlocks = 16;

// The kernel writes carries through a digit table; this one keeps them as numbers.
constexpr char kCarryValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Thrown inside a stage when another stage has failed; never leaves this file.
struct PipelineAborted {};

// Carries from one stage to the next. The producer counts the groups it has written (produced), the consumer
// the groups it has read (consumed); both only grow, and their difference is the ring's fill.
struct CarryRing {
  alignas(64) std::atomic<std::uint32_t> produced{0};
  alignas(64) std::atomic<std::uint32_t> consumed{0};
  alignas(64) char carries[kRingBlocks][kBlock];
};

class Pipeline {
 public:
  Pipeline(const DigitKernel& kernel, std::int32_t* a, std::int32_t n, int stages, char* digits,
           std::int32_t blocks, const ProgressReceiver& progress)
      : kernel_(kernel),
        a_(a),
        n_(n),
        stages_(stages),
        digits_(digits),
        blocks_(blocks),
        progress_(progress) {
    // Every buffer before any thread starts, so that an allocation failure leaves nothing running.
    try {
      rings_ = std::make_unique<CarryRing[]>(static_cast<std::size_t>(stages - 1));
      slices_.resize(static_cast<std::size_t>(stages));
      for (int k = 0; k < stages; ++k) {
        Slice& slice = slices_[static_cast<std::size_t>(k)];
        // Equal parts, stage 0 the highest: positions lo..hi.
        slice.hi = n - static_cast<std::int32_t>(static_cast<std::int64_t>(n) * k / stages);
        slice.lo = n - static_cast<std::int32_t>(static_cast<std::int64_t>(n) * (k + 1) / stages) + 1;
        const std::int32_t length = slice.hi - slice.lo + 1;
        // Index 0 unused, then the real positions, then the virtual ones (stage 0 has none: its carries in
        // are 0).
        slice.buffer.assign(static_cast<std::size_t>(length) + 1 + (k > 0 ? kBlock : 0), 0);
        std::copy(a + slice.lo, a + slice.hi + 1, slice.buffer.begin() + 1);
      }
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
  }

  void Run() {
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(stages_ - 1));
    std::exception_ptr failure;
    try {
      for (int k = 0; k + 1 < stages_; ++k) {
        workers.emplace_back([this, k] { RunWorker(k); });
      }
      RunStage(stages_ - 1);
    } catch (const PipelineAborted&) {
      // A worker failed; its exception is the one to report.
    } catch (...) {
      failure = std::current_exception();
      Abort();
    }
    for (std::thread& worker : workers) {
      worker.join();
    }
    if (failure == nullptr) {
      failure = workerFailure_;
    }
    if (failure != nullptr) {
      std::rethrow_exception(failure);
    }
    // Only now, with every thread gone, does the caller's array change: a receiver may look at it during the
    // run without racing a thread (it sees the array as it was before the first digit).
    for (const Slice& slice : slices_) {
      std::copy(slice.buffer.begin() + 1, slice.buffer.begin() + 1 + (slice.hi - slice.lo + 1),
                a_ + slice.lo);
    }
  }

 private:
  struct Slice {
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    std::vector<std::int32_t> buffer;
  };

  void RunWorker(int k) {
    try {
      RunStage(k);
    } catch (const PipelineAborted&) {
    } catch (...) {
      // The first failure wins; the others are consequences of it.
      if (!aborted_.exchange(true)) {
        workerFailure_ = std::current_exception();
      }
      Abort();
    }
  }

  void RunStage(int k) {
    Slice& slice = slices_[static_cast<std::size_t>(k)];
    const std::int32_t length = slice.hi - slice.lo + 1;
    const bool first = k == 0;
    const bool last = k == stages_ - 1;
    CarryRing* in = first ? nullptr : &rings_[static_cast<std::size_t>(k - 1)];
    CarryRing* out = last ? nullptr : &rings_[static_cast<std::size_t>(k)];
    std::int32_t* a = slice.buffer.data();
    const std::int32_t total = first ? length : length + kBlock;
    const SliceShape shape{slice.lo, length};
    for (std::uint32_t b = 0; b < static_cast<std::uint32_t>(blocks_); ++b) {
      if (in != nullptr) {
        WaitUntil(in->produced, [b](std::uint32_t produced) { return produced - b >= 1; });
        const char* carries = in->carries[b % kRingBlocks];
        // A carry is 0..9, so reading the byte as unsigned gives the same value on every platform.
        for (std::int32_t g = 0; g < kBlock; ++g) {
          a[length + 1 + g] = static_cast<unsigned char>(carries[g]);
        }
        in->consumed.fetch_add(1, std::memory_order_release);
        in->consumed.notify_one();
      }
      if (out != nullptr) {
        WaitUntil(out->consumed, [b](std::uint32_t consumed) { return b - consumed < kRingBlocks; });
        kernel_.slice(a, total, out->carries[b % kRingBlocks], kCarryValues, KernelDivision::kNarrow, shape);
        out->produced.fetch_add(1, std::memory_order_release);
        out->produced.notify_one();
      } else {
        kernel_.slice(a, total, digits_ + static_cast<std::size_t>(b) * kBlock, DigitChars,
                      KernelDivision::kNarrow, shape);
        const std::int32_t done = static_cast<std::int32_t>(b + 1) * kBlock;
        if (done % ProgressInterval == 0) {
          progress_(done);
        }
      }
    }
  }

  // Sleeps (std::atomic::wait, a futex here) until ready(counter) holds or the pipeline is aborted.
  template <class Ready>
  void WaitUntil(std::atomic<std::uint32_t>& counter, Ready ready) {
    for (;;) {
      const std::uint32_t value = counter.load(std::memory_order_acquire);
      // Checked after the load: an abort bumps every counter after setting the flag, so a value that only
      // the bump made ready is always seen together with the flag.
      if (aborted_.load(std::memory_order_acquire)) {
        throw PipelineAborted();
      }
      if (ready(value)) {
        return;
      }
      counter.wait(value, std::memory_order_acquire);
    }
  }

  // Wakes every waiting stage; each then sees the flag and stops.
  void Abort() {
    aborted_.store(true, std::memory_order_release);
    for (int k = 0; k + 1 < stages_; ++k) {
      for (std::atomic<std::uint32_t>* counter :
           {&rings_[static_cast<std::size_t>(k)].produced, &rings_[static_cast<std::size_t>(k)].consumed}) {
        counter->fetch_add(1, std::memory_order_release);
        counter->notify_all();
      }
    }
  }

  const DigitKernel& kernel_;
  std::int32_t* a_;
  std::int32_t n_;
  int stages_;
  char* digits_;
  std::int32_t blocks_;
  const ProgressReceiver& progress_;
  std::unique_ptr<CarryRing[]> rings_;
  std::vector<Slice> slices_;
  std::atomic<bool> aborted_{false};
  std::exception_ptr workerFailure_;
};

}  // namespace

namespace {

// The pipelined run with the text so far at each notification: the calling thread writes the digits and
// makes the notifications, so the text is written up to the notified digit, and it never moves.
std::string RunPipelined(const DigitKernel& kernel, std::int32_t count, RemainderArray& remainders,
                         int threads, std::int32_t minStageLength, const DigitsReceiver& notify) {
  std::int32_t n = 0;
  std::string text = PrepareDigitRun(count, remainders, n);
  const char* whole = text.data();
  const ProgressReceiver progress = [&notify, whole](std::int32_t done) {
    notify(done, std::string_view(whole, static_cast<std::size_t>(done) + 2));
  };
  const std::int32_t blocks = count > 0 ? count / kBlock : 0;
  const int stages = static_cast<int>(std::min<std::int64_t>(threads, n / std::max(minStageLength, 1)));
  if (stages < 2 || blocks == 0) {
    RunWithNotifications(kernel, remainders.data(), n, text.data() + 2, count, progress);
    return text;
  }
  char* digits = text.data() + 2;
  Pipeline(kernel, remainders.data(), n, stages, digits, blocks, progress).Run();
  // The last few digits on the whole array; every notification has been made (2000 is a whole number of
  // groups).
  RunDigitSteps(kernel, remainders.data(), n, digits, blocks * kBlock, count);
  return text;
}

}  // namespace

std::string ComputeEDigitsPipelined(const DigitKernel& kernel, std::int32_t count, RemainderArray& remainders,
                                    int threads, std::int32_t minStageLength,
                                    const ProgressReceiver& progress) {
  return RunPipelined(kernel, count, remainders, threads, minStageLength,
                      [&progress](std::int32_t done, std::string_view) { progress(done); });
}

std::string ComputeEDigitsParallel(std::int32_t count, RemainderArray& remainders, int threads,
                                   const ProgressReceiver& progress) {
  if (count < kMinParallelCount) {
    return ComputeEDigits(count, remainders, progress);
  }
  return ComputeEDigitsPipelined(FastestDigitKernel(), count, remainders, threads, kMinStageLength, progress);
}

std::string ComputeEDigitsParallel(std::int32_t count, RemainderArray& remainders, int threads,
                                   const DigitsReceiver& digits) {
  if (count < kMinParallelCount) {
    return ComputeEDigitsStreamed(count, remainders, digits);
  }
  return RunPipelined(FastestDigitKernel(), count, remainders, threads, kMinStageLength, digits);
}

}  // namespace vellomar
