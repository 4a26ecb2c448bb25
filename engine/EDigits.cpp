#include "engine/EDigits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "engine/EDigitsKeepAlive.h"
#include "engine/EDigitsKernelEntries.h"
#include "engine/EDigitsKernels.h"
#include "engine/ProcessorFeatures.h"

#include "runtime/Exceptions.h"

namespace vellomar {

std::int32_t CountSeriesTerms(std::int32_t count) {
  const long double ln10 = std::log(10.0L);
  double a = static_cast<double>(std::log(2.0L) / ln10);
  std::int32_t i = 2;
  // The count converts exactly to double; the comparison is exact.
  while (static_cast<double>(count) > a) {
    ++i;
    // Rounded twice on purpose: to the 64-bit significand of the sum, then to the double a.
    const long double sum = static_cast<long double>(a) + std::log(static_cast<long double>(i)) / ln10;
    a = static_cast<double>(sum);
  }
  return i;
}

std::int32_t DigitStep(std::int32_t* a, std::int32_t n) {
  std::int32_t carry = 0;
  for (std::int32_t j = n; j >= 1; --j) {
    carry = DivideWithRemainder(10 * a[j] + carry, j + 1, a[j]);
  }
  return carry;
}

namespace {

// The running sum of CountSeriesTerms at MaxTermCount is 1696004273.99986 (log10(MaxTermCount!) to within
// 4e-4), so 1696004274 is the first count whose term count passes the bound, and every larger count passes
// it too because the sum only grows. Those counts are refused at once instead of after hundreds of millions
// of logarithms; the test of the boundary pins both sides of it.
constexpr std::int32_t kFirstCountBeyondTermBound = 1696004274;

std::int32_t TermCountOrRefuse(std::int32_t count) {
  if (count >= kFirstCountBeyondTermBound) {
    throw EOutOfMemory();
  }
  return CountSeriesTerms(count);
}

}  // namespace

std::string PrepareDigitRun(std::int32_t count, RemainderArray& remainders, std::int32_t& n) {
  n = TermCountOrRefuse(count);
  try {
    remainders.assign(static_cast<std::size_t>(n) + 1, 1);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  remainders[0] = 0;

  // count + 2 does not fit 32 bits for the largest counts.
  const std::size_t length = count > 0 ? static_cast<std::size_t>(count) + 2 : 2;
  std::string text;
  try {
    text.resize(length);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  text[0] = '2';
  text[1] = ',';
  return text;
}

std::string ComputeEDigitsReference(std::int32_t count, RemainderArray& remainders,
                                    const ProgressReceiver& progress) {
  std::int32_t n = 0;
  std::string text = PrepareDigitRun(count, remainders, n);
  std::int32_t* a = remainders.data();
  for (std::int32_t k = 1; k <= count; ++k) {
    text[static_cast<std::size_t>(k) + 1] = DigitChars[DigitStep(a, n)];
    if (k % ProgressInterval == 0) {
      progress(k);
    }
  }
  return text;
}

// The build lists the compiled kernels, slowest first, as "VELLOMAR_KERNEL(Name) ..."
// (engine/CMakeLists.txt); each kernel file defines its k<Name>Kernel.
#if !defined(VELLOMAR_DIGIT_KERNELS)
#error "VELLOMAR_DIGIT_KERNELS must list the compiled kernels"
#endif

namespace kernels {
#define VELLOMAR_KERNEL(Name) extern const KernelEntries k##Name##Kernel;
VELLOMAR_DIGIT_KERNELS
#undef VELLOMAR_KERNEL
}  // namespace kernels

namespace {

const DigitKernel kDigitKernels[] = {
#define VELLOMAR_KERNEL(Name) {#Name, &kernels::k##Name##Kernel},
    VELLOMAR_DIGIT_KERNELS
#undef VELLOMAR_KERNEL
};

}  // namespace

const char* DigitKernel::missing() const {
  return MissingProcessorFeature(entries->needs);
}

std::span<const DigitKernel> DigitKernels() {
  return kDigitKernels;
}

const DigitKernel& ChooseDigitKernel(std::span<const DigitKernel> kernels,
                                     const char* (*missing)(KernelNeeds)) {
  // The first kernels run everywhere, so the search always ends.
  std::size_t i = kernels.size() - 1;
  while (i > 0 && missing(kernels[i].entries->needs) != nullptr) {
    --i;
  }
  return kernels[i];
}

const DigitKernel& FastestDigitKernel() {
  static const DigitKernel& fastest = ChooseDigitKernel(kDigitKernels, &MissingProcessorFeature);
  return fastest;
}

namespace {

// A pass of one group runs in pieces, highest first, each piece as the kernel's slice entry, as the
// pipelined engine uses it: the 80 carries that leave the piece above come in through 80 virtual positions
// just above the piece's own. Those are the lowest positions of the piece above, already past this group,
// so they are saved and put back around the slice; the values every position and digit gets are those of
// the whole pass. A piece adds about 160 time steps.
//
// Pieces serve two ends. A group over the whole array takes the slowest division that its largest divisor
// (n + 1) needs, while a slice takes the fastest for its own divisors: a pass cut where a faster division's
// reach ends (position j divides by j + 1) keeps that division below the cut. At 10,000,000 digits (n =
// 1723507) 86% of the positions keep a division with one multiply-add per step (narrow, toward zero or
// biased), which a whole pass loses to the wide one. And the keep-alive path: a pass of one group over the
// whole array takes about n * 57 ns on Zen 3 (over 100 ms at 10,000,000 digits), so each part of the pass
// with at least 2 * kPiecePositions positions runs in pieces of kPiecePositions to twice that, with the
// receiver called after each (a few milliseconds apart).
constexpr std::int32_t kPiecePositions = std::int32_t{1} << 16;
// No cutting for length: the pieces of RunDigitSteps.
constexpr std::int32_t kWholeParts = std::numeric_limits<std::int32_t>::max();
// A group here is the slice's length, so that a whole pass and a pass in pieces make the same digits.
constexpr std::int32_t kGroupDigits = kSliceDigits;
static_assert(ProgressInterval % kGroupDigits == 0, "a notification falls on a group boundary");
// The slice writes the carries it passes down through a digit table; this one keeps them as numbers.
constexpr char kCarryValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// A pass in pieces, highest first: piece p holds positions tops[p + 1] + 1 .. tops[p]; tops[0] = n and the
// last entry is 0. Every piece has at least kGroupDigits positions, the highest too, so that the virtual
// positions of every lower piece lie inside the array.
using PieceTops = std::vector<std::int32_t>;

// Where a pass over a[1..n] changes division, ascending: the highest position each of the kernel's faster
// divisions serves, kept at least kGroupDigits below n and above the cut before. Where that moves a cut
// down, a few positions take the slower division; where the part below would be shorter than kGroupDigits,
// the cut is left out and its positions take the division above.
std::vector<std::int32_t> DivisionCuts(const DigitKernel& kernel, std::int32_t n) {
  std::vector<std::int32_t> cuts;
  std::int32_t below = 0;
  // Each the largest divisor of a range with one division: the toward-zero and the biased division have two
  // ranges each.
  const std::int32_t belowHigh = kernel.towardZeroHighFirst() > 0 ? kernel.towardZeroHighFirst() - 1 : 0;
  for (const std::int32_t limit :
       {kernel.narrowDivisorLimit(), kernel.towardZeroDivisorLimit(), kernel.biasedDivisorLimit(), belowHigh,
        kernel.towardZeroHighLimit(), kernel.biasedHighLimit(), kernel.correctedDivisorLimit()}) {
    const std::int32_t cut = std::min(limit - 1, n - kGroupDigits);
    if (limit > 0 && limit <= n && cut >= below + kGroupDigits) {
      cuts.push_back(cut);
      below = cut;
    }
  }
  return cuts;
}

// The pieces of a pass over a[1..n]: cut at the division cuts, and each part with at least 2 *
// partPositions positions cut again into pieces of partPositions to twice that.
PieceTops PassPieces(const DigitKernel& kernel, std::int32_t n, std::int32_t partPositions) {
  std::vector<std::int32_t> bounds = DivisionCuts(kernel, n);
  bounds.push_back(n);
  PieceTops tops;
  for (std::size_t b = bounds.size(); b-- > 0;) {
    const std::int32_t hi = bounds[b];
    const std::int32_t length = hi - (b > 0 ? bounds[b - 1] : 0);
    const std::int32_t pieces = length / 2 < partPositions ? 1 : length / partPositions;
    for (std::int32_t p = 0; p < pieces; ++p) {
      tops.push_back(hi - static_cast<std::int32_t>(static_cast<std::int64_t>(length) * p / pieces));
    }
  }
  tops.push_back(0);
  return tops;
}

// One group of kGroupDigits digits over the whole array, piece by piece; afterPiece() after each.
template <class AfterPiece>
void RunGroupInPieces(const DigitKernel& kernel, std::int32_t* a, const PieceTops& tops, char* digits,
                      const AfterPiece& afterPiece) {
  char carries[kGroupDigits];
  std::int32_t saved[kGroupDigits];
  const std::size_t pieces = tops.size() - 1;
  for (std::size_t p = 0; p < pieces; ++p) {
    const std::int32_t lo = tops[p + 1] + 1;
    const std::int32_t length = tops[p] - lo + 1;
    std::int32_t* slice = a + lo - 1;  // slice[1] is position lo
    std::int32_t total = length;
    if (p > 0) {
      std::copy(slice + length + 1, slice + length + 1 + kGroupDigits, saved);
      for (std::int32_t g = 0; g < kGroupDigits; ++g) {
        slice[length + 1 + g] = static_cast<unsigned char>(carries[g]);
      }
      total += kGroupDigits;
    }
    const bool lowest = p + 1 == pieces;
    kernel.slice(slice, total, lowest ? digits : carries, lowest ? DigitChars : kCarryValues,
                 KernelDivision::kNarrow, SliceShape{lo, length});
    if (p > 0) {
      std::copy(saved, saved + kGroupDigits, slice + length + 1);
    }
    afterPiece();
  }
}

}  // namespace

void RunDigitSteps(const DigitKernel& kernel, std::int32_t* a, std::int32_t n, char* digits,
                   std::int32_t from, std::int32_t to) {
  std::int32_t done = from;
  if (const PieceTops tops = PassPieces(kernel, n, kWholeParts); tops.size() > 2) {
    for (; to - done >= kGroupDigits; done += kGroupDigits) {
      RunGroupInPieces(kernel, a, tops, digits + done, [] {});
    }
  }
  // What is left, or every digit where the whole array takes one division: whole groups.
  const int lanes = kernel.lanes();
  while (to - done >= lanes) {
    const std::int32_t fit = (to - done) / lanes;
    const int vectors = fit < kernel.maxVectors() ? static_cast<int>(fit) : kernel.maxVectors();
    kernel.group(a, n, vectors, digits + done, DigitChars, KernelDivision::kNarrow);
    done += vectors * lanes;
  }
  for (; done < to; ++done) {
    digits[done] = DigitChars[DigitStep(a, n)];
  }
}

void RunWithNotifications(const DigitKernel& kernel, std::int32_t* a, std::int32_t n, char* digits,
                          std::int32_t count, const ProgressReceiver& progress) {
  std::int32_t done = 0;
  while (done < count) {
    // Every group ends at or before the next notification, so the array a notification sees is the one
    // after its digit.
    const std::int32_t nextNotification = done - done % ProgressInterval + ProgressInterval;
    const std::int32_t stop = count < nextNotification ? count : nextNotification;
    RunDigitSteps(kernel, a, n, digits, done, stop);
    done = stop;
    if (done % ProgressInterval == 0) {
      progress(done);
    }
  }
}

std::string ComputeEDigitsWith(const DigitKernel& kernel, std::int32_t count, RemainderArray& remainders,
                               const ProgressReceiver& progress) {
  std::int32_t n = 0;
  std::string text = PrepareDigitRun(count, remainders, n);
  RunWithNotifications(kernel, remainders.data(), n, text.data() + 2, count, progress);
  return text;
}

std::string ComputeEDigits(std::int32_t count, RemainderArray& remainders, const ProgressReceiver& progress) {
  return ComputeEDigitsWith(FastestDigitKernel(), count, remainders, progress);
}

namespace {

// Fewer than a group's digits, piece by piece by the plain DigitStep: each piece takes the carries of the
// piece above, one per step, as the carry into its highest position.
void RunPlainStepsInPieces(std::int32_t* a, const PieceTops& tops, char* digits, std::int32_t steps,
                           const KeepAliveReceiver& keepAlive) {
  std::int32_t carries[kGroupDigits] = {};
  for (std::size_t p = 0; p + 1 < tops.size(); ++p) {
    const std::int32_t lo = tops[p + 1] + 1;
    const std::int32_t hi = tops[p];
    for (std::int32_t g = 0; g < steps; ++g) {
      std::int32_t carry = carries[g];
      for (std::int32_t j = hi; j >= lo; --j) {
        carry = DivideWithRemainder(10 * a[j] + carry, j + 1, a[j]);
      }
      carries[g] = carry;
    }
    keepAlive();
  }
  for (std::int32_t g = 0; g < steps; ++g) {
    digits[g] = DigitChars[carries[g]];
  }
}

// RunDigitSteps with keepAlive after every group, or every piece of one.
void RunDigitStepsKeptAlive(const DigitKernel& kernel, std::int32_t* a, std::int32_t n, const PieceTops& tops,
                            char* digits, std::int32_t from, std::int32_t to,
                            const KeepAliveReceiver& keepAlive) {
  const bool inPieces = tops.size() > 2;
  std::int32_t done = from;
  for (; to - done >= kGroupDigits; done += kGroupDigits) {
    if (inPieces) {
      RunGroupInPieces(kernel, a, tops, digits + done, keepAlive);
    } else {
      kernel.group(a, n, kGroupDigits / kernel.lanes(), digits + done, DigitChars, KernelDivision::kNarrow);
      keepAlive();
    }
  }
  if (done < to && inPieces) {
    RunPlainStepsInPieces(a, tops, digits + done, to - done, keepAlive);
  } else if (done < to) {
    RunDigitSteps(kernel, a, n, digits, done, to);
  }
}

}  // namespace

std::string ComputeEDigitsKeptAliveWith(const DigitKernel& kernel, std::int32_t count,
                                        RemainderArray& remainders, const ProgressReceiver& progress,
                                        const KeepAliveReceiver& keepAlive, std::int32_t piecePositions) {
  std::int32_t n = 0;
  std::string text = PrepareDigitRun(count, remainders, n);
  const PieceTops tops = PassPieces(kernel, n, std::max(piecePositions, kGroupDigits));
  std::int32_t* a = remainders.data();
  char* digits = text.data() + 2;
  std::int32_t done = 0;
  while (done < count) {
    const std::int32_t nextNotification = done - done % ProgressInterval + ProgressInterval;
    const std::int32_t stop = count < nextNotification ? count : nextNotification;
    RunDigitStepsKeptAlive(kernel, a, n, tops, digits, done, stop, keepAlive);
    done = stop;
    if (done % ProgressInterval == 0) {
      progress(done);
    }
  }
  return text;
}

std::string ComputeEDigitsKeptAlive(std::int32_t count, RemainderArray& remainders,
                                    const ProgressReceiver& progress, const KeepAliveReceiver& keepAlive) {
  return ComputeEDigitsKeptAliveWith(FastestDigitKernel(), count, remainders, progress, keepAlive,
                                     kPiecePositions);
}

std::string ComputeEDigitsStreamed(std::int32_t count, RemainderArray& remainders,
                                   const DigitsReceiver& digits) {
  return ComputeEDigitsStreamedWith(FastestDigitKernel(), count, remainders, digits);
}

std::string ComputeEDigitsStreamedWith(const DigitKernel& kernel, std::int32_t count,
                                       RemainderArray& remainders, const DigitsReceiver& digits) {
  std::int32_t n = 0;
  std::string text = PrepareDigitRun(count, remainders, n);
  const char* whole = text.data();
  RunWithNotifications(kernel, remainders.data(), n, text.data() + 2, count,
                       [&digits, whole](std::int32_t done) {
                         digits(done, std::string_view(whole, static_cast<std::size_t>(done) + 2));
                       });
  return text;
}

}  // namespace vellomar
