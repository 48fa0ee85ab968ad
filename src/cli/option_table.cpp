/*
 * Parses a command line and writes its usage, help and Markdown reference from the same table, so
 * an option added there appears in the parser and the texts together. Parsing finds an argument's
 * option, settles where its value comes from and hands the text to the option's callback, which
 * converts and stores it or throws a refusal. The parser then puts the option's name before the
 * reason. The value makers build those callbacks along with the placeholder and range that the
 * texts show.
 */
#include "cli/option_table.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace uvwp::cli {

namespace {

// A text shorter than the prefix compares as different, so no length check is needed.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A final newline adds no empty line, but a blank line in the middle is kept; an empty text gives
// no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of a help text as one paragraph.
std::string paragraph(const std::string& text) {
  std::string joined;
  for (const std::string& line : lines_of(text)) joined += (joined.empty() ? "" : " ") + line;
  return joined;
}

// How the usage and the help show an option.
std::string shown_form(const Option& o) {
  if (o.value.placeholder.empty()) return "--" + o.name;
  // Tested before equals_form, since an option with a bare value can be given another one after
  // '=' alone.
  if (!o.value.bare.empty()) return "--" + o.name + "[=" + o.value.placeholder + "]";
  return "--" + o.name + (o.equals_form ? "=" : " ") + o.value.placeholder;
}

std::string option_lines(const Option& o, std::size_t column) {
  const std::string form = shown_form(o);
  const std::string indent(column, ' ');
  std::string text = "  " + form;
  const std::vector<std::string> lines = lines_of(o.help);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // The help starts beside the form when at least two spaces fit between them, else on the next
    // line. With column 30, a form of 26 characters still fits (2 + 26 + 2 = 30) and one of 27
    // does not.
    if (k == 0 && 2 + form.size() + 2 <= column)
      text += std::string(column - 2 - form.size(), ' ') + lines[k] + "\n";
    else
      text += (k == 0 ? "\n" : "") + indent + lines[k] + "\n";
  }
  // Without help there was no line to end the form's own.
  if (lines.empty()) text += "\n";
  return text;
}

}  // namespace

// The callback keeps a reference, so the flag must outlive every parse that may set it.
OptionValue switch_value(bool& set) {
  return {"", "none (a switch)", [&set](const std::string&) { set = true; }};
}

OptionValue whole_number(const std::function<void(int)>& into, int lo, int hi,
                         const std::string& placeholder) {
  const std::string range = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  return {placeholder, range, [into, lo, hi, range](const std::string& text) {
            // strtol reports overflow through errno but does not clear it on success, so an old
            // error would otherwise refuse a good number.
            errno = 0;
            char* end = nullptr;
            const long v = std::strtol(text.c_str(), &end, 10);
            // Empty text needs its own test because end then points at the terminator, as after a
            // full read. The range is checked on the long, before the cast to int could change the
            // value.
            if (text.empty() || *end != '\0' || errno != 0 || v < lo || v > hi)
              throw OptionRefusal("the value must be " + range);
            into(static_cast<int>(v));
          }};
}

OptionValue positive_number(const std::function<void(double)>& into, const std::string& placeholder) {
  return {placeholder, "a positive number", [into](const std::string& text) {
            errno = 0;
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            // strtod also reads "inf" and "nan"; NaN would pass the comparison with zero, so
            // finiteness is tested separately.
            if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v <= 0.0)
              throw OptionRefusal("the value must be a positive number");
            into(v);
          }};
}

OptionValue word_value(const std::vector<std::string>& words, const std::function<void(std::size_t)>& into,
                       const std::string& refusal) {
  std::string placeholder;
  for (const std::string& w : words) placeholder += (placeholder.empty() ? "" : "|") + w;
  std::string range;
  // Three words give "frontal, sparse or auto", two give "frontal or sparse".
  for (std::size_t k = 0; k < words.size(); ++k)
    range += (k == 0 ? "" : k + 1 == words.size() ? " or " : ", ") + words[k];
  return {placeholder, range, [words, into, refusal](const std::string& text) {
            // The match is exact, including case, and the index passed on follows the order of the
            // words, so reordering them changes what the callback receives.
            for (std::size_t k = 0; k < words.size(); ++k)
              if (text == words[k]) return into(k);
            throw OptionRefusal(refusal);
          }};
}

