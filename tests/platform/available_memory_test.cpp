// The memory the process may take, from fabricated /proc/meminfo texts,
// cgroup trees laid out as the kernel mounts them and address-space limits.
#include "platform/available_memory.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace uvwp::platform {
namespace {

namespace fs = std::filesystem;
using uvwp::testing::TempDir;
using uvwp::testing::write_file;

void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  write_file(file, text);
}

constexpr const char* kMeminfo =
    "MemTotal:       65000000 kB\nMemAvailable:   40000000 kB\nSwapTotal: 0 kB\n";

TEST(AvailableMemory, TheLeastOfTheKernelTheGroupsAndTheAddressSpace) {
  TempDir root;
  // cgroup v2: the job's group may take 3 GB more, its parent 1 GB more, the top has no limit.
  put(root / "memory.max", "max\n");
  put(root / "memory.current", "999999999999\n");
  put(root / "user/memory.max", "5000000000\n");
  put(root / "user/memory.current", "4000000000\n");
  put(root / "user/job/memory.max", "4000000000\n");
  put(root / "user/job/memory.current", "1000000000\n");
  // cgroup v1 beside it: no limit (2^63 rounded down to pages) in the top group.
  put(root / "memory/memory.limit_in_bytes", "9223372036854771712\n");
  put(root / "memory/memory.usage_in_bytes", "123\n");
  put(root / "memory/job/memory.limit_in_bytes", "2500000000\n");
  put(root / "memory/job/memory.usage_in_bytes", "500000000\n");
  struct Case {
    const char* name;
    std::string meminfo, cgroup;
    std::optional<double> limit;
    double size;
    std::optional<double> expected;
  } cases[] = {
      {"MemAvailable alone, in kB", kMeminfo, "", std::nullopt, 0.0, 40000000 * 1024.0},
      {"v2: the parent's room", kMeminfo, "0::/user/job\n", std::nullopt, 0.0, 1e9},
      {"v2: a group without limits", kMeminfo, "0::/\n", std::nullopt, 0.0, 40000000 * 1024.0},
      {"v1: the memory controller's group", kMeminfo, "4:memory:/job\n3:cpu:/job\n", std::nullopt, 0.0, 2e9},
      {"ulimit -v less the address space", kMeminfo, "0::/\n", 8e9, 7.5e9, 0.5e9},
      {"over the limit already", kMeminfo, "", 1e9, 2e9, 0.0},
      {"nothing known", "", "", std::nullopt, 0.0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySources s{c.meminfo, root.path(), c.cgroup, c.limit, c.size};
    EXPECT_EQ(memory_available(s), c.expected);
  }
}

TEST(AvailableMemory, AProbeStandsInForTheSystem) {
  const std::optional<double> own = available_memory();
  ASSERT_TRUE(own.has_value());  // Linux gives MemAvailable
  EXPECT_GT(*own, 0.0);
  set_memory_probe([] { return std::optional<double>(123.0); });
  EXPECT_EQ(available_memory(), 123.0);
  set_memory_probe({});
  EXPECT_TRUE(available_memory().has_value());
}

}  // namespace
}  // namespace uvwp::platform
