// Reading fixed-column records: single number fields, a line source with its
// name and line counter, and whole record groups read with a layout.
#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>

#include "records/layout_walk.hpp"
#include "records/number_text.hpp"

namespace uvwp::records {

namespace detail {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string without_blanks(std::string_view text) {
  std::string t;
  for (char c : text) {
    if (!is_blank(c)) t += c;
  }
  return t;
}

}  // namespace

NumberError to_integer(std::string_view text, long long& value) {
  const std::string t = without_blanks(text);
  if (t.empty()) {
    value = 0;
    return NumberError::None;
  }
  size_t p = 0;
  const bool negative = t[0] == '-';
  if (t[0] == '+' || t[0] == '-') ++p;
  if (p == t.size()) return NumberError::NotNumber;
  unsigned long long magnitude = 0;
  const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
  bool overflow = false;
  for (size_t i = p; i < t.size(); ++i) {
    if (!is_digit(t[i])) {
      // A real number where an integer belongs is told apart from garbage.
      double ignored = 0;
      return to_real(t, 0, ignored) == NumberError::None ? NumberError::NotInteger : NumberError::NotNumber;
    }
    const unsigned digit = static_cast<unsigned>(t[i] - '0');
    if (magnitude > (limit - digit) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + digit;
  }
  if (overflow) return NumberError::OutOfRange;
  value = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
  return NumberError::None;
}

NumberError to_real(std::string_view text, int d, double& value) {
  const std::string t = without_blanks(text);
  if (t.empty()) {
    value = 0;
    return NumberError::None;
  }
  size_t p = 0;
  const bool negative = t[0] == '-';
  if (t[0] == '+' || t[0] == '-') ++p;
  // Mantissa: digits with at most one point, at least one digit.
  std::string digits;
  bool point = false;
  int decimals = 0;
  for (; p < t.size(); ++p) {
    const char c = t[p];
    if (is_digit(c)) {
      digits += c;
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return NumberError::NotNumber;
  // Exponent: E or D and an optionally signed integer, or a sign and an integer.
  long long exponent = 0;
  if (p < t.size()) {
    const char c = t[p];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++p;
    } else if (c != '+' && c != '-') {
      return NumberError::NotNumber;
    }
    bool exponent_negative = false;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) exponent_negative = t[p++] == '-';
    if (p == t.size()) return NumberError::NotNumber;
    for (; p < t.size(); ++p) {
      if (!is_digit(t[p])) return NumberError::NotNumber;
      if (exponent < 100000) exponent = exponent * 10 + (t[p] - '0');  // far beyond any double
    }
    if (exponent_negative) exponent = -exponent;
  }
  // Without a point the last d digits are the decimals.
  if (!point) decimals = d;
  const long long scale = exponent - decimals;
  const std::string normal = digits + "e" + std::to_string(scale);
  double magnitude = 0;
  auto r = std::from_chars(normal.data(), normal.data() + normal.size(), magnitude);
  if (r.ec == std::errc::result_out_of_range) {
    // Tell an overflow from an underflow by the place of the leading digit.
    const size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos) {
      magnitude = 0;
    } else {
      const long long place = static_cast<long long>(digits.size() - lead) + scale;
      if (place > 0) return NumberError::OutOfRange;
      magnitude = 0;
    }
  } else if (r.ec != std::errc() || r.ptr != normal.data() + normal.size()) {
    return NumberError::NotNumber;
  }
  if (std::isinf(magnitude)) return NumberError::OutOfRange;
  value = negative ? -magnitude : magnitude;
  return NumberError::None;
}

std::string number_message(std::string_view text, NumberError error) {
  size_t b = 0, e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  std::string quoted;
  quoted.reserve(e - b + 2);
  quoted.append(1, '\'').append(text.substr(b, e - b)).append(1, '\'');
  switch (error) {
    case NumberError::NotInteger:
      return quoted + " is not an integer";
    case NumberError::OutOfRange:
      return quoted + " is out of range";
    default:
      return quoted + " is not a number";
  }
}

}  // namespace detail

long long parse_int(std::string_view field) {
  long long value = 0;
  const detail::NumberError error = detail::to_integer(field, value);
  if (error != detail::NumberError::None) throw std::invalid_argument(detail::number_message(field, error));
  return value;
}

