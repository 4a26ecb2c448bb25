#include "cli/SeriesDigits.h"

#include <gmp.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/Exceptions.h"
#include "runtime/OwnStackCall.h"
#include "runtime/StackRoom.h"

namespace vellomar {

namespace {

// An mpz_t that frees itself.
class BigInt {
 public:
  BigInt() { mpz_init(value_); }
  ~BigInt() { mpz_clear(value_); }
  BigInt(const BigInt&) = delete;
  BigInt& operator=(const BigInt&) = delete;
  mpz_ptr get() { return value_; }

 private:
  mpz_t value_;
};

// Sum over k = a+1 .. b of a!/k! as p/q, with q = (a+1)(a+2)...b. Halves split at m combine as
// p = p1*q2 + p2 and q = q1*q2, because the right half's terms carry the extra factor a!/m! = 1/q1.
void SplitSeries(unsigned long a, unsigned long b, mpz_ptr p, mpz_ptr q) {
  if (b - a == 1) {
    mpz_set_ui(p, 1);
    mpz_set_ui(q, b);
    return;
  }
  const unsigned long m = a + (b - a) / 2;
  BigInt p2;
  BigInt q2;
  SplitSeries(a, m, p, q);
  SplitSeries(m, b, p2.get(), q2.get());
  mpz_mul(p, p, q2.get());
  mpz_add(p, p, p2.get());
  mpz_mul(q, q, q2.get());
}

// The first n with log10(n!) > decimals + 1, so that the dropped tail, below 2/(n+1)!, is less than a
// tenth of a unit in the last of the decimals. The margin of 2 covers the rounding of the double sum.
unsigned long TermsFor(unsigned long decimals) {
  double log10Factorial = 0;
  unsigned long n = 1;
  while (log10Factorial <= static_cast<double>(decimals) + 2) {
    ++n;
    log10Factorial += std::log10(static_cast<double>(n));
  }
  return n;
}

// GMP's allocation while a caller's handler is in place: plain malloc, and the handler where it fails.
SeriesOutOfMemory g_onOutOfMemory = nullptr;

void* Allocate(std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) {
    g_onOutOfMemory();
  }
  return block;
}

void* Reallocate(void* block, std::size_t, std::size_t size) {
  void* moved = std::realloc(block, size);
  if (moved == nullptr) {
    g_onOutOfMemory();
  }
  return moved;
}

void Free(void* block, std::size_t) {
  std::free(block);
}

// The handler's allocation functions for the lifetime of this object, GMP's previous ones again after it.
class OutOfMemoryRoute {
 public:
  explicit OutOfMemoryRoute(SeriesOutOfMemory onOutOfMemory) : active_(onOutOfMemory != nullptr) {
    if (active_) {
      mp_get_memory_functions(&allocate_, &reallocate_, &free_);
      g_onOutOfMemory = onOutOfMemory;
      mp_set_memory_functions(&Allocate, &Reallocate, &Free);
    }
  }
  ~OutOfMemoryRoute() {
    if (active_) {
      mp_set_memory_functions(allocate_, reallocate_, free_);
      g_onOutOfMemory = nullptr;
    }
  }
  OutOfMemoryRoute(const OutOfMemoryRoute&) = delete;
  OutOfMemoryRoute& operator=(const OutOfMemoryRoute&) = delete;

 private:
  bool active_;
  void* (*allocate_)(std::size_t) = nullptr;
  void* (*reallocate_)(void*, std::size_t, std::size_t) = nullptr;
  void (*free_)(void*, std::size_t) = nullptr;
};

// GMP takes its scratch space from the stack (blocks of up to about 64 KB, at every level of its recursive
// multiplication and division), and a stack that runs out there ends the process by SIGSEGV: the check
// runs where this much is free: 20 times what 10^6 digits were seen to need (under 96 KB with Debian 12's
// GMP 6.2), which grows with the logarithm of the count.
constexpr std::size_t kSeriesStackRoom = std::size_t{2} << 20;

std::string SeriesDigits(std::int32_t count, SeriesOutOfMemory onOutOfMemory) {
  const OutOfMemoryRoute route(onOutOfMemory);
  // The sum falls short of e by the tail (under 0.1 units of the last decimal) and the scaled quotient is
  // cut down by under 1 more, so the first count decimals are exact unless the guard decimals are within 2
  // of a carry into them: then more guard decimals settle it.
  for (unsigned long guard = 10;; guard += 10) {
    const unsigned long decimals = static_cast<unsigned long>(count) + guard;
    BigInt p;
    BigInt q;
    SplitSeries(0, TermsFor(decimals), p.get(), q.get());
    // floor((q + p) * 10^decimals / q): e's digits "2718..." as one integer.
    BigInt scaled;
    mpz_ui_pow_ui(scaled.get(), 10, decimals);
    mpz_add(p.get(), p.get(), q.get());
    mpz_mul(scaled.get(), scaled.get(), p.get());
    mpz_tdiv_q(scaled.get(), scaled.get(), q.get());

    BigInt guardUnit;
    BigInt guardDigits;
    mpz_ui_pow_ui(guardUnit.get(), 10, guard);
    mpz_tdiv_r(guardDigits.get(), scaled.get(), guardUnit.get());
    mpz_sub_ui(guardUnit.get(), guardUnit.get(), 2);
    if (mpz_cmp(guardDigits.get(), guardUnit.get()) >= 0) {
      continue;
    }

    std::string digits(mpz_sizeinbase(scaled.get(), 10) + 1, '\0');
    mpz_get_str(digits.data(), 10, scaled.get());
    // "2" and then the decimals; the one digit before them is the 2 of "2,".
    return "2," + digits.substr(1, static_cast<std::size_t>(count));
  }
}

// The check on a thread of its own with kSeriesStackRoom of stack, joined before the return.
std::string SeriesDigitsOnOwnStack(std::int32_t count, SeriesOutOfMemory onOutOfMemory) {
  std::string result;
  // The guard page and glibc's thread bookkeeping come off the top of the stack. The thread takes no
  // signals: their handlers run on the calling thread, which waits in the join.
  const int error = RunOnOwnStack(kSeriesStackRoom + (std::size_t{256} << 10), SignalsTakenBy::kCaller,
                                  [&] { result = SeriesDigits(count, onOutOfMemory); });
  if (error != 0) {
    throw ESeriesThread(std::string("cannot start the check: ") + std::strerror(error));
  }
  return result;
}

}  // namespace

std::string ComputeEDigitsBySeries(std::int32_t count, SeriesOutOfMemory onOutOfMemory) {
  if (count <= 0) {
    return "2,";
  }
  // The caller's own stack where it is large enough (the usual 8 MB limit on the main thread), as that
  // takes no address space beside it; otherwise (ulimit -s 64) a thread of the size needed.
  if (StackRoom() >= kSeriesStackRoom) {
    return SeriesDigits(count, onOutOfMemory);
  }
  return SeriesDigitsOnOwnStack(count, onOutOfMemory);
}

}  // namespace vellomar
