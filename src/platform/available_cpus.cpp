/*
 * Works out how many threads a run may use. available_cpus starts from the affinity mask and
 * lowers that count to the cgroup quota, which cgroup_cpu_quota finds by walking from each listed
 * group up to its mount. A file that is missing or cannot be parsed yields no quota and so sets no
 * bound. threads_for goes through this only when no positive count is requested.
 */
#include "platform/available_cpus.hpp"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/cgroup_lines.hpp"

namespace uvwp::platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// cgroup v2: "max PERIOD" or "QUOTA PERIOD" in microseconds.
std::optional<double> cpu_max(const fs::path& dir) {
  const auto line = first_line(dir / "cpu.max");
  if (!line) return std::nullopt;
  std::istringstream in(*line);
  std::string quota;
  double period = 0;
  // The quota is read as a word because it may be "max"; the period test also keeps the division
  // below from dividing by zero.
  if (!(in >> quota >> period) || quota == "max" || period <= 0) return std::nullopt;
  try {
    const double q = std::stod(quota);
    if (q > 0) return q / period;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// cgroup v1: the quota is -1 when there is none.
std::optional<double> cfs_quota(const fs::path& dir) {
  const auto quota = first_line(dir / "cpu.cfs_quota_us");
  const auto period = first_line(dir / "cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  try {
    const double q = std::stod(*quota), p = std::stod(*period);
    if (q > 0 && p > 0) return q / p;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The smallest quota of `group` and of the groups above it, under `mount`.
// (In a container the group's own directory is often the mount itself.)
template <class Read>
void smallest_on_path(const fs::path& mount, const std::string& group, Read read,
                      std::optional<double>& least) {
  // Dropping the leading slash matters: joining an absolute path with / would discard mount.
  fs::path rel = fs::path(group).relative_path();
  for (;;) {
    if (const auto q = read(mount / rel); q && (!least || *q < *least)) least = q;
    // Tested after the read, so that the mount itself is read too: "/a/b" gives a/b, a, then the
    // empty path.
    if (rel.empty()) break;
    rel = rel.parent_path();
  }
}

}  // namespace

std::optional<double> cgroup_cpu_quota(const fs::path& root, const std::string& proc_self_cgroup) {
  std::optional<double> least;
  for (const CgroupLine& c : cgroup_lines(proc_self_cgroup)) {
    if (c.unified) {
      // v2, alone at the root or beside v1 under "unified".
      for (const fs::path& mount : {root, root / "unified"}) smallest_on_path(mount, c.group, cpu_max, least);
    } else if (c.has("cpu")) {
      for (const char* mount : {"cpu", "cpu,cpuacct", "cpuacct,cpu"})
        smallest_on_path(root / mount, c.group, cfs_quota, least);
    }
  }
  return least;
}

int available_cpus() {
  int cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails where the kernel's mask is larger than cpu_set_t; the fallback may itself
  // return 0, hence the final 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
  if (cpus <= 0) cpus = 1;
  std::ifstream in("/proc/self/cgroup");
  std::stringstream text;
  text << in.rdbuf();
  // Rounded up, so 1.5 gives 2 and 0.5 gives 1; the 1e-9 keeps a quotient a hair above 2 from
  // becoming 3.
  if (const auto quota = cgroup_cpu_quota("/sys/fs/cgroup", text.str()))
    cpus = std::min(cpus, std::max(1, static_cast<int>(std::ceil(*quota - 1e-9))));
  return cpus;
}

int threads_for(int requested) {
  if (requested > 0) return requested;
  return available_cpus();
}

}  // namespace uvwp::platform
