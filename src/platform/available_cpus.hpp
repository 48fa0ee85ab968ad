// The processors this process may use: those of its CPU affinity mask
// (sched_getaffinity, which taskset and cpusets set), and no more than its
// control group's CPU quota allows (cgroup v2 cpu.max, v1 cpu.cfs_quota_us
// over cpu.cfs_period_us, in this group and every group above it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace uvwp::platform {

// The quota in processors (1.5 for "150000 100000"), or nothing when the
// groups named in `proc_self_cgroup` (the text of /proc/self/cgroup) set
// none, under the cgroup file system mounted at `root`.
std::optional<double> cgroup_cpu_quota(const std::filesystem::path& root,
                                       const std::string& proc_self_cgroup);

// The processors of the affinity mask, at most the quota rounded up, at least 1.
int available_cpus();

// The number of threads for a request: n itself, or when n is 0 the
// processors this process may use (available_cpus).
int threads_for(int requested);

}  // namespace uvwp::platform
