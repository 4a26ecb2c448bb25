/*
 * Checks the processor count in two ways: against the real affinity mask of the test process, and
 * against made-up cgroup trees on disk. The affinity test narrows the mask, counts, restores the
 * mask and only then compares; its expected values take in the machine's own quota, so they also
 * hold where one is set. The tree test is driven by a table: each row gives the text of the
 * self-cgroup file, some files below a mount root and the limit they must lead to. A limit of 0
 * means that no quota counts.
 */
#include "cli/AvailableProcessors.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vellomar {
namespace {

// Without a quota (cgroup_limit 0) the affinity alone counts, as it does on a machine with none.
int Expected(int affinity) {
  // Reads the live system paths, so a quota on the test machine lowers the expectation instead of
  // failing the test. For an affinity of 2, a quota of 1 gives 1, while 0 or 3 gives 2.
  const int quota = CgroupCpuLimit("/sys/fs/cgroup", "/proc/self/cgroup");
  return quota > 0 && quota < affinity ? quota : affinity;
}

TEST(AvailableProcessors, CountsTheProcessorsThisProcessMayRunOn) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  // With a single processor the loop below could set only one bit, and Expected(2) would ask for
  // too much.
  if (CPU_COUNT(&saved) < 2) {
    GTEST_SKIP() << "needs two processors";
  }
  cpu_set_t two;
  CPU_ZERO(&two);
  // Picks the first two processors of the saved mask rather than numbers 0 and 1, which this
  // process may not be allowed to use: a mask of 4, 5 and 6 gives 4 and 5.
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const int limited = AvailableProcessors();
  // The full mask has to be back before the last line counts again, and later tests in this
  // process would otherwise run under the narrow one.
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(limited, Expected(2));
  EXPECT_EQ(AvailableProcessors(), Expected(CPU_COUNT(&saved)));
}

// A cgroup tree as the kernel shows it: /proc/self/cgroup's text and the files under the mount root, each
// row the real layout with one change.
struct CgroupCase {
  const char* name;
  // When empty, the test passes the path of a file that does not exist.
  std::string selfCgroup;
  // Path under the root, content; every folder named gets a cgroup.procs too.
  std::vector<std::pair<std::string, std::string>> files;
  // Whole processors, a fraction rounded up; 0 for no quota or one that cannot be worked out.
  int limit;
};