double parse_real(std::string_view field, int d) {
  double value = 0;
  const detail::NumberError error = detail::to_real(field, d, value);
  if (error != detail::NumberError::None) throw std::invalid_argument(detail::number_message(field, error));
  return value;
}

bool LineSource::at_end() { return in_.peek() == std::char_traits<char>::eof(); }

bool LineSource::next(std::string& line) {
  if (!std::getline(in_, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A UTF-8 byte-order mark before the first line is not part of its text.
  if (line_ == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  ++line_;
  return true;
}

namespace {

class Reader : public detail::LayoutVisitor {
 public:
  Reader(LineSource& in, const Layout& layout, const std::vector<Target>& targets)
      : in_(in), layout_(layout), targets_(targets) {}

  bool more() const override { return next_ < targets_.size(); }

  void data(const Edit& item) override {
    current_line();
    const Target& target = targets_[next_++];
    if (item.kind == Edit::Kind::A) {
      std::string* text = as<std::string*>(target, item);
      // A bare A takes as many characters as the text holds, or the rest of
      // the line when it is empty.
      const size_t n = item.w > 0       ? static_cast<size_t>(item.w)
                       : !text->empty() ? text->size()
                                        : (col_ < line_.size() ? line_.size() - col_ : 0);
      *text = columns(n);
      return;
    }
    const std::string field = columns(static_cast<size_t>(item.w));
    if (item.kind == Edit::Kind::I) {
      int* target_int = as<int*>(target, item);
      long long value = 0;
      detail::NumberError error = detail::to_integer(field, value);
      if (error == detail::NumberError::None && (value < INT_MIN || value > INT_MAX)) {
        error = detail::NumberError::OutOfRange;
      }
      if (error != detail::NumberError::None) fail(field, error);
      *target_int = static_cast<int>(value);
      return;
    }
    double* target_real = as<double*>(target, item);
    double value = 0;
    const detail::NumberError error = detail::to_real(field, item.d, value);
    if (error != detail::NumberError::None) fail(field, error);
    *target_real = value;
  }

  void control(const Edit& item) override {
    switch (item.kind) {
      case Edit::Kind::X:
        current_line();
        col_ += static_cast<size_t>(item.repeat);
        break;
      case Edit::Kind::Slash:
        pending_ += item.repeat;
        break;
      case Edit::Kind::Literal:
        throw std::invalid_argument("layout \"" + layout_.notation() + "\": a literal cannot be read");
      default:
        break;
    }
  }

  void next_record() override { ++pending_; }

  // The group's first line is read even when no field needed it; lines that
  // trailing slashes skip are taken as far as they exist.
  void finish() {
    if (!started_) current_line();
    while (pending_ > 0 && in_.next(line_)) --pending_;
  }

 private:
  // Makes the line that the next field reads from the current one.
  void current_line() {
    while (pending_ > 0) {
      if (!in_.next(line_)) {
        throw ReadError("end of file in " + in_.name() + " after line " + std::to_string(in_.line_number()));
      }
      --pending_;
      col_ = 0;
      started_ = true;
    }
  }

  // The next n columns; a short line reads as padded with blanks.
  std::string columns(size_t n) {
    std::string field = col_ < line_.size() ? line_.substr(col_, n) : std::string();
    field.resize(n, ' ');
    col_ += n;
    return field;
  }

  [[noreturn]] void fail(const std::string& field, detail::NumberError error) const {
    throw ReadError("read error in " + in_.name() + ", line " + std::to_string(in_.line_number()) + ": " +
                    detail::number_message(field, error));
  }

  template <class P>
  P as(const Target& target, const Edit& item) const {
    const P* p = std::get_if<P>(&target);
    if (p == nullptr || *p == nullptr) {
      throw std::invalid_argument("layout \"" + layout_.notation() + "\": target " + std::to_string(next_) +
                                  " does not fit " + detail::item_name(item));
    }
    return *p;
  }

  LineSource& in_;
  const Layout& layout_;
  const std::vector<Target>& targets_;
  size_t next_ = 0;
  std::string line_;
  size_t col_ = 0;
  int pending_ = 1;  // lines to move on before the next field: a read begins at a new line
  bool started_ = false;
};

}  // namespace

void get(LineSource& in, const Layout& layout, const std::vector<Target>& targets) {
  Reader reader(in, layout, targets);
  detail::walk_layout(layout, reader);
  reader.finish();
}

}  // namespace uvwp::records
