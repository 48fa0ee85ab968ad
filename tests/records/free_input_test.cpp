// Free-format (list-directed) input.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "records/fields.hpp"

namespace uvwp::records {
namespace {

// Reads three ints (preset to -1) from `text`.
std::vector<int> three_ints(const std::string& text) {
  std::istringstream in(text);
  FreeInput free(in, "the console");
  // No case below gives -1 as input, so a -1 left in the result means the read did not touch that
  // target.
  std::vector<int> v(3, -1);
  free.read(&v[0], &v[1], &v[2]);
  return v;
}

// An empty value and a repeat both use up targets. In "1,2*,3" the 1 fills the first, 2* passes
// over the other two, and the 3 is never reached.
TEST(FreeInput, SeparatorsEmptyValuesRepeatsAndSlash) {
  struct Case {
    const char* text;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"1 2 3", {1, 2, 3}},
      {"   1    2   3   ", {1, 2, 3}},
      {"1,2,3", {1, 2, 3}},
      {"1 , 2 ,3", {1, 2, 3}},
      {"\t1\t2\t3\r", {1, 2, 3}},
      {"1,,3", {1, -1, 3}},  // an empty value leaves its target
      {"1, ,3", {1, -1, 3}},
      {",2,3", {-1, 2, 3}},    // a comma at the start of the read
      {"1,\n,3", {1, -1, 3}},  // a line end between two commas
      {"1,\n2,3", {1, 2, 3}},
      {"2*5 7", {5, 5, 7}},
      {"3*9", {9, 9, 9}},
      {"2* 7", {-1, -1, 7}},  // r* alone: r empty values
      {"1,2*,3", {1, -1, -1}},
      {"4 /", {4, -1, -1}},  // a slash ends the read
      {"4,5/6", {4, 5, -1}},
      {"/", {-1, -1, -1}},
      {"1\n\n   \n2\n3", {1, 2, 3}},  // the read goes on over lines
      {"+1 -2 0003", {1, -2, 3}},
      {"1 2 3 4 5", {1, 2, 3}},
  };
  // Each case gets a fresh stream and reader, so the unread 4 and 5 of the last one cannot reach
  // another read.
  for (const Case& c : cases) EXPECT_EQ(three_ints(c.text), c.expected) << c.text;
}

// One reader serves three calls in turn, and each must start on a new line: the first leaves
// "extra ignored" behind, and the second must not pick it up.
TEST(FreeInput, RealsTextAndNewLines) {
  std::istringstream in(
      "15 1.5E2 -.5 1.5D3 1.5+3 7. extra ignored\n"
      "'a b', \"it\"\"s\" plain 'x''y' input.dat,2*'r'\n"
      "  name with blanks  \n");
  FreeInput free(in, "the console");
  double r[6] = {};
  free.read(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
  // No implied decimals: 15 is 15.0 for a real.
  EXPECT_EQ(r[0], 15.0);
  EXPECT_EQ(r[1], 150.0);
  EXPECT_EQ(r[2], -0.5);
  EXPECT_EQ(r[3], 1500.0);
  // A sign after the digits starts an exponent without a letter: 1.5+3 is 1.5 times 10^3.
  EXPECT_EQ(r[4], 1500.0);
  EXPECT_EQ(r[5], 7.0);
  std::string t[7];
  // Six items fill seven strings because 2*'r' supplies the last two.
  free.read(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6]);
  EXPECT_EQ(t[0], "a b");
  EXPECT_EQ(t[1], "it\"s");
  EXPECT_EQ(t[2], "plain");
  EXPECT_EQ(t[3], "x'y");
  EXPECT_EQ(t[4], "input.dat");
  EXPECT_EQ(t[5], "r");
  EXPECT_EQ(t[6], "r");
  EXPECT_EQ(free.read_line(), "  name with blanks  ");
  EXPECT_EQ(free.source().line_number(), 3);
}

TEST(FreeInput, MixedTargetsAndQuotedTextOverLines) {
  std::istringstream in("3, 0.25, 'two\nlines', rest\n");
  FreeInput free(in, "the console");
  int n = 0;
  double x = 0;
  std::string s, u;
  free.read(&n, &x, &s, &u);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(x, 0.25);
  // The line end inside the quotes adds no character, not even a blank.
  EXPECT_EQ(s, "twolines");
  EXPECT_EQ(u, "rest");
}

TEST(FreeInput, ErrorsNameTheSourceAndLine) {
  auto message = [](const std::string& text, auto... targets) {
    std::istringstream in(text);
    FreeInput free(in, "the console");
    try {
      free.read(targets...);
    } catch (const ReadError& e) {
      // Both returns build a std::string so that the lambda deduces a single return type, and the
      // text outlives the exception.
      return std::string(e.what());
    }
    return std::string("no error");
  };
  int n = 0, m = 0;
  double x = 0;
  EXPECT_EQ(message("\n\n abc\n", &n), "read error in the console, line 3: 'abc' is not a number");
  EXPECT_EQ(message("1.5\n", &n), "read error in the console, line 1: '1.5' is not an integer");
  EXPECT_EQ(message("1 x\n", &x, &n), "read error in the console, line 1: 'x' is not a number");
  // Quotes make the item text, so even a lone digit is refused for an integer.
  EXPECT_EQ(message("'5'\n", &n), "read error in the console, line 1: '5' is not a number");
  EXPECT_EQ(message("1.2.3\n", &x), "read error in the console, line 1: '1.2.3' is not a number");
  EXPECT_EQ(message("99999999999\n", &n), "read error in the console, line 1: '99999999999' is out of range");
  EXPECT_EQ(message("1\n", &n, &m), "the console ended before all values were read, after line 1");
  // With no line read there is no line number to report, so the message drops its ending.
  EXPECT_EQ(message("", &n), "the console ended before all values were read");
  // An unclosed quote keeps looking on further lines, so it fails as an early end of input.
  EXPECT_EQ(message("'open\n", &n), "the console ended before all values were read, after line 1");

  std::istringstream in("1\n");
  FreeInput free(in, "the console");
  free.read(&n);
  // The read above used up the only line, and read_line throws at the end instead of returning an
  // empty string.
  EXPECT_THROW(free.read_line(), ReadError);
}

}  // namespace
}  // namespace uvwp::records
