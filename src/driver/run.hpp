// The run driver: the console dialogue, the run files and the step loop.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "driver/options.hpp"

namespace uvwp::driver {

// Runs the whole program; returns the exit status (0 at a normal end, 1 at a stop).
int run(std::istream& in, std::ostream& out, const Options& options = {});

// The program named `program` with the arguments after its name: a command
// line that cannot be taken is refused with the usage line (status 2);
// --help and --version print and end; otherwise the interrupt handlers are
// installed and the run reads standard input.
int run_command_line(const std::string& program, const std::vector<std::string>& args);

// A library that ends the run from inside it (MUMPS's STOP or MUMPS_ABORT,
// most often for want of memory): the temporary files removed and the words
// on standard output, by calls that are safe there; the caller then ends the
// process with status 1.
void report_library_stop();

}  // namespace uvwp::driver
