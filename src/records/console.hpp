// The console of a run: answers are read in free format from `in`, prompts and
// messages go to `out`. An answer may also be given in advance (on the command
// line): it is then taken in place of the console's, and shown after its
// prompt as if it had been typed.
#pragma once

#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "records/fields.hpp"

namespace uvwp {

struct Console {
  Console(std::istream& in_stream, std::ostream& out_stream) : in(in_stream, "the console"), out(out_stream) {
    in.require_every_value();
  }
  records::FreeInput in;
  std::ostream& out;
  // The answers given in advance, by the name of their option ("steps", "dt", ...).
  std::map<std::string, std::string> given;

  bool is_given(const std::string& name) const { return given.count(name) != 0; }

  // The answer to the prompt of `name` as a whole line: the given one, shown,
  // or the console's next line.
  std::string answer_line(const std::string& name);

  // The answer read in free format into the targets, as from the console;
  // a given answer is read by the same rules (a ReadError names the option).
  void answer(const std::string& name, const std::vector<records::Target>& targets);
  template <class... T>
  void answer(const std::string& name, T*... targets) {
    answer(name, std::vector<records::Target>{records::Target(targets)...});
  }

  // Where the answer to `name` came from, for messages: "option --name", or
  // "the console, line N" for the console's last line read.
  std::string source_of(const std::string& name);
};

}  // namespace uvwp
