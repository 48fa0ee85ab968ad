// The memory this process may still take: the least of the kernel's
// MemAvailable (/proc/meminfo), its control group's memory limit less the
// group's usage (cgroup v2 memory.max less memory.current, v1
// memory.limit_in_bytes less memory.usage_in_bytes, in this group and every
// group above it) and its address-space limit (RLIMIT_AS, `ulimit -v`) less
// the address space it has now.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace uvwp::platform {

// Where the figures come from, so that tests can give fabricated ones.
struct MemorySources {
  std::string meminfo;                  // the text of /proc/meminfo
  std::filesystem::path cgroup_root;    // where the cgroup file systems are mounted
  std::string proc_self_cgroup;         // the text of /proc/self/cgroup
  std::optional<double> address_limit;  // RLIMIT_AS in bytes; none when unlimited
  double address_size = 0.0;            // bytes of address space the process has now
};

// The least of the figures the sources give, never below 0; none when they
// give none.
std::optional<double> memory_available(const MemorySources& sources);

// The same for this process, from the system's own files; or what a probe
// put in its place by set_memory_probe says (tests), an empty probe putting
// the system's figures back.
using MemoryProbe = std::function<std::optional<double>()>;
void set_memory_probe(MemoryProbe probe);
std::optional<double> available_memory();

}  // namespace uvwp::platform
