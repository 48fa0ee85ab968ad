// Parsing of the field notation and the walk over a parsed layout.
#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "records/layout_walk.hpp"

namespace uvwp::records {

namespace {

// A recursive-descent parser over the notation with the blanks outside
// literals removed (blanks are not significant between items).
class Parser {
 public:
  // Blanks inside quotes are kept and all others dropped, so "1X, 'a b'" becomes "1X,'a b'". The
  // parsing methods therefore never have to skip blanks.
  explicit Parser(std::string_view notation) : notation_(notation) {
    char quote = 0;
    for (char c : notation) {
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == ' ' || c == '\t') {
        continue;
      }
      s_ += c;
    }
    // Literals are re-read from s_, so doubled quotes survive: "a''b" closes
    // and reopens the quote above, which keeps both characters.
  }

  std::vector<Edit> parse() {
    size_t begin = 0, end = s_.size();
    // A layout wrapped as a whole in parentheses: "(1X, 'a', I5)".
    if (end >= 2 && s_[0] == '(' && matching_paren(0) == end - 1) {
      // Left wrapped, the whole layout would be one group: '$' would be refused inside it, and
      // "(I5,2(F8.3))" would be reused from I5 instead of from 2(F8.3).
      begin = 1;
      --end;
    }
    p_ = begin;
    end_ = end;
    std::vector<Edit> items = parse_list(false);
    // Only the top level needs checking, because parse_item refuses '$' within a group.
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind == Edit::Kind::Dollar && i + 1 != items.size()) fail("'$' must end the layout");
    }
    return items;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw std::invalid_argument("bad layout \"" + notation_ + "\": " + why);
  }

  // Index of the ')' that closes the '(' at `open`, ignoring parentheses in quotes. In "(1X),(I5)"
  // it gives 3, not the last index, so parse strips nothing. The npos for an unclosed '(' never
  // equals end - 1 either, which leaves the error to parse_list.
  size_t matching_paren(size_t open) const {
    int depth = 0;
    char quote = 0;
    for (size_t i = open; i < s_.size(); ++i) {
      char c = s_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth == 0) return i;
      }
    }
    return std::string::npos;
  }

  bool at_end() const { return p_ >= end_; }
  // The '\0' at the end matches no item character, so callers can compare the result without
  // testing at_end first.
  char peek() const { return at_end() ? '\0' : s_[p_]; }

  // Digits at the cursor as a number, or -1 when there are none.
  int number() {
    if (at_end() || !std::isdigit(static_cast<unsigned char>(peek()))) return -1;
    long long n = 0;
    while (!at_end() && std::isdigit(static_cast<unsigned char>(peek()))) {
      n = n * 10 + (s_[p_++] - '0');
      // Tested after each digit, so n stays at or below 10000009 and cannot overflow however many
      // digits follow; 1000000 itself is accepted.
      if (n > 1000000) fail("number too large");
    }
    return static_cast<int>(n);
  }

  // Reads items up to the end or a ')', which it leaves for parse_item to consume. An empty list
  // is returned without complaint: parse accepts it for the whole layout, while parse_item refuses
  // it for a group.
  std::vector<Edit> parse_list(bool in_group) {
    std::vector<Edit> items;
    bool comma_ok = false;    // an item precedes: a comma may follow
    bool need_comma = false;  // an item other than a slash precedes
    bool after_comma = false;
    while (true) {
      if (at_end() || peek() == ')') {
        if (after_comma) fail("item missing after ','");
        if (at_end() && in_group) fail("unclosed '('");
        if (!at_end() && !in_group) fail("unmatched ')'");
        return items;
      }
      if (peek() == ',') {
        if (!comma_ok) fail("item missing before ','");
        ++p_;
        // Clearing comma_ok makes a second comma in a row fail, just as one at the start of a list
        // does; after_comma catches a comma with nothing behind it.
        comma_ok = need_comma = false;
        after_comma = true;
        continue;
      }
      // A slash or '$' needs no comma around it; every other item does.
      if (need_comma && peek() != '/' && peek() != '$' && !next_is_slash()) fail("',' missing");
      Edit item = parse_item(in_group);
      // After a slash the next item may follow directly, as in "I5/F8.2", but a comma is still
      // accepted because comma_ok is set for every item.
      need_comma = item.kind != Edit::Kind::Slash;
      comma_ok = true;
      after_comma = false;
      items.push_back(std::move(item));
    }
  }

  // True when the cursor is at a repeat count followed by a slash ("2/").
  bool next_is_slash() const {
    // Looks ahead without moving p_, so that parse_list can let "1X2/" pass without a comma and
    // parse_item still finds the count to read.
    size_t q = p_;
    while (q < end_ && std::isdigit(static_cast<unsigned char>(s_[q]))) ++q;
    return q > p_ && q < end_ && s_[q] == '/';
  }

  Edit parse_item(bool in_group) {
    Edit e;
    // number() gives -1 for a missing count, which becomes a repeat of 1, while a written 0 is
    // refused. Every item thus has a repeat of at least 1, and walk_items reaches each group's
    // contents.
    int count = number();
    if (count == 0) fail("repeat count 0");
    bool counted = count > 0;
    e.repeat = counted ? count : 1;
    if (at_end()) fail("item missing after repeat count");
    char c = peek();
    if (c == '(') {
      ++p_;
      e.kind = Edit::Kind::Group;
      // Recursion through parse_list handles nested groups; true makes the list end at ')' and not
      // at the end of the layout.
      e.group = parse_list(true);
      if (peek() != ')') fail("unclosed '('");
      ++p_;
      if (e.group.empty()) fail("empty group");
      return e;
    }
    if (c == '\'' || c == '"') {
      e.kind = Edit::Kind::Literal;
      e.text = literal();
      return e;
    }
    if (c == '/') {
      e.kind = Edit::Kind::Slash;
      ++p_;
      // Slashes in a row are one item: "//" ends two records.
      while (true) {
        // Counts add up over the run: "/2//" starts at 1, adds 2 for "2/" and 1 for the last
        // slash, giving 4.
        if (peek() == '/') {
          ++p_;
          ++e.repeat;
        } else if (next_is_slash()) {
          int more = number();
          ++p_;
          e.repeat += more;
        } else {
          break;
        }
      }
      return e;
    }
    if (c == '$') {
      if (counted) fail("repeat count before '$'");
      if (in_group) fail("'$' inside a group");
      ++p_;
      e.kind = Edit::Kind::Dollar;
      return e;
    }
    ++p_;
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'X':
        e.kind = Edit::Kind::X;
        return e;
      case 'A':
        e.kind = Edit::Kind::A;
        // A without a width is stored as w = 0, the value that item_name prints as a bare "A".
        e.w = std::max(number(), 0);
        if (peek() == '.') fail("A takes no '.d'");
        return e;
      case 'I':
        e.kind = Edit::Kind::I;
        e.w = width("I");
        if (peek() == '.') fail("Iw.m is not supported");
        return e;
      case 'F':
        e.kind = Edit::Kind::F;
        break;
      case 'E':
        e.kind = Edit::Kind::E;
        break;
      case 'D':
        e.kind = Edit::Kind::D;
        break;
      case 'G':
        e.kind = Edit::Kind::G;
        break;
      default:
        // fail does not return, so only F, E, D and G get past the switch to the w.d part below.
        fail(std::string("unknown item '") + c + "'");
    }
    const char* letter = e.kind == Edit::Kind::F   ? "F"
                         : e.kind == Edit::Kind::E ? "E"
                         : e.kind == Edit::Kind::D ? "D"
                                                   : "G";
    e.w = width(letter);
    if (peek() != '.') fail(std::string(letter) + " needs w.d");
    ++p_;
    // A missing d comes back as -1 and is refused, as in "F8."; "F8.0" is valid, but E, D and G
    // need at least one digit.
    e.d = number();
    if (e.d < 0) fail(std::string(letter) + " needs w.d");
    if (e.kind != Edit::Kind::F && e.d < 1) fail(std::string(letter) + " needs d >= 1");
    return e;
  }

  int width(const char* letter) {
    int w = number();
    if (w < 1) fail(std::string(letter) + " needs a width");
    return w;
  }

  // Starts on the opening quote and leaves the cursor behind the closing one. 'it''s' gives it's:
  // the first quote of the pair is followed by another, so one is kept and reading goes on. The
  // other kind of quote is ordinary text.
  std::string literal() {
    char quote = s_[p_++];
    std::string text;
    while (true) {
      if (at_end()) fail("unclosed literal");
      char c = s_[p_++];
      if (c == quote) {
        if (peek() == quote) {  // doubled quote: one quote character
          text += quote;
          ++p_;
          continue;
        }
        return text;
      }
      text += c;
    }
  }

  // The layout as given, blanks included, for error messages; the cursor runs over s_ instead.
  std::string notation_;
  std::string s_;
  size_t p_ = 0;
  // One past the last character to parse. It lies before the final ')' when parse has unwrapped
  // the layout, so tests must use it and not s_.size().
  size_t end_ = 0;
};

}  // namespace

