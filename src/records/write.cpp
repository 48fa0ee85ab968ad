// Writing records: the number fields I, F, E, D, G, text fields, and whole
// records from a layout; free-format lines for the console.
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "records/layout_walk.hpp"

namespace uvwp::records {

namespace {

std::string stars(int w) { return std::string(static_cast<size_t>(std::max(w, 0)), '*'); }

// Text wider than the field is never cut: the whole field becomes stars, so "123" in width 2 gives
// "**" and not a wrong number.
std::string right(const std::string& text, int w) {
  if (static_cast<int>(text.size()) > w) return stars(w);
  return std::string(static_cast<size_t>(w) - text.size(), ' ') + text;
}

// Infinity and NaN as the Fortran runtime writes them: the longest form that fits.
std::string non_finite(double value, int w) {
  if (std::isnan(value)) return w < 3 ? stars(w) : right("NaN", w);
  // The minus sign needs a column of its own, so -Infinity takes 9 columns where Infinity takes 8.
  // At w = 8 the negative value is therefore "    -Inf", and at w = 3 it is "***".
  if (value < 0) return w < 4 ? stars(w) : right(w < 9 ? "-Inf" : "-Infinity", w);
  return w < 3 ? stars(w) : right(w < 8 ? "Inf" : "Infinity", w);
}

// |value| to `d` significant digits: the digits and the exponent x of the
// mantissa form 0.ddd x 10^x (a carry such as 0.99996 -> 0.1000E+01 is
// already in x). Ties are broken to even on the exact binary value.
void significant(double magnitude, int d, std::string& digits, int& x) {
  // Zero is handled apart because the general path adds 1 to the exponent and would give 0.000E+01
  // instead of 0.000E+00.
  if (magnitude == 0) {
    digits.assign(static_cast<size_t>(d), '0');
    x = 0;
    return;
  }
  std::vector<char> buf(static_cast<size_t>(d) + 32);
  auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::scientific, d - 1);
  if (r.ec != std::errc()) throw std::logic_error("scientific conversion failed");
  std::string s(buf.data(), r.ptr);  // "D.DDDe+XX"
  size_t e = s.find('e');
  digits.clear();
  for (size_t i = 0; i < e; ++i) {
    if (s[i] != '.') digits += s[i];
  }
  // The conversion puts one digit before the point and the record form puts none, so the exponent
  // goes up by one. For 1234.5 with d = 3, "1.23e+03" gives digits "123" and x = 4, that is
  // 0.123E+04.
  x = std::stoi(s.substr(e + 1)) + 1;
}

}  // namespace

// The minus sign counts towards the width: -12 fits w = 3 but fills w = 2 with stars.
std::string fmt_i(long long value, int w) {
  if (w < 1) throw std::invalid_argument("I needs a width");
  return right(std::to_string(value), w);
}

std::string fmt_f(double value, int w, int d) {
  if (w < 1 || d < 0) throw std::invalid_argument("F needs w >= 1, d >= 0");
  if (!std::isfinite(value)) return non_finite(value, w);
  // The sign is taken from the value before rounding, so -0.001 with w = 6, d = 2 is written "
  // -0.00", and negative zero keeps its minus too.
  const bool negative = std::signbit(value);
  // The largest double has 309 digits before the point; the rest of the 340 leaves room for the
  // point, beside the d decimals.
  std::vector<char> buf(static_cast<size_t>(d) + 340);
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::fixed, d);
  if (r.ec != std::errc()) throw std::logic_error("fixed conversion failed");
  std::string body(buf.data(), r.ptr);  // "123.45", "0.12", or "2" when d = 0
  if (d == 0) body += '.';
  const int sign = negative ? 1 : 0;
  // The zero before the point goes only when the field is too narrow for it,
  // and only when digits follow the point (a field keeps at least one digit).
  if (sign + static_cast<int>(body.size()) > w && d > 0 && body[0] == '0' && body[1] == '.') body.erase(0, 1);
  return right((negative ? "-" : "") + body, w);
}

