// Scratch files: unnamed binary files in the scratch directory ($TMPDIR, or
// /tmp when it is not set), which the system deletes however the process ends.
#pragma once

#include <cstdio>
#include <string>

namespace uvwp::records {

// The directory scratch files go to.
std::string scratch_directory();

// Opens an unnamed scratch file for update, unbuffered (its users move their
// bytes in large blocks of their own). Throws FileError naming `what` (for
// example "the equation buffer"), the directory and the reason.
std::FILE* open_scratch_file(const char* what);

// Throws FileError: `what` could not be `done` ("written", "read", ...) in the
// scratch directory, with the reason from errno ("No space left on device").
[[noreturn]] void scratch_failure(const char* what, const char* done);

}  // namespace uvwp::records
