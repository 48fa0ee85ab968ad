// The CPU quota of the process's control groups, on small fixture trees of
// cgroup files laid out as the kernel mounts them.
#include "platform/available_cpus.hpp"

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

TEST(CgroupQuota, TheSmallestOfTheGroupAndItsParents) {
  TempDir root;
  // cgroup v2: the job's group allows 2.5 processors, its parent 4, the top none.
  put(root / "cpu.max", "max 100000\n");
  put(root / "user/cpu.max", "400000 100000\n");
  put(root / "user/job/cpu.max", "250000 100000\n");
  EXPECT_EQ(cgroup_cpu_quota(root.path(), "0::/user/job\n"), 2.5);
  put(root / "user/cpu.max", "150000 100000\n");
  EXPECT_EQ(cgroup_cpu_quota(root.path(), "0::/user/job\n"), 1.5);
  // No quota anywhere, or no such files at all.
  EXPECT_FALSE(cgroup_cpu_quota(root.path(), "0::/\n").has_value());
  EXPECT_FALSE(cgroup_cpu_quota(root.path(), "0::/elsewhere\n").has_value());
}

TEST(CgroupQuota, VersionOneCpuController) {
  TempDir root;
  put(root / "cpu,cpuacct/docker/c1/cpu.cfs_quota_us", "300000\n");
  put(root / "cpu,cpuacct/docker/c1/cpu.cfs_period_us", "100000\n");
  put(root / "cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
  put(root / "cpu,cpuacct/cpu.cfs_period_us", "100000\n");
  const std::string groups = "12:memory:/docker/c1\n4:cpu,cpuacct:/docker/c1\n1:name=systemd:/docker/c1\n";
  EXPECT_EQ(cgroup_cpu_quota(root.path(), groups), 3.0);
  // Inside the container the group is the mount itself.
  TempDir inside;
  put(inside / "cpu/cpu.cfs_quota_us", "50000\n");
  put(inside / "cpu/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(cgroup_cpu_quota(inside.path(), "3:cpu:/\n"), 0.5);
  // A quota of a controller other than cpu does not count.
  EXPECT_FALSE(cgroup_cpu_quota(inside.path(), "3:cpuacct:/\n").has_value());
}

// A request is taken as it is; none (0) takes every processor available.
TEST(CgroupQuota, ThreadsForARequestOrTheAvailableProcessors) {
  EXPECT_GE(available_cpus(), 1);
  EXPECT_EQ(threads_for(0), available_cpus());
  EXPECT_EQ(threads_for(1), 1);
  EXPECT_EQ(threads_for(5), 5);
}

}  // namespace
}  // namespace uvwp::platform
