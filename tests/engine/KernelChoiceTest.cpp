#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EDigitsKernels.h"
#include "engine/ProcessorFeatures.h"

namespace vellomar {
namespace {

// A processor as the chooser is told about it: what it lacks for each kind of kernel.
struct Machine {
  const char* name;
  bool avx2;
  bool avx512;
  double fmaWidthRatio;  // 512-bit over 256-bit FMA work per cycle
  const char* expected;  // the kernel to choose
};

void PrintTo(const Machine& machine, std::ostream* out) {
  *out << machine.name;
}

const Machine* g_machine = nullptr;

const char* MissingOnMachine(KernelNeeds needs) {
  switch (needs) {
    case KernelNeeds::kBaseline:
      return nullptr;
    case KernelNeeds::kAvx2Fma:
      return g_machine->avx2 ? nullptr : "AVX2";
    case KernelNeeds::kAvx512:
      return g_machine->avx512 ? nullptr : "AVX-512F";
    case KernelNeeds::kAvx512TwoFma:
      return g_machine->avx512 ? MissingTwoFmaUnits(g_machine->fmaWidthRatio) : "AVX-512F";
  }
  return "?";
}

const Machine kMachines[] = {
    {"SkylakeSpTwoFmaUnits", true, true, 1.77, "Avx512x16"},
    {"TwoUnitsAtTheThreshold", true, true, kTwoFmaUnitsRatio, "Avx512x16"},
    {"JustBelowTheThreshold", true, true, kTwoFmaUnitsRatio - 0.01, "Avx512"},
    {"OneFmaUnit", true, true, 1.0, "Avx512"},
    {"Avx2Only", true, false, 0, "Avx2"},
    {"Baseline", false, false, 0, "Scalar"},
};

class KernelChoiceOn : public ::testing::TestWithParam<Machine> {};

INSTANTIATE_TEST_SUITE_P(Machines, KernelChoiceOn, ::testing::ValuesIn(kMachines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(KernelChoiceOn, SixteenLanesOnlyWithTwoFmaUnits) {
  bool compiled = false;
  for (const DigitKernel& kernel : DigitKernels()) {
    compiled = compiled || std::string(kernel.name) == GetParam().expected;
  }
  if (!compiled) {
    GTEST_SKIP() << GetParam().expected << " is not compiled into this build (not an x86-64 build)";
  }
  g_machine = &GetParam();
  const DigitKernel& chosen = ChooseDigitKernel(DigitKernels(), &MissingOnMachine);
  g_machine = nullptr;
  EXPECT_STREQ(chosen.name, GetParam().expected) << GetParam().name;
}

// The flags of the first processor in /proc/cpuinfo, as the operating system reports them: Linux lists
// the AVX and AVX-512 flags only where it saves their register state.
std::set<std::string> CpuinfoFlags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) == 0) {
      std::istringstream words(line.substr(line.find(':') + 1));
      std::set<std::string> flags;
      for (std::string flag; words >> flag;) {
        flags.insert(flag);
      }
      return flags;
    }
  }
  return {};
}

#if defined(__x86_64__)
// XCR0, read here on its own: the state the operating system saves (0 without OSXSAVE).
std::uint64_t ExtendedControlRegister(const std::set<std::string>& flags) {
  if (flags.count("xsave") == 0) {
    return 0;
  }
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}
#endif

// Judged from the processor's own flags and XCR0, not from the engine's feature checks: the kernel chosen is
// the widest one that this processor and its operating system allow. On an AVX-512 processor, a check of
// the operating system's state that refuses it (or a chooser that stops at AVX2) fails here.
TEST(KernelChoice, TheChosenKernelIsTheWidestTheProcessorAndTheSystemAllow) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the flags are read for x86-64 only";
#else
  const std::set<std::string> flags = CpuinfoFlags();
  if (flags.empty()) {
    GTEST_SKIP() << "no flags line in /proc/cpuinfo";
  }
  const std::uint64_t xcr0 = ExtendedControlRegister(flags);
  const bool ymm = (xcr0 & 0x6) == 0x6;
  const bool zmm = ymm && (xcr0 & 0xe0) == 0xe0;
  const bool avx2 = ymm && flags.count("avx2") != 0 && flags.count("fma") != 0;
  const bool avx512 = avx2 && zmm && flags.count("avx512f") != 0 && flags.count("avx512vl") != 0 &&
                      flags.count("avx512dq") != 0;
  // The number of FMA units is no flag: on AVX-512 either width is the widest allowed.
  const std::vector<std::string> allowed = avx512 ? std::vector<std::string>{"Avx512", "Avx512x16"}
                                           : avx2 ? std::vector<std::string>{"Avx2"}
                                                  : std::vector<std::string>{"Scalar"};
  const std::string chosen = FastestDigitKernel().name;
  std::cout << "flags: avx2 " << flags.count("avx2") << ", fma " << flags.count("fma") << ", avx512f "
            << flags.count("avx512f") << "; XCR0 0x" << std::hex << xcr0 << std::dec << "; chosen " << chosen
            << "\n";
  EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), chosen) != allowed.end())
      << "chosen " << chosen << ", expected " << allowed.front() << " from /proc/cpuinfo's flags and XCR0 0x"
      << std::hex << xcr0;
#endif
}

TEST(KernelChoice, TheFmaProbeRunsOnlyWithAvx512AndDecidesByTheRatio) {
  if (MissingProcessorFeature(KernelNeeds::kAvx512) != nullptr) {
    EXPECT_EQ(FmaWidthRatio(), 0.0) << "no probe without AVX-512";
    EXPECT_STRNE(MissingProcessorFeature(KernelNeeds::kAvx512TwoFma), nullptr);
  } else {
    const double ratio = FmaWidthRatio();
    std::cout << "512-bit over 256-bit FMA work per cycle here: " << ratio << "\n";
    EXPECT_GT(ratio, 0.5);
    EXPECT_LT(ratio, 2.5);
    EXPECT_EQ(MissingProcessorFeature(KernelNeeds::kAvx512TwoFma) == nullptr, ratio >= kTwoFmaUnitsRatio);
  }
}

}  // namespace
}  // namespace vellomar
