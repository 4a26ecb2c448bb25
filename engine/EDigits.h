#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar {

// The mixed-radix state of the spigot: entry j (1 <= j <= n) is a digit in radix j+1 with weight 1/(j+1)!;
// entry 0 is always 0. The caller owns it and hands it in empty.
using RemainderArray = std::vector<std::int32_t>;

// Called with the number of digits produced so far, after every ProgressInterval-th digit.
using ProgressReceiver = std::function<void(std::int32_t)>;

// Called at the same moments with the result text so far as well: "2," and the first done digits, which
// are final, so that a caller can pass them on while the rest is computed. The view ends with the call.
using DigitsReceiver = std::function<void(std::int32_t done, std::string_view textSoFar)>;

// Called between pieces of a computation, every few milliseconds of work at any count (a pass over a large
// array is cut into pieces for it), so that a caller can answer what must not wait for the next notification.
// Never called inside a digit step or a notification; the array is then part way through a pass, so it must
// not be looked at. Whatever it throws passes through.
using KeepAliveReceiver = std::function<void()>;

inline constexpr std::int32_t ProgressInterval = 2000;

// The largest term count whose digit step stays in signed 32 bits: 10*n + 9 <= INT32_MAX.
inline constexpr std::int32_t MaxTermCount = 214748363;

// The only datum shared by all calls; indexed by the digit value.
inline constexpr char DigitChars[] = "0123456789";

// The number n of series terms 1/2! .. 1/(n+1)! that count digits need: the first n >= 2 whose running
// sum log10(2) + ... + log10(n) reaches count, summed in x87 extended precision and stored as a double
// after each term.
std::int32_t CountSeriesTerms(std::int32_t count);

// Truncating division with remainder; the remainder has the sign of the dividend. divisor must not be 0.
inline std::int32_t DivideWithRemainder(std::int32_t dividend, std::int32_t divisor,
                                        std::int32_t& remainder) {
  const std::int32_t quotient = dividend / divisor;
  remainder = dividend - quotient * divisor;
  return quotient;
}

// One plain digit step over a[1..n]: multiplies the fraction by 10 from the highest position down and
// returns the integer part that falls out of position 1 (0..9).
std::int32_t DigitStep(std::int32_t* a, std::int32_t n);

// "2," followed by count decimals of e ("2," alone for count <= 0). Sizes and fills remainders, leaves the
// last remainders in it, and calls progress after every ProgressInterval-th digit.
// Throws EOutOfMemory when the array or the text cannot be had; whatever progress throws passes through.
std::string ComputeEDigits(std::int32_t count, RemainderArray& remainders, const ProgressReceiver& progress);
// The same text, array and notifications, with keepAlive called between pieces of the work as well.
std::string ComputeEDigitsKeptAlive(std::int32_t count, RemainderArray& remainders,
                                    const ProgressReceiver& progress, const KeepAliveReceiver& keepAlive);

// ComputeEDigits with the digits handed out at every notification as well.
std::string ComputeEDigitsStreamed(std::int32_t count, RemainderArray& remainders,
                                   const DigitsReceiver& digits);

// The same text and the same array at return as ComputeEDigits, computed by up to `threads` threads for
// counts where more than one pays (one thread otherwise): the array is cut into cells, a few per thread, that
// pass carries down as a pipeline. progress is called on the calling thread with the digits done so far,
// at every multiple of ProgressInterval, while the other threads go on: unlike ComputeEDigits, the array it
// can look at is then still the one from before the first digit (the threads work on copies of their
// cells, put back when they have all ended). An exception from progress, or from any thread,
// stops every thread and reaches the caller; no thread outlives the call. When the system refuses threads
// (a process limit, no room for a stack), it computes on those it could start, down to the calling thread
// alone, with the same result; threadsUsed (if given) receives how many computed, the caller's included.
std::string ComputeEDigitsParallel(std::int32_t count, RemainderArray& remainders, int threads,
                                   const ProgressReceiver& progress, int* threadsUsed = nullptr);
// The same with the text so far handed out at every notification as well, as ComputeEDigitsStreamed does.
std::string ComputeEDigitsParallel(std::int32_t count, RemainderArray& remainders, int threads,
                                   const DigitsReceiver& digits, int* threadsUsed = nullptr);

// The same result computed by DigitStep alone, one digit after the other: the reference for faster paths.
std::string ComputeEDigitsReference(std::int32_t count, RemainderArray& remainders,
                                    const ProgressReceiver& progress);

}  // namespace vellomar
