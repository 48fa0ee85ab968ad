// The words of a failed solve, written to res.txt by the driver, once for
// every solver.
#pragma once

#include <ostream>

#include "solver/failure.hpp"

namespace uvwp::driver {

// The listing lines of the failure.
void write_failure(std::ostream& res, const solver::Failure& failure);

// Writes the lines to res.txt and stops the run (a RunStop reported in the
// listing).
[[noreturn]] void stop_on_failure(std::ostream& res, const solver::Failure& failure);

}  // namespace uvwp::driver
