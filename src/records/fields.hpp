// Fixed-column text records in the Fortran-style field notation
// (I, F, E, D, G, A, X, 'text', /, n(...), $) and free-format (list-directed)
// input and output.
//
// A layout is written in the code the way the record descriptions write it:
//
//   static const records::Layout node_record("I8, 3E20.12");
//   records::put(out, node_record, n, x, y, z);
//   records::get(in, node_record, &n, &x, &y, &z);
//
// Items: Iw, Fw.d, Ew.d, Dw.d, Gw.d (d >= 1 for E, D, G), Aw, A, nX, 'text' or
// "text" (a doubled quote stands for one; n'text' is the text n times), '/'
// (n slashes in a row, or n/, end n records), n(...) groups, nested, and '$' as
// the last item. Items are separated by commas (none needed around '/' and
// '$'); blanks outside literals do not matter; the whole layout may be wrapped
// in parentheses.
//
// Writing produces whole records, each ended by '\n' (a layout that ends in '$'
// leaves its last record open). When there are more values than the layout has
// data items, the record is ended and the layout is used again from its last
// top-level group (from its start when it has none). A write ends at the first
// data item that finds no value left, or at the end of the layout: literals,
// blanks and slashes after the last value are still written, so slashes at
// the end of a layout leave empty lines. Unlike the Fortran runtime, nX at the
// end of a record writes its n blanks.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace uvwp::records {

// One edit item of a layout.
struct Edit {
  enum class Kind { I, F, E, D, G, A, X, Literal, Slash, Group, Dollar };
  Kind kind = Kind::X;
  int repeat = 1;           // n in nI5, nX, n(...), or n slashes in a row
  int w = 0;                // field width (0 for a bare A)
  int d = 0;                // digits after the point
  std::string text;         // literal text
  std::vector<Edit> group;  // items of a repeat group
};

class Layout {
 public:
  // Parses the notation, for example "I8, 3E20.12" or
  // "1X, ' Error: Zero or Negative Jacobian. ', I6, G20.5". A malformed
  // notation is a programming error and throws std::invalid_argument.
  explicit Layout(std::string_view notation);

  const std::vector<Edit>& items() const { return items_; }
  // Index into items() of the last top-level group, or -1 when there is none.
  int reuse_from() const { return reuse_from_; }
  const std::string& notation() const { return notation_; }

 private:
  std::string notation_;
  std::vector<Edit> items_;
  int reuse_from_ = -1;
};

// A value to write: int or a 64-bit integer (a step number) for I, double
// for F/E/D/G, text for A.
using Value = std::variant<int, std::int64_t, double, std::string>;

// The records a write produces, each ended by '\n' unless the layout ends in '$'.
std::string format(const Layout& layout, const std::vector<Value>& values);

template <class... V>
void put(std::ostream& out, const Layout& layout, const V&... values) {
  out << format(layout, std::vector<Value>{Value(values)...});
}

// Single fields, as the layouts write them. Rounding is to nearest on the
// exact binary value, ties to even (0.125 in F5.2 is 0.12); a negative value,
// negative zero included, keeps its minus sign; a field that does not fit is w
// asterisks (for G in fixed form, w - 4 asterisks and the 4 blanks).
std::string fmt_i(long long value, int w);
std::string fmt_f(double value, int w, int d);
std::string fmt_e(double value, int w, int d, char letter = 'E');
std::string fmt_g(double value, int w, int d);

// A field that cannot be read, an end of file inside a record group, or a
// console answer that is not a number. The message names the source and line.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads of single fields (the text of exactly the field's columns).
// Blanks are ignored and an all-blank field is 0; without a decimal point the
// last d mantissa digits are decimals; the exponent is E or D and a signed
// integer, or a sign and an integer ("1.5+3"). Throw std::invalid_argument on
// a bad field (no digits, two points, a letter, a value beyond the doubles).
long long parse_int(std::string_view field);
double parse_real(std::string_view field, int d);

// A line-by-line text source with a name and a line counter, for messages.
class LineSource {
 public:
  LineSource(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {}
  // True when no further line can be read.
  bool at_end();
  // The next line without its terminator (a trailing '\r' is dropped too);
  // false at the end of the input.
  bool next(std::string& line);
  // Number of the last line returned (1-based), 0 before the first.
  int line_number() const { return line_; }
  const std::string& name() const { return name_; }

 private:
  std::istream& in_;
  std::string name_;
  int line_ = 0;
};

// A place to read into: int for I, double for F/E/D/G, text for A.
using Target = std::variant<int*, double*, std::string*>;

// Reads one record group with the layout, starting at a new line. Fields are
// taken from the columns of the layout; a short line reads as blank-padded;
// '/' and layout reuse go on at the next line. Aw takes w columns; a bare A
// as many characters as the text already holds, or the rest of the line when
// it is empty. Throws ReadError (naming the source and line) on a bad field or
// when the input ends before the group is complete; a target of the wrong
// kind, or a literal in the layout, is std::invalid_argument.
void get(LineSource& in, const Layout& layout, const std::vector<Target>& targets);

template <class... T>
void get(LineSource& in, const Layout& layout, T*... targets) {
  get(in, layout, std::vector<Target>{Target(targets)...});
}

// Free-format (list-directed) input from a text stream: values separated by
// blanks or commas; a read begins at a new line and continues on the next
// lines until it has all its values (the rest of its last line is dropped);
// '/' ends the read, an empty value between commas leaves its target as it
// was, r*v is r copies of v and r* alone r empty values; text may be quoted
// with ' or " (a doubled quote stands for one) or unquoted, ending at a blank,
// comma or slash. Numbers have no implied decimals; a real accepts an integer
// text, an int refuses a decimal point.
class FreeInput {
 public:
  FreeInput(std::istream& in, std::string name) : src_(in, std::move(name)) {}

  // Throws ReadError naming the source and line on a value that is not a
  // number, or when the input ends before the read is complete.
  void read(const std::vector<Target>& targets);
  template <class... T>
  void read(T*... targets) {
    read(std::vector<Target>{Target(targets)...});
  }

  // The next whole line as text (for names typed at a prompt). Throws
  // ReadError when the input has ended.
  std::string read_line();

  LineSource& source() { return src_; }

  // From now on a read must give every target its value: a '/' or an empty
  // value before the last target is a ReadError (the console's answers).
  void require_every_value() { every_value_ = true; }

 private:
  LineSource src_;
  bool every_value_ = false;
};

// Free-format output: one leading blank, then the items in order (text as it
// is, numbers in a readable decimal form preceded by a blank), then the end
// of the line.
using Item = std::variant<int, std::int64_t, double, std::string>;
std::string free_line(const std::vector<Item>& items);

template <class... V>
void say(std::ostream& out, const V&... items) {
  out << free_line(std::vector<Item>{Item(items)...});
  out.flush();
}

}  // namespace uvwp::records