std::string fmt_e(double value, int w, int d, char letter) {
  if (w < 1 || d < 1) throw std::invalid_argument("E and D need w >= 1, d >= 1");
  if (!std::isfinite(value)) return non_finite(value, w);
  const bool negative = std::signbit(value);
  std::string digits;
  int x = 0;
  significant(std::fabs(value), d, digits, x);
  const int ax = std::abs(x);
  std::string exponent;
  // Both exponent forms take four characters: up to 99 the letter, sign and two digits (E+04),
  // from 100 on the sign and three digits without the letter (-119). The body thus has the same
  // length for every exponent written.
  if (ax <= 99) {
    exponent = std::string(1, letter) + (x < 0 ? '-' : '+') + (ax < 10 ? "0" : "") + std::to_string(ax);
  } else if (ax <= 999) {
    exponent = std::string(1, x < 0 ? '-' : '+') + std::to_string(ax);
  } else {
    return stars(w);
  }
  std::string body = "0." + digits + exponent;
  const int sign = negative ? 1 : 0;
  // The zero before the point is given up when the field is too narrow. With w = 9, d = 3, -1.5
  // would need 10 columns as -0.150E+01 and becomes "-.150E+01". If that is still too wide,
  // right() returns stars.
  if (sign + static_cast<int>(body.size()) > w) body.erase(0, 1);
  return right((negative ? "-" : "") + body, w);
}

std::string fmt_g(double value, int w, int d) {
  if (w < 1 || d < 1) throw std::invalid_argument("G needs w >= 1, d >= 1");
  if (!std::isfinite(value)) return non_finite(value, w);
  // The fixed form needs room besides its 4 trailing blanks.
  if (w <= 4) return stars(w);
  const std::string blanks4 = "    ";
  // Zero is written with d - 1 decimals, "0.000" for d = 4. The general path would see x = 0 and
  // write d decimals.
  if (value == 0) return fmt_f(value, w - 4, d - 1) + blanks4;
  std::string digits;
  int x = 0;
  significant(std::fabs(value), d, digits, x);
  // The choice uses x after rounding to d digits. With w = 12, d = 4, 12.34 has x = 2 and is
  // written with 2 decimals in 8 columns, then 4 blanks where an exponent would stand. 9999.96
  // rounds up to 0.1000E+05, so x = 5 exceeds d and the E form is used.
  if (0 <= x && x <= d) return fmt_f(value, w - 4, d - x) + blanks4;
  return fmt_e(value, w, d);
}

namespace {

// Builds the text in out_ as walk_layout calls it for each item. Only data() moves next_, the
// position in the values. The layout and the values are held by reference and must outlive the
// writer.
class Writer : public detail::LayoutVisitor {
 public:
  Writer(const Layout& layout, const std::vector<Value>& values) : layout_(layout), values_(values) {}

  bool more() const override { return next_ < values_.size(); }

  void data(const Edit& item) override {
    // The index is not checked here, so more() must be true before the call. next_ moves on before
    // the conversion, which makes it the value's position counted from 1 in the message of as().
    const Value& v = values_[next_++];
    switch (item.kind) {
      case Edit::Kind::I:
        out_ += fmt_i(integer(v, item), item.w);
        break;
      case Edit::Kind::F:
        out_ += fmt_f(as<double>(v, item), item.w, item.d);
        break;
      case Edit::Kind::E:
        out_ += fmt_e(as<double>(v, item), item.w, item.d, 'E');
        break;
      case Edit::Kind::D:
        out_ += fmt_e(as<double>(v, item), item.w, item.d, 'D');
        break;
      case Edit::Kind::G:
        out_ += fmt_g(as<double>(v, item), item.w, item.d);
        break;
      case Edit::Kind::A: {
        const std::string& text = as<std::string>(v, item);
        const size_t w = static_cast<size_t>(item.w);
        if (item.w == 0) {
          out_ += text;
        } else if (text.size() >= w) {
          // Unlike a number, text that is too long is cut, not starred: "abcdef" in width 3 gives
          // "abc". Shorter text is set to the right, and width 0 takes the text whole.
          out_ += text.substr(0, w);  // the first w characters
        } else {
          out_ += std::string(w - text.size(), ' ') + text;
        }
        break;
      }
      default:
        break;
    }
  }

