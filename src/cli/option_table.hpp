// A program's command line as one table of options. Each option is declared
// once: its name, its value and the values it takes, its default, the
// dialogue answer or data-file record it stands for, and its help. From the
// table come the parser, the usage line, the help and the options' reference
// in Markdown.
//
// Every option that takes a value takes it as "--name VALUE" or as
// "--name=VALUE"; a value given apart may not start with "--" (that is the
// next option). A refusal names the option and its value as given and says
// why: "option --threads 2000: the value must be a whole number from 1 to 1024".
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace uvwp::cli {

// A value an option cannot take; what() says why, in words that follow
// "option --name VALUE: ". A value too long to repeat is left out of them.
class OptionRefusal : public std::runtime_error {
 public:
  explicit OptionRefusal(const std::string& why, bool repeat_value = true)
      : std::runtime_error(why), repeat_value(repeat_value) {}
  bool repeat_value;
};

// An argument the table cannot take; what() is the whole refusal.
class CommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What an option takes and how.
struct OptionValue {
  std::string placeholder{};  // "N", "FILE", "frontal|sparse|auto"; empty: a switch, which takes none
  std::string range{};        // the values taken, in words: "a whole number from 1 to 1024"
  std::function<void(const std::string& value)> take{};  // throws OptionRefusal; a switch's gets ""
  bool may_be_empty = false;                             // else an empty value is a missing one
  // When not empty, "--name" alone takes this value, and another value is
  // given only as "--name=VALUE" (the next argument is never the value).
  std::string bare{};
};

// The kinds of value most options take; each refuses with the range it states.
OptionValue switch_value(bool& set);
OptionValue whole_number(const std::function<void(int)>& into, int lo, int hi,
                         const std::string& placeholder);
OptionValue positive_number(const std::function<void(double)>& into, const std::string& placeholder);
// One of `words`; `into` is called with the word's index. `refusal` says
// what the words are ("the solver is frontal, sparse or auto").
OptionValue word_value(const std::vector<std::string>& words, const std::function<void(std::size_t)>& into,
                       const std::string& refusal);

struct Option {
  std::string name{};  // without the leading "--"
  OptionValue value{};
  std::string fallback{};    // the default, in words
  std::string stands_for{};  // the dialogue answer or data-file record; empty: the table's plain setting
  std::string help{};        // the lines of --help, '\n' between them
  bool equals_form = false;  // the usage and the help show it as --name=VALUE (else --name VALUE)
  bool in_usage = true;
  std::string short_name{};  // "-h"; empty: none
};

struct OptionGroup {
  std::string title{};    // the reference's section title
  std::string heading{};  // the help's lines before the group's options, ending in '\n'; may be empty
  std::string about{};    // the reference's words under the title; empty: the heading's
  std::vector<Option> options{};
  std::string note{};  // the help's lines after them, ending in '\n'; may be empty
};

struct OptionTable {
  std::string program;        // "uvwp"
  std::string operands;       // the usage's words after the options: "GMSH_FILE MESHGEN_FILE"; may be empty
  std::string description;    // the help's lines after the usage, ending in '\n'
  std::string epilogue;       // the help's lines after the groups, ending in '\n'; may be empty
  std::string plain_setting;  // what an option that stands for nothing else is, for the reference
  std::size_t help_column = 30;  // where the options' help starts
  std::vector<OptionGroup> groups;

  // Takes the arguments after the program name. An argument that is not an
  // option goes to `operand`, or is refused as an unknown option when there is
  // no `operand` or it starts with '-'. Throws CommandLineError.
  void parse(const std::vector<std::string>& args,
             const std::function<void(const std::string&)>& operand = nullptr) const;

  // "usage: uvwp [--solver=frontal|sparse|auto] ... [--help]": the options
  // that take a value, then the switches, then the operands.
  std::string usage() const;
  // The usage, the description, each group and the epilogue.
  std::string help() const;
  // Each group a section and each option an entry: its forms, value and
  // range, default, what it stands for and its help.
  std::string reference() const;
};

}  // namespace uvwp::cli