void PrintTo(const CgroupCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kV2Self = "0::/user.slice/user-1000.slice/session-3.scope\n";
const std::string kV2Own = "user.slice/user-1000.slice/session-3.scope/";
// The cpu controller sits at /user.slice, higher than the other lines. The quota files of the v1
// rows are below that path only, so a reader that followed the memory line would miss them.
const std::string kV1Self =
    "12:cpu,cpuacct:/user.slice\n11:memory:/user.slice/user-1000.slice/session-3.scope\n"
    "1:name=systemd:/user.slice/user-1000.slice/session-3.scope\n0::/user.slice/user-1000.slice/"
    "session-3.scope\n";

// Expected limits are quota divided by period, rounded up: 150000 / 100000 gives 2, 20000 / 100000
// gives 1, 250000 / 50000 gives 5. With quotas on two levels the smaller result counts, 3 against
// 4. "max" in v2 and -1 in v1 mean no quota.
std::vector<CgroupCase> CgroupCases() {
  return {
      {"V2NoQuota",
       kV2Self,
       {{"user.slice/cpu.max", "max 100000\n"}, {kV2Own + "cpu.max", "max 100000\n"}},
       0},
      {"V2QuotaOnItsOwnCgroup",
       kV2Self,
       {{"user.slice/cpu.max", "max 100000\n"}, {kV2Own + "cpu.max", "150000 100000\n"}},
       2},
      {"V2QuotaOnAnAncestor",
       kV2Self,
       {{"user.slice/cpu.max", "100000 100000\n"}, {kV2Own + "cpu.max", "max 100000\n"}},
       1},
      {"V2SmallestOfTwo",
       kV2Self,
       {{"user.slice/cpu.max", "300000 100000\n"}, {kV2Own + "cpu.max", "400000 100000\n"}},
       3},
      {"V2PartOfOneProcessorIsOne", kV2Self, {{kV2Own + "cpu.max", "20000 100000\n"}}, 1},
      {"V2OtherPeriod", kV2Self, {{kV2Own + "cpu.max", "250000 50000\n"}}, 5},
      {"V2UnreadableQuota", kV2Self, {{kV2Own + "cpu.max", "lots 100000\n"}}, 0},
      // A container: its own cgroup is the mount's root, the host's path is not there.
      {"V2ContainerView", "0::/system.slice/docker-4f1e.scope\n", {{"cpu.max", "200000 100000\n"}}, 2},
      {"V2OnAHybridSystem",
       kV2Self,
       {{"unified/" + kV2Own + "cpu.max", "100000 100000\n"},
        {"cpu,cpuacct/user.slice/cpu.cfs_quota_us", "-1\n"}},
       1},
      {"V1NoQuota",
       kV1Self,
       {{"cpu,cpuacct/user.slice/cpu.cfs_quota_us", "-1\n"},
        {"cpu,cpuacct/user.slice/cpu.cfs_period_us", "100000\n"}},
       0},
      {"V1Quota",
       kV1Self,
       {{"cpu,cpuacct/user.slice/cpu.cfs_quota_us", "100000\n"},
        {"cpu,cpuacct/user.slice/cpu.cfs_period_us", "100000\n"}},
       1},
      {"V1QuotaRoundedUp",
       kV1Self,
       {{"cpu,cpuacct/user.slice/cpu.cfs_quota_us", "250000\n"},
        {"cpu,cpuacct/user.slice/cpu.cfs_period_us", "100000\n"}},
       3},
      {"V1CpuMountedAlone",
       "4:cpu:/user.slice\n3:cpuacct:/user.slice\n",
       {{"cpu/user.slice/cpu.cfs_quota_us", "400000\n"}, {"cpu/user.slice/cpu.cfs_period_us", "100000\n"}},
       4},
      {"V1QuotaWithoutPeriod", kV1Self, {{"cpu,cpuacct/user.slice/cpu.cfs_quota_us", "100000\n"}}, 0},
      {"NoCgroupFile", "", {}, 0},
  };
}

class CgroupLimit : public ::testing::TestWithParam<CgroupCase> {};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Trees, CgroupLimit, ::testing::ValuesIn(CgroupCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(CgroupLimit, FollowsTheQuota) {
  const CgroupCase& c = GetParam();
  std::string root = ::testing::TempDir() + "vellomar-cgroup-XXXXXX";
  // mkdtemp replaces the six X in the string itself, so base can be made from root only after this
  // call.
  ASSERT_NE(::mkdtemp(root.data()), nullptr);
  const std::filesystem::path base(root);
  const auto write = [](const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
  };
  for (const auto& [path, content] : c.files) {
    const std::filesystem::path file = base / path;
    // Every folder from the mount root down is a cgroup.
    for (std::filesystem::path folder = file.parent_path();; folder = folder.parent_path()) {
      std::filesystem::create_directories(folder);
      write(folder / "cgroup.procs", "");
      // A file right under the root stops at the first test; without it the loop would climb past
      // base and write outside the temporary tree. Deeper files stop at the folder just below
      // base.
      if (folder == base || folder.parent_path() == base) {
        break;
      }
    }
    write(file, content);
  }
  write(base / "self-cgroup", c.selfCgroup);
  const std::string self = c.selfCgroup.empty() ? root + "/missing" : root + "/self-cgroup";
  // EXPECT rather than ASSERT, so that a wrong limit still reaches the removal of the tree.
  EXPECT_EQ(CgroupCpuLimit(root, self), c.limit) << c.selfCgroup;
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace vellomar
