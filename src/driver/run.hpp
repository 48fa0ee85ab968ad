// The run driver: the console dialogue, the run files and the step loop.
#pragma once

#include <istream>
#include <ostream>

#include "driver/options.hpp"

namespace uvwp::driver {

// Runs the whole program; returns the exit status (0 at a normal end, 1 at a stop).
int run(std::istream& in, std::ostream& out, const Options& options = {});

}  // namespace uvwp::driver
