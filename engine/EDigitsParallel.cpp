// The pipelined engine: the remainder array cut into contiguous cells, highest positions first. A cell runs
// each 80-digit group over its own positions and hands the 80 carries that leave its lowest position to the
// next cell through a small ring; the lowest cell writes the digits. Cell j works on group b while cell
// j + 1 works on group b - 1, so all cells can be busy at once without any waiting for a whole digit step.
//
// A cell feeds the incoming carries to its positions through 80 virtual positions above them that divide by
// 10 (see SliceShape): the kernel then needs no second entry for carries, and a cell sees exactly the values
// the whole array would, so every remainder and digit is that of ComputeEDigits.
//
// Cells and threads: there are a few cells per thread, and any thread may run any cell whose carries have
// come and whose ring has room; a thread takes its own cells first (they stay in its core's cache) and
// otherwise the nearest runnable ones. A static cut, one cell per thread, runs at the pace of the slowest
// core at every moment: on a shared or virtual machine one core is often a fifth slower than the rest for
// seconds at a time, and the others then sleep. With cells, the faster threads take over part of the slower
// one's work instead. A thread that finds nothing to run spins briefly, then sleeps until some cell has run
// a group; a thread wakes the sleepers only when there are any.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
#include "engine/EDigitsPipeline.h"
#include "engine/WorkerThreads.h"
#include "runtime/Exceptions.h"

