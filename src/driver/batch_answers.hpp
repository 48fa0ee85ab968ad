// The dialogue's answers as options: each names the prompt it answers. A
// given answer is not asked; the console shows it after its prompt as if it
// had been typed, and a value the dialogue would ask again for stops the run
// in the dialogue's words. With all of them the run reads nothing from the
// console.
#pragma once

#include <string>

namespace uvwp::driver {

// True for "mesh", "scale", "data", "steps", "dt", "alpha" and "scheme".
bool is_answer_option(const std::string& name);

// The lines of --help for these options.
std::string answer_options_help();

}  // namespace uvwp::driver