// Each group found overwrites reuse_from_, so the last top-level one stays: "I5,2(F8.3),A" gives
// 1. Groups nested in others are not looked at.
Layout::Layout(std::string_view notation) : notation_(notation) {
  items_ = Parser(notation).parse();
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].kind == Edit::Kind::Group) reuse_from_ = static_cast<int>(i);
  }
}

namespace detail {

// Group counts as no data even when it holds some, so callers must test for it separately and look
// inside.
bool is_data(Edit::Kind kind) {
  switch (kind) {
    case Edit::Kind::I:
    case Edit::Kind::F:
    case Edit::Kind::E:
    case Edit::Kind::D:
    case Edit::Kind::G:
    case Edit::Kind::A:
      return true;
    default:
      return false;
  }
}

namespace {

// Tells walk_layout whether another pass from `from` can use up a value, searching nested groups
// too.
bool has_data(const std::vector<Edit>& items, size_t from) {
  for (size_t i = from; i < items.size(); ++i) {
    if (is_data(items[i].kind)) return true;
    if (items[i].kind == Edit::Kind::Group && has_data(items[i].group, 0)) return true;
  }
  return false;
}

// False when the walk stopped at a data item for want of a value.
bool walk_items(const std::vector<Edit>& items, size_t from, LayoutVisitor& visitor) {
  // Control items are passed on even when no value is left, up to the next data item: with one
  // value, "I5,' km',I5" still gives ' km' before the walk stops. The false return unwinds through
  // all enclosing groups.
  for (size_t i = from; i < items.size(); ++i) {
    const Edit& item = items[i];
    if (item.kind == Edit::Kind::Group) {
      for (int r = 0; r < item.repeat; ++r) {
        if (!walk_items(item.group, 0, visitor)) return false;
      }
    } else if (is_data(item.kind)) {
      for (int r = 0; r < item.repeat; ++r) {
        if (!visitor.more()) return false;
        visitor.data(item);
      }
    } else {
      visitor.control(item);
    }
  }
  return true;
}

}  // namespace

// With "I3,2(F6.1)" and five values, the first pass takes three, next_record is called, and a
// second pass from index 1 takes the other two. Without values, the first pass still delivers the
// control items before the first data item.
void walk_layout(const Layout& layout, LayoutVisitor& visitor) {
  if (!walk_items(layout.items(), 0, visitor)) return;
  const size_t from = layout.reuse_from() < 0 ? 0 : static_cast<size_t>(layout.reuse_from());
  while (visitor.more()) {
    // A pass without data items would use up no value and the loop would never end. "I5,(1X)" with
    // two values gets here: reuse starts at the group, which holds only 1X.
    if (!has_data(layout.items(), from)) {
      throw std::invalid_argument("layout \"" + layout.notation() +
                                  "\" has no item for the remaining values");
    }
    visitor.next_record();
    if (!walk_items(layout.items(), from, visitor)) return;
  }
}

std::string item_name(const Edit& item) {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
  std::string name;
  auto with_width = [&](char letter, bool digits) {
    name += letter;
    name += std::to_string(item.w);
    if (digits) {
      name += '.';
      name += std::to_string(item.d);
    }
    return name;
  };
  switch (item.kind) {
    case Edit::Kind::I:
      return with_width('I', false);
    case Edit::Kind::F:
      return with_width('F', true);
    case Edit::Kind::E:
      return with_width('E', true);
    case Edit::Kind::D:
      return with_width('D', true);
    case Edit::Kind::G:
      return with_width('G', true);
    case Edit::Kind::A:
      return item.w > 0 ? with_width('A', false) : std::string("A");
    default:
      return "item";
  }
}

}  // namespace detail
}  // namespace uvwp::records
