/*
 * Each prompt's name is looked up in `given` first and reaches `in` only when absent, so a given
 * answer uses up no console line.
 */
#include "records/console.hpp"

#include <sstream>

namespace uvwp {

std::string Console::answer_line(const std::string& name) {
  const auto g = given.find(name);
  if (g == given.end()) return in.read_line();
  out << g->second << '\n';
  out.flush();
  return g->second;
}

void Console::answer(const std::string& name, const std::vector<records::Target>& targets) {
  const auto g = given.find(name);
  if (g == given.end()) {
    in.read(targets);
    return;
  }
  out << g->second << '\n';
  out.flush();
  std::istringstream text(g->second);
  // This reader sees only the given text: too few values raise a ReadError instead of reading on
  // from the console.
  records::FreeInput value(text, "option --" + name);
  value.require_every_value();
  value.read(targets);
}

std::string Console::source_of(const std::string& name) {
  if (is_given(name)) return "option --" + name;
  return "the console, line " + std::to_string(in.source().line_number());
}

}  // namespace uvwp
