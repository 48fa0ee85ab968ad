// Free-format (list-directed) input: values separated by blanks, commas or
// line ends, continued over lines; '/' ends a read, an empty value between
// commas leaves its target, r*v repeats a value and r* alone gives r empty
// values; text may be quoted with ' or " (a doubled quote stands for one).
#include <climits>
#include <string>

#include "records/fields.hpp"
#include "records/number_text.hpp"

namespace uvwp::records {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_unquoted(char c) { return is_blank(c) || c == ',' || c == '/'; }

std::string ended_message(const LineSource& src, const char* what) {
  std::string message = src.name() + " ended before " + what;
  if (src.line_number() > 0) message += ", after line " + std::to_string(src.line_number());
  return message;
}

}  // namespace

void FreeInput::read(const std::vector<Target>& targets) {
  std::string line;
  if (!src_.next(line)) throw ReadError(ended_message(src_, "all values were read"));
  size_t pos = 0;
  size_t k = 0;
  // A comma at the start of the read, or a second comma with only blanks
  // (line ends included) since the last one, stands for an empty value.
  bool empty_value_at_comma = true;

  auto fail = [&](const std::string& text, detail::NumberError error) {
    throw ReadError("read error in " + src_.name() + ", line " + std::to_string(src_.line_number()) + ": " +
                    detail::number_message(text, error));
  };

  auto assign = [&](const Target& target, const std::string& text, bool quoted) {
    if (std::string* const* s = std::get_if<std::string*>(&target)) {
      **s = text;
      return;
    }
    if (quoted) fail(text, detail::NumberError::NotNumber);
    if (int* const* i = std::get_if<int*>(&target)) {
      long long value = 0;
      detail::NumberError error = detail::to_integer(text, value);
      if (error == detail::NumberError::None && (value < INT_MIN || value > INT_MAX)) {
        error = detail::NumberError::OutOfRange;
      }
      if (error != detail::NumberError::None) fail(text, error);
      **i = static_cast<int>(value);
      return;
    }
    double value = 0;
    const detail::NumberError error = detail::to_real(text, 0, value);
    if (error != detail::NumberError::None) fail(text, error);
    *std::get<double*>(target) = value;
  };

  // An answer that leaves a target without its value.
  auto no_value = [&](const char* how) {
    if (!every_value_) return;
    throw ReadError("read error in " + src_.name() + ", line " + std::to_string(src_.line_number()) + ": " +
                    how + " gives no value; every answer must give its value");
  };

  for (const Target& target : targets) {
    const bool null_pointer = std::visit([](auto* p) { return p == nullptr; }, target);
    if (null_pointer) throw std::invalid_argument("free-format read into a null target");
  }

  while (k < targets.size()) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    if (pos == line.size()) {  // a line end separates like a blank
      if (!src_.next(line)) throw ReadError(ended_message(src_, "all values were read"));
      pos = 0;
      continue;
    }
    const char c = line[pos];
    if (c == ',') {
      if (empty_value_at_comma) {
        no_value("an empty value");
        ++k;
      }
      empty_value_at_comma = true;
      ++pos;
      continue;
    }
    if (c == '/') {  // the targets not yet read keep their values
      no_value("'/'");
      return;
    }
    empty_value_at_comma = false;

    // r* before a value repeats it; r* alone is r empty values.
    size_t repeat = 1;
    size_t q = pos;
    while (q < line.size() && line[q] >= '0' && line[q] <= '9') ++q;
    if (q > pos && q < line.size() && line[q] == '*') {
      const std::string count = line.substr(pos, q - pos);
      repeat = count.size() > 6 ? 1000000 : std::stoul(count);
      if (repeat == 0) fail(line.substr(pos, q + 1 - pos), detail::NumberError::NotNumber);
      pos = q + 1;
      if (pos == line.size() || ends_unquoted(line[pos])) {
        no_value("an empty value");
        k += repeat;
        continue;
      }
    }

    std::string text;
    bool quoted = false;
    if (line[pos] == '\'' || line[pos] == '"') {
      const char quote = line[pos++];
      quoted = true;
      while (true) {
        if (pos == line.size()) {  // a quoted text goes on at the next line
          if (!src_.next(line)) throw ReadError(ended_message(src_, "all values were read"));
          pos = 0;
          continue;
        }
        const char t = line[pos++];
        if (t == quote) {
          if (pos < line.size() && line[pos] == quote) {
            text += quote;
            ++pos;
            continue;
          }
          break;
        }
        text += t;
      }
    } else {
      const size_t begin = pos;
      while (pos < line.size() && !ends_unquoted(line[pos])) ++pos;
      text = line.substr(begin, pos - begin);
    }
    for (size_t r = 0; r < repeat && k < targets.size(); ++r) assign(targets[k++], text, quoted);
  }
}

std::string FreeInput::read_line() {
  std::string line;
  if (!src_.next(line)) throw ReadError(ended_message(src_, "a line was read"));
  return line;
}

}  // namespace uvwp::records