namespace vellomar {

namespace {

constexpr std::int32_t kBlock = kSliceDigits;  // digits per group, 80
static_assert(ProgressInterval % kBlock == 0, "a notification falls on a group boundary");

// Groups a ring holds between two cells: its slack lets an upstream cell run ahead while the thread that
// would run the downstream one is busy elsewhere.
constexpr std::uint32_t kRingBlocks = 32;
// Cells per thread: enough that a slow thread's work can be shared out. A cell adds about 160 time steps per
// group (its 80 virtual positions and the wavefront's fill), so cells stay at least kMinCellLength positions
// long (4% at most) where there is room for more than one per thread.
constexpr int kCellsPerThread = 2;
// The most groups a thread runs on one cell before it looks again at what the others need.
constexpr std::uint32_t kGroupsPerTurn = 8;

// Pause instructions a thread spins at most before it sleeps (about 28 ns each on Zen 3 under KVM), and at
// least, once spins have stopped paying.
constexpr std::uint32_t kMaxSpin = 2048;
constexpr std::uint32_t kMinSpin = 16;

// The kernel writes carries through a digit table; this one keeps them as numbers.
constexpr char kCarryValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Thrown in a thread when another has failed; never leaves this file.
struct PipelineAborted {};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

class Pipeline {
 public:
  // threads: the threads that will run it, the caller's included; cells: at least that many.
  Pipeline(const DigitKernel& kernel, std::int32_t* a, std::int32_t n, int threads, int cells, char* digits,
           std::int32_t blocks, const ProgressReceiver& progress)
      : kernel_(kernel),
        a_(a),
        digits_(digits),
        progress_(progress),
        threads_(threads),
        cells_(cells),
        blocks_(static_cast<std::uint32_t>(blocks)) {
    // Every buffer before any thread works, so that an allocation failure leaves nothing running.
    try {
      states_ = std::make_unique<CellState[]>(static_cast<std::size_t>(cells));
      rings_ = std::make_unique<Ring[]>(static_cast<std::size_t>(cells - 1));
      cellData_.resize(static_cast<std::size_t>(cells));
      for (int j = 0; j < cells; ++j) {
        Cell& cell = cellData_[static_cast<std::size_t>(j)];
        // Equal parts, cell 0 the highest: positions lo..hi.
        cell.hi = n - static_cast<std::int32_t>(static_cast<std::int64_t>(n) * j / cells);
        cell.lo = n - static_cast<std::int32_t>(static_cast<std::int64_t>(n) * (j + 1) / cells) + 1;
        const std::int32_t length = cell.hi - cell.lo + 1;
        // Index 0 unused, then the real positions, then the virtual ones (cell 0 has none: its carries in
        // are 0).
        cell.buffer.assign(static_cast<std::size_t>(length) + 1 + (j > 0 ? kBlock : 0), 0);
        std::copy(a + cell.lo, a + cell.hi + 1, cell.buffer.begin() + 1);
      }
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
  }

  // The bytes a pipeline over n positions for up to threads threads takes, with room to spare for what the
  // notifications and the caller allocate while it runs.
  static std::size_t RoomFor(std::int32_t n, int threads) {
    const auto cells = static_cast<std::size_t>(threads) * kCellsPerThread;
    constexpr std::size_t kSpare = std::size_t{1} << 20;
    return cells * (sizeof(CellState) + sizeof(Ring) + sizeof(Cell) + (kBlock + 1) * sizeof(std::int32_t)) +
           static_cast<std::size_t>(n) * sizeof(std::int32_t) + kSpare;
  }

  // Runs on workers (threads - 1 of them) and on this thread, which also makes the notifications.
  void Run(WorkerThreads& workers) {
    std::exception_ptr failure;
    workers.Run([this](int t) { RunWorker(t); });
    try {
      RunCaller();
    } catch (const PipelineAborted&) {
      // A worker failed; its exception is the one to report.
    } catch (...) {
      failure = std::current_exception();
      Abort();
    }
    workers.Join();
    if (failure == nullptr) {
      failure = workerFailure_;
    }
    if (failure != nullptr) {
      std::rethrow_exception(failure);
    }
    // Only now, with every thread gone, does the caller's array change: a receiver may look at it during the
    // run without racing a thread (it sees the array as it was before the first digit).
    for (const Cell& cell : cellData_) {
      std::copy(cell.buffer.begin() + 1, cell.buffer.begin() + 1 + (cell.hi - cell.lo + 1), a_ + cell.lo);
    }
  }

 private:
  struct Cell {
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    std::vector<std::int32_t> buffer;
  };
  struct alignas(64) CellState {
    // Groups this cell has run; only its runner writes it.
    std::atomic<std::uint32_t> done{0};
    // Held by the thread running the cell; taking it (acquire) sees everything the last runner wrote.
    std::atomic<bool> taken{false};
  };
  // Carries from cell j to cell j + 1, group b in slot b % kRingBlocks: written while cell j runs group b,
  // read while cell j + 1 does.
  struct Ring {
    alignas(64) char carries[kRingBlocks][kBlock];
  };

  bool Finished() const {
    return states_[static_cast<std::size_t>(cells_ - 1)].done.load(std::memory_order_acquire) == blocks_;
  }

  void CheckAborted() const {
    if (aborted_.load(std::memory_order_acquire)) {
      throw PipelineAborted();
    }
  }

  // Whether cell j can run group b: its carries have come and its ring has a free slot.
  bool CanRun(int j, std::uint32_t b) const {
    if (b >= blocks_) {
      return false;
    }
    if (j > 0 && states_[static_cast<std::size_t>(j - 1)].done.load(std::memory_order_acquire) <= b) {
      return false;
    }
    return j + 1 == cells_ ||
           b < states_[static_cast<std::size_t>(j) + 1].done.load(std::memory_order_acquire) + kRingBlocks;
  }

  void RunCaller() {
    const int self = threads_ - 1;
    std::uint32_t spin = kMaxSpin;
    std::uint32_t notified = 0;  // groups up to the last notification made
    for (;;) {
      // Notifications first: the digits of every group the last cell has run are final and written.
      const std::uint32_t done =
          states_[static_cast<std::size_t>(cells_ - 1)].done.load(std::memory_order_acquire);
      constexpr std::uint32_t kGroupsPerNotification = ProgressInterval / kBlock;
      while (notified + kGroupsPerNotification <= done) {
        notified += kGroupsPerNotification;
        progress_(static_cast<std::int32_t>(notified * kBlock));
      }
      if (done == blocks_) {
        return;
      }
      const std::uint32_t epoch = epoch_.load(std::memory_order_acquire);
      if (!RunSomeCell(self)) {
        Idle(epoch, spin);
      }
    }
  }

  void RunWorker(int t) noexcept {
    try {
      std::uint32_t spin = kMaxSpin;
      while (!Finished()) {
        const std::uint32_t epoch = epoch_.load(std::memory_order_acquire);
        if (!RunSomeCell(t)) {
          Idle(epoch, spin);
        }
      }
    } catch (const PipelineAborted&) {
    } catch (...) {
      // The first failure wins; the others are consequences of it.
      if (!aborted_.exchange(true)) {
        workerFailure_ = std::current_exception();
      }
      Abort();
    }
  }

  // Takes a runnable cell, thread t's own first (cells t*m .. t*m + m - 1), then the nearest others, the
  // upstream one first at each distance (it feeds the rest); runs some groups on it. False when none could
  // be taken.
  bool RunSomeCell(int t) {
    CheckAborted();
    const int first = static_cast<int>(static_cast<std::int64_t>(cells_) * t / threads_);
    const int end = static_cast<int>(static_cast<std::int64_t>(cells_) * (t + 1) / threads_);
    for (int j = first; j < end; ++j) {
      if (TryCell(j)) {
        return true;
      }
    }
    for (int distance = 1; distance < cells_; ++distance) {
      if (first - distance >= 0 && TryCell(first - distance)) {
        return true;
      }
      if (end - 1 + distance < cells_ && TryCell(end - 1 + distance)) {
        return true;
      }
    }
    return false;
  }

  bool TryCell(int j) {
    CellState& state = states_[static_cast<std::size_t>(j)];
    if (state.taken.load(std::memory_order_relaxed) ||
        !CanRun(j, state.done.load(std::memory_order_relaxed))) {
      return false;
    }
    bool free = false;
    if (!state.taken.compare_exchange_strong(free, true, std::memory_order_acquire)) {
      return false;
    }
    std::uint32_t b = state.done.load(std::memory_order_relaxed);
    std::uint32_t ran = 0;
    try {
      for (; ran < kGroupsPerTurn && CanRun(j, b); ++ran, ++b) {
        RunGroup(j, b);
        state.done.store(b + 1, std::memory_order_release);
      }
    } catch (...) {
      state.taken.store(false, std::memory_order_release);
      throw;
    }
    state.taken.store(false, std::memory_order_release);
    if (ran > 0) {
      Signal();
    }
    return ran > 0;
  }

  void RunGroup(int j, std::uint32_t b) {
    Cell& cell = cellData_[static_cast<std::size_t>(j)];
    const std::int32_t length = cell.hi - cell.lo + 1;
    std::int32_t* a = cell.buffer.data();
    const SliceShape shape{cell.lo, length};
    std::int32_t total = length;
    if (j > 0) {
      const char* carries = rings_[static_cast<std::size_t>(j - 1)].carries[b % kRingBlocks];
      // A carry is 0..9, so reading the byte as unsigned gives the same value on every platform.
      for (std::int32_t g = 0; g < kBlock; ++g) {
        a[length + 1 + g] = static_cast<unsigned char>(carries[g]);
      }
      total += kBlock;
    }
    if (j + 1 < cells_) {
      kernel_.slice(a, total, rings_[static_cast<std::size_t>(j)].carries[b % kRingBlocks], kCarryValues,
                    KernelDivision::kNarrow, shape);
    } else {
      kernel_.slice(a, total, digits_ + static_cast<std::size_t>(b) * kBlock, DigitChars,
                    KernelDivision::kNarrow, shape);
    }
  }

  // Waits for the epoch to move on from `seen` (some cell has run a group since), or for the end: a bounded
  // spin that grows while it pays and shrinks while it ends in sleep anyway (more threads than processors),
  // then sleep.
  void Idle(std::uint32_t seen, std::uint32_t& spin) {
    for (std::uint32_t i = 0; i < spin; ++i) {
      CpuRelax();
      if (epoch_.load(std::memory_order_acquire) != seen) {
        spin = std::min(spin * 2, kMaxSpin);
        return;
      }
    }
    spin = std::max(spin / 2, kMinSpin);
    // Counted before the epoch is read again (both sequentially consistent, as are Signal's increment and
    // read): either this read sees the new epoch or Signal sees the sleeper.
    // The end too: the last group's Signal may have come before `seen` was read, and no other follows.
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    if (epoch_.load(std::memory_order_seq_cst) == seen && !Finished() &&
        !aborted_.load(std::memory_order_acquire)) {
      epoch_.wait(seen, std::memory_order_acquire);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    CheckAborted();
  }

  void Signal() {
    epoch_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) {
      epoch_.notify_all();
    }
  }

  // Wakes every sleeping thread; each then sees the flag and stops.
  void Abort() {
    aborted_.store(true, std::memory_order_seq_cst);
    epoch_.fetch_add(1, std::memory_order_seq_cst);
    epoch_.notify_all();
  }

  // What every thread writes or polls, on a cache line of its own, before the fields that stay as they are.
  alignas(64) std::atomic<std::uint32_t> epoch_{0};
  std::atomic<std::uint32_t> sleepers_{0};
  std::atomic<bool> aborted_{false};
  [[maybe_unused]] char apart_[64 - 2 * sizeof(std::atomic<std::uint32_t>) - sizeof(std::atomic<bool>)] = {};
  const DigitKernel& kernel_;
  std::int32_t* a_;
  char* digits_;
  const ProgressReceiver& progress_;
  std::unique_ptr<CellState[]> states_;
  std::unique_ptr<Ring[]> rings_;
  std::vector<Cell> cellData_;
  std::exception_ptr workerFailure_;
  int threads_;
  int cells_;
  std::uint32_t blocks_;
};

// The pipelined run with the text so far at each notification: the calling thread writes the digits and
// makes the notifications, so the text is written up to the notified digit, and it never moves.
std::string RunPipelined(const DigitKernel& kernel, std::int32_t count, RemainderArray& remainders,
                         int threads, std::int32_t minThreadLength, std::int32_t minCellLength,
                         const DigitsReceiver& notify, ThreadStart start, int* threadsUsed) {
  std::int32_t n = 0;
  std::string text = PrepareDigitRun(count, remainders, n);
  const char* whole = text.data();
  const ProgressReceiver progress = [&notify, whole](std::int32_t done) {
    notify(done, std::string_view(whole, static_cast<std::size_t>(done) + 2));
  };
  const std::int32_t blocks = count > 0 ? count / kBlock : 0;
  const std::int64_t fit = n / std::max(minThreadLength, 1);
  int wanted = blocks == 0 || std::min<std::int64_t>(threads, fit) < 2
                   ? 1
                   : static_cast<int>(std::min<std::int64_t>(threads, fit));
  // The threads first: the cells are cut for as many as could be had, down to this thread alone. Where the
  // address space runs out, the threads would take all of it and leave none for the run itself, so its room
  // is held while they start and given back just before the pipeline takes it; where even the room for
  // this many cannot be had, fewer threads are asked for, as when the system refuses a thread. By malloc,
  // which fails plainly: an operator new may spend what the caller keeps for reporting a failure.
  const auto roomFor = [n](int threads) {
    return std::unique_ptr<void, void (*)(void*)>(std::malloc(Pipeline::RoomFor(n, threads)), &std::free);
  };
  auto room = roomFor(wanted);
  while (room == nullptr && wanted > 1) {
    wanted /= 2;
    room = roomFor(wanted);
  }
  std::optional<WorkerThreads> workers;
  try {
    workers.emplace(wanted - 1, start);
  } catch (const EOutOfMemory&) {
    // Not even the threads' bookkeeping: none.
  }
  room.reset();
  int running = workers ? workers->Count() + 1 : 1;
  std::optional<Pipeline> pipeline;
  if (running > 1) {
    const int cells = static_cast<int>(std::clamp<std::int64_t>(
        n / std::max(minCellLength, 1), running, static_cast<std::int64_t>(running) * kCellsPerThread));
    try {
      pipeline.emplace(kernel, remainders.data(), n, running, cells, text.data() + 2, blocks, progress);
    } catch (const EOutOfMemory&) {
      // The threads' stacks took what the cells needed: this thread alone, with their memory back.
      workers.reset();
      running = 1;
    }
  }
  if (threadsUsed != nullptr) {
    *threadsUsed = running;
  }
  if (running < 2) {
    RunWithNotifications(kernel, remainders.data(), n, text.data() + 2, count, progress);
    return text;
  }
  char* digits = text.data() + 2;
  pipeline->Run(*workers);
  // The last few digits on the whole array; every notification has been made (2000 is a whole number of
  // groups).
  RunDigitSteps(kernel, remainders.data(), n, digits, blocks * kBlock, count);
  return text;
}

}  // namespace

std::string ComputeEDigitsPipelined(const DigitKernel& kernel, std::int32_t count, RemainderArray& remainders,
                                    int threads, std::int32_t minThreadLength, std::int32_t minCellLength,
                                    const ProgressReceiver& progress, ThreadStart start, int* threadsUsed) {
  return RunPipelined(
      kernel, count, remainders, threads, minThreadLength, minCellLength,
      [&progress](std::int32_t done, std::string_view) { progress(done); }, start, threadsUsed);
}

std::string ComputeEDigitsPipelined(const DigitKernel& kernel, std::int32_t count, RemainderArray& remainders,
                                    int threads, std::int32_t minThreadLength, std::int32_t minCellLength,
                                    const DigitsReceiver& digits, ThreadStart start, int* threadsUsed) {
  return RunPipelined(kernel, count, remainders, threads, minThreadLength, minCellLength, digits, start,
                      threadsUsed);
}

std::string ComputeEDigitsPipelined(const DigitKernel& kernel, std::int32_t count, RemainderArray& remainders,
                                    int threads, std::int32_t minThreadLength,
                                    const ProgressReceiver& progress) {
  return ComputeEDigitsPipelined(kernel, count, remainders, threads, minThreadLength, kMinCellLength,
                                 progress, &pthread_create);
}

std::string ComputeEDigitsParallel(std::int32_t count, RemainderArray& remainders, int threads,
                                   const ProgressReceiver& progress, int* threadsUsed) {
  if (count < kMinParallelCount) {
    if (threadsUsed != nullptr) {
      *threadsUsed = 1;
    }
    return ComputeEDigits(count, remainders, progress);
  }
  return ComputeEDigitsPipelined(FastestDigitKernel(), count, remainders, threads, kMinThreadLength,
                                 kMinCellLength, progress, &pthread_create, threadsUsed);
}

std::string ComputeEDigitsParallel(std::int32_t count, RemainderArray& remainders, int threads,
                                   const DigitsReceiver& digits, int* threadsUsed) {
  return ComputeEDigitsParallelWith(FastestDigitKernel(), count, remainders, threads, digits, threadsUsed);
}

std::string ComputeEDigitsParallelWith(const DigitKernel& kernel, std::int32_t count,
                                       RemainderArray& remainders, int threads, const DigitsReceiver& digits,
                                       int* threadsUsed) {
  if (count < kMinParallelCount) {
    if (threadsUsed != nullptr) {
      *threadsUsed = 1;
    }
    return ComputeEDigitsStreamedWith(kernel, count, remainders, digits);
  }
  return RunPipelined(kernel, count, remainders, threads, kMinThreadLength, kMinCellLength, digits,
                      &pthread_create, threadsUsed);
}

}  // namespace vellomar
