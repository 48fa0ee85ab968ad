// The console of a run: answers are read in free format from `in`, prompts and
// messages go to `out`.
#pragma once

#include <istream>
#include <ostream>

#include "records/fields.hpp"

namespace uvwp {

struct Console {
  Console(std::istream& in_stream, std::ostream& out_stream) : in(in_stream, "the console"), out(out_stream) {
    in.require_every_value();
  }
  records::FreeInput in;
  std::ostream& out;
};

}  // namespace uvwp
