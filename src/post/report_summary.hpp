// The answer of a run on the console: after its last step, the boundary
// report's rows in a few lines, one per group (its kind, flow rate and mean
// pressure) and one per pressure drop. A function of the rows alone, so that
// any later estimate of the same rows is summed up the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "post/boundary_report.hpp"

namespace uvwp::post {

std::vector<std::string> report_summary(std::int64_t step, const std::vector<GroupResult>& rows);

}  // namespace uvwp::post