  void control(const Edit& item) override {
    switch (item.kind) {
      case Edit::Kind::X:
        out_.append(static_cast<size_t>(item.repeat), ' ');
        break;
      case Edit::Kind::Literal:
        for (int r = 0; r < item.repeat; ++r) out_ += item.text;
        break;
      case Edit::Kind::Slash:
        out_.append(static_cast<size_t>(item.repeat), '\n');
        break;
      // A Dollar item writes nothing here; finish() looks for it at the end of the layout.
      default:
        break;
    }
  }

  void next_record() override { out_ += '\n'; }

  // Ends the last record, unless the layout's last item is a Dollar, which leaves the line open.
  // Call it once, after the walk, since it moves the text out.
  std::string finish() {
    const auto& items = layout_.items();
    if (items.empty() || items.back().kind != Edit::Kind::Dollar) out_ += '\n';
    return std::move(out_);
  }

 private:
  template <class T>
  const T& as(const Value& v, const Edit& item) const {
    if (const T* p = std::get_if<T>(&v)) return *p;
    // Indexed by v.index(), so the names must stay in the order of the alternatives of Value.
    static const char* const kind_names[] = {"an int", "a 64-bit integer", "a double", "a string"};
    throw std::invalid_argument("layout \"" + layout_.notation() + "\": value " + std::to_string(next_) +
                                " for " + detail::item_name(item) + " is " + kind_names[v.index()]);
  }

  const Layout& layout_;
  // Takes either integer type. Any other value goes on to as<int>(), which throws, so a double is
  // never silently truncated.
  long long integer(const Value& v, const Edit& item) const {
    if (const std::int64_t* p = std::get_if<std::int64_t>(&v)) return *p;
    return as<int>(v, item);
  }

  const std::vector<Value>& values_;
  size_t next_ = 0;
  std::string out_;
};

}  // namespace

std::string format(const Layout& layout, const std::vector<Value>& values) {
  Writer writer(layout, values);
  detail::walk_layout(layout, writer);
  return writer.finish();
}

namespace {

// A short decimal form that reads back as the same double.
std::string free_real(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // Zero lies below the fixed range and would otherwise come out as "0.0E+00".
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  const double a = std::fabs(value);
  if (a >= 1e-4 && a < 1e15) {
    // Without a precision, to_chars gives the fewest digits that read back as the same double.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    // A whole number gets ".0", so that 5.0 is not mistaken for an integer.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string s(buf, r.ptr);  // "1.5e-07", "1e+20"
  size_t e = s.find('e');
  std::string mantissa = s.substr(0, e);
  if (mantissa.find('.') == std::string::npos) mantissa += ".0";
  return mantissa + "E" + s.substr(e + 1);
}

}  // namespace

// Each number brings one blank before it, while strings are added as they are: "N =" and 5 give "
// N = 5", and two strings in a row run together unless they hold their own blanks.
std::string free_line(const std::vector<Item>& items) {
  std::string line = " ";
  for (const Item& item : items) {
    if (const std::string* text = std::get_if<std::string>(&item)) {
      line += *text;
    } else if (const int* i = std::get_if<int>(&item)) {
      line += ' ' + std::to_string(*i);
    } else if (const std::int64_t* n = std::get_if<std::int64_t>(&item)) {
      line += ' ' + std::to_string(*n);
    } else {
      line += ' ' + free_real(std::get<double>(item));
    }
  }
  line += '\n';
  return line;
}

}  // namespace uvwp::records