void OptionTable::parse(const std::vector<std::string>& args,
                        const std::function<void(const std::string&)>& operand) const {
  // Finds the option an argument names, or null. The name must match in full: "--dt=0.5" has '='
  // at 4, so two characters from position 2 give "dt". A short name matches the whole argument and
  // so takes no "=".
  auto find = [this](const std::string& arg) -> const Option* {
    const auto eq = arg.find('=');
    for (const OptionGroup& g : groups)
      for (const Option& o : g.options) {
        if (!o.short_name.empty() && arg == o.short_name) return &o;
        if (starts_with(arg, "--") && arg.substr(2, eq == std::string::npos ? eq : eq - 2) == o.name)
          return &o;
      }
    return nullptr;
  };
  // Callbacks run as the arguments are read: those before a refused argument have already taken
  // effect, and a repeated option calls its callback again.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const Option* o = find(arg);
    if (o == nullptr) {
      // A lone "-" counts as an operand, since the size test exempts it.
      if (operand && !(arg.size() > 1 && arg[0] == '-')) {
        operand(arg);
        continue;
      }
      throw CommandLineError("unknown option " + arg);
    }
    const std::string name = "--" + o->name;
    const bool joined = starts_with(arg, name + "=");
    if (o->value.placeholder.empty()) {
      if (joined) throw CommandLineError("option " + arg + ": " + name + " takes no value");
      o->value.take("");
      continue;
    }
    // The next argument is left for the loop to read as an option or operand of its own.
    if (!joined && !o->value.bare.empty()) {
      o->value.take(o->value.bare);
      continue;
    }
    // The value after '=', else the next argument unless that is an option.
    const bool apart = !joined && i + 1 < args.size() && !starts_with(args[i + 1], "--");
    // Advancing i here consumes the next argument, so the loop does not read it again. A single
    // dash does not bar it: "-1" can be a value given apart.
    const std::string value = joined ? arg.substr(name.size() + 1) : apart ? args[++i] : std::string();
    // An option that may be empty still needs "=" or a following argument; "--name" as the last
    // argument is refused.
    if (!(joined || apart) || (value.empty() && !o->value.may_be_empty))
      throw CommandLineError("option " + name + ": a value is missing");
    try {
      o->value.take(value);
    } catch (const OptionRefusal& e) {
      // The value is repeated with the separator the user typed, unless the refusal asks to leave
      // it out.
      const std::string shown = !e.repeat_value ? name : name + (joined ? "=" : " ") + value;
      throw CommandLineError("option " + shown + ": " + e.what());
    }
  }
}

std::string OptionTable::usage() const {
  // Collected apart so that the switches follow the valued options whatever their order in the
  // table.
  std::string valued, switches;
  for (const OptionGroup& g : groups)
    for (const Option& o : g.options)
      if (o.in_usage) (o.value.placeholder.empty() ? switches : valued) += " [" + shown_form(o) + "]";
  return "usage: " + program + valued + switches + (operands.empty() ? "" : " " + operands);
}

std::string OptionTable::help() const {
  std::string text = usage() + "\n\n" + description;
  for (const OptionGroup& g : groups) {
    text += "\n" + g.heading;
    // Options kept out of the usage are still listed here.
    for (const Option& o : g.options) text += option_lines(o, help_column);
    text += g.note;
  }
  if (!epilogue.empty()) text += "\n" + epilogue;
  return text;
}

std::string OptionTable::reference() const {
  std::ostringstream text;
  text << "# The options of " << program << "\n\n"
       << "This reference is made from the program's table of options, as its `--help` is;\n"
          "a test fails when the two differ. Every option that takes a value takes it as\n"
          "`--name VALUE` or as `--name=VALUE`.\n\n"
       << "```\n"
       << usage() << "\n```\n\n"
       << paragraph(description) << "\n";
  for (const OptionGroup& g : groups) {
    text << "\n## " << g.title << "\n";
    // A heading written to introduce a list ends in ':'; as a paragraph of its own it gets a full
    // stop instead.
    const std::string about = paragraph(g.about.empty() ? g.heading : g.about);
    if (!about.empty())
      text << "\n" << (about.back() == ':' ? about.substr(0, about.size() - 1) + "." : about) << "\n";
    for (const Option& o : g.options) {
      const std::string name = "--" + o.name;
      text << "\n### `" << name << "`\n\n- form: ";
      if (o.value.placeholder.empty())
        text << "`" << name << "`" << (o.short_name.empty() ? "" : " or `" + o.short_name + "`") << "\n";
      else if (!o.value.bare.empty())
        text << "`" << name << "` (" << o.value.bare << ") or `" << name << "=" << o.value.placeholder
             << "`\n";
      else
        text << "`" << name << " " << o.value.placeholder << "` or `" << name << "=" << o.value.placeholder
             << "`\n";
      text << "- value: " << o.value.range << "\n"
           << "- default: " << o.fallback << "\n"
           << "- stands for: " << (o.stands_for.empty() ? plain_setting : o.stands_for) << "\n"
           << "- help: " << paragraph(o.help) << "\n";
    }
    if (!g.note.empty()) text << "\n" << paragraph(g.note) << "\n";
  }
  // The epilogue's words, then its indented lines (a command) as code.
  if (!epilogue.empty()) {
    // Lines starting with two spaces go to the code block without them, and the rest become one
    // paragraph, so the order between the two kinds is not kept.
    std::string words, code;
    for (const std::string& line : lines_of(epilogue))
      (starts_with(line, "  ") ? code : words) += line.substr(starts_with(line, "  ") ? 2 : 0) + "\n";
    text << "\n## An example\n\n" << paragraph(words) << "\n";
    if (!code.empty()) text << "\n```\n" << code << "```\n";
  }
  return text.str();
}

}  // namespace uvwp::cli
