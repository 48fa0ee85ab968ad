// The lines of /proc/self/cgroup, "hierarchy-id:controllers:path", as the
// run's control groups: the unified (v2) group, or a v1 hierarchy with its
// controllers.
#pragma once

#include <string>
#include <vector>

namespace uvwp::platform {

struct CgroupLine {
  bool unified = false;                  // v2: "0::path"
  std::vector<std::string> controllers;  // v1: "cpu,cpuacct", split at the commas
  std::string group;                     // the path of the run's group in the hierarchy
  bool has(const std::string& controller) const;
};

// The lines that name a group; a line without two colons is passed over.
std::vector<CgroupLine> cgroup_lines(const std::string& proc_self_cgroup);

}  // namespace uvwp::platform
