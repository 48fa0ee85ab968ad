/*
 * Estimates how many bytes the process may still take. Unless a probe is set, available_memory
 * gathers the system's figures into a MemorySources, and memory_available reduces them to the
 * least one. cgroup_room supplies the tightest limit less usage over the groups and their
 * ancestors. A source that is absent drops out of the minimum rather than counting as zero.
 */
#include "platform/available_memory.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/cgroup_lines.hpp"

namespace uvwp::platform {

namespace fs = std::filesystem;

namespace {

// A file's first number; none when missing, not a number or "max".
std::optional<double> number_in(const fs::path& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word) || word == "max") return std::nullopt;
  try {
    return std::stod(word);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A v1 group without a limit shows one near 2^63, which no machine has.
constexpr double kNoLimit = 1e18;

// The limit less the usage of `group` and of the groups above it, under
// `mount`, the least of them into `least`.
void least_room(const fs::path& mount, const std::string& group, const char* limit_file,
                const char* usage_file, std::optional<double>& least) {
  fs::path rel = fs::path(group).relative_path();
  for (;;) {
    const fs::path dir = mount / rel;
    const auto limit = number_in(dir / limit_file);
    if (limit && *limit < kNoLimit) {
      // A missing usage counts as 0, leaving the whole limit as room. Usage above the limit makes
      // room negative, which memory_available raises to 0.
      const double room = *limit - number_in(dir / usage_file).value_or(0.0);
      if (!least || room < *least) least = room;
    }
    // The empty path stands for mount itself, so the loop ends only after that level has been
    // read.
    if (rel.empty()) break;
    rel = rel.parent_path();
  }
}

std::optional<double> cgroup_room(const fs::path& root, const std::string& proc_self_cgroup) {
  std::optional<double> least;
  for (const CgroupLine& c : cgroup_lines(proc_self_cgroup)) {
    if (c.unified) {
      for (const fs::path& mount : {root, root / "unified"})
        least_room(mount, c.group, "memory.max", "memory.current", least);
    } else if (c.has("memory")) {
      least_room(root / "memory", c.group, "memory.limit_in_bytes", "memory.usage_in_bytes", least);
    }
  }
  return least;
}

// "MemAvailable:   123456 kB"
std::optional<double> mem_available(const std::string& meminfo) {
  std::istringstream lines(meminfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key, unit;
    double value = 0.0;
    // The key keeps its colon, since >> splits at white space only. For 123456 kB the result is
    // 123456 * 1024 = 126418944 bytes.
    if (in >> key >> value && key == "MemAvailable:") {
      in >> unit;
      return value * (unit == "kB" ? 1024.0 : 1.0);
    }
  }
  return std::nullopt;
}

std::string text_of(const char* file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

MemoryProbe& probe() {
  static MemoryProbe p;
  return p;
}

}  // namespace

std::optional<double> memory_available(const MemorySources& s) {
  std::optional<double> least = mem_available(s.meminfo);
  const auto take = [&least](std::optional<double> room) {
    if (room && (!least || *room < *least)) least = room;
  };
  take(cgroup_room(s.cgroup_root, s.proc_self_cgroup));
  if (s.address_limit) take(*s.address_limit - s.address_size);
  // Clamped last, once the sources have been compared, as both the group's room and the address
  // space left can be negative.
  if (least) least = std::max(0.0, *least);
  return least;
}

void set_memory_probe(MemoryProbe p) { probe() = std::move(p); }

std::optional<double> available_memory() {
  if (probe()) return probe()();
  MemorySources s;
  s.meminfo = text_of("/proc/meminfo");
  s.cgroup_root = "/sys/fs/cgroup";
  s.proc_self_cgroup = text_of("/proc/self/cgroup");
  struct rlimit as {};
  if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
    s.address_limit = static_cast<double>(as.rlim_cur);
  std::ifstream statm("/proc/self/statm");
  double pages = 0.0;
  // The first field of statm is the total program size in pages, hence the page size below. If it
  // cannot be read, address_size stays 0 and the whole address limit counts as room.
  if (statm >> pages) {
    const long page = ::sysconf(_SC_PAGESIZE);
    s.address_size = pages * static_cast<double>(page > 0 ? page : 4096);
  }
  return memory_available(s);
}

}  // namespace uvwp::platform
