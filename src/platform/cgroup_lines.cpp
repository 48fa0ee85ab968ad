/*
 * Splits the text of /proc/self/cgroup into one record per line, from which the CPU and memory
 * limits are then looked up.
 */
#include "platform/cgroup_lines.hpp"

#include <algorithm>
#include <sstream>
#include <utility>

namespace uvwp::platform {

bool CgroupLine::has(const std::string& controller) const {
  return std::find(controllers.begin(), controllers.end(), controller) != controllers.end();
}

std::vector<CgroupLine> cgroup_lines(const std::string& proc_self_cgroup) {
  std::vector<CgroupLine> out;
  std::istringstream lines(proc_self_cgroup);
  std::string line;
  while (std::getline(lines, line)) {
    const auto a = line.find(':');
    // Only the first two colons separate fields, so a path may contain more. In "4:cpu,cpuacct:/a"
    // they stand at 1 and 13, giving 11 characters of controllers and the group "/a".
    const auto b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    CgroupLine c;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    c.group = line.substr(b + 1);
    c.unified = line.compare(0, a, "0") == 0 && controllers.empty();
    std::istringstream names(controllers);
    std::string name;
    while (std::getline(names, name, ',')) c.controllers.push_back(name);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace uvwp::platform
