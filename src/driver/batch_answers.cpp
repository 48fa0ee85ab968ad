/*
 * Holds the names of the options that answer the dialogue's prompts and their help lines as two
 * separate literals, so a new answer has to be entered in both; names are matched whole, without
 * leading dashes, and an empty name matches nothing.
 */
#include "driver/batch_answers.hpp"

namespace uvwp::driver {

bool is_answer_option(const std::string& name) {
  for (const char* n : {"mesh", "scale", "data", "steps", "dt", "alpha", "scheme"})
    if (name == n) return true;
  return false;
}

std::string answer_options_help() {
  return "The dialogue's answers (each given one is not asked; with all of them the run\n"
         "reads nothing from standard input):\n"
         "  --mesh FILE                 the MESHGEN file\n"
         "  --scale S                   the scale factor, 0.5 to 2\n"
         "  --data FILE                 the data file to solve (input.dat: the converter's)\n"
         "  --steps N                   the number of time steps\n"
         "  --dt DT                     the time-step length\n"
         "  --alpha A                   the time weighting, 0 to 1\n"
         "  --scheme K                  the scheme, 1, 2 or 3\n";
}

}  // namespace uvwp::driver
