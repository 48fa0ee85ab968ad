// Writing fields and whole records with layouts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "records/fields.hpp"

namespace uvwp::records {
namespace {

struct RealCase {
  const char* item;
  double value;
  const char* expected;
};

// The worked examples of the notation, plus the edges of each rule.
TEST(WriteFields, WorkedExamplesAndEdges) {
  const RealCase cases[] = {
      {"F10.4", 12.5, "   12.5000"},
      {"F10.4", -0.25, "   -0.2500"},
      {"F4.1", 123.45, "****"},
      {"E13.4", 1.0E-120, "   0.1000-119"},
      {"G15.5", 0.05, "    0.50000E-01"},
      {"G10.3", 123.4, "  123.    "},
      {"G15.5", 2.5, "     2.5000    "},
      {"E13.4", 1.5, "   0.1500E+01"},
      {"E13.4", 0.0, "   0.0000E+00"},
      {"D13.4", 1.5, "   0.1500D+01"},
      {"D13.4", 1.0E-120, "   0.1000-119"},
      // The zero before the point goes only when the field is too narrow.
      {"F2.1", 0.5, ".5"},
      {"F3.1", -0.5, "-.5"},
      {"F4.1", -0.5, "-0.5"},
      {"E9.4", 0.5, ".5000E+00"},
      // A field keeps at least one digit.
      {"F2.0", 0.4, "0."},
      {"F1.0", 0.4, "*"},
      // Carries of the rounding.
      {"F6.3", 9.9996, "10.000"},
      {"F5.3", 9.9996, "*****"},
      {"E10.4", 0.99996, "0.1000E+01"},
      {"G10.3", 999.6, " 0.100E+04"},
      {"G10.3", 0.09996, " 0.100    "},
      {"G10.3", 0.09994, " 0.999E-01"},
      // Ties of the exact binary value go to the even digit.
      {"F5.2", 0.125, " 0.12"},
      {"F5.2", 0.375, " 0.38"},
      {"F3.0", 2.5, " 2."},
      // Zero and negative zero; a negative value that rounds to zero keeps its sign.
      {"G15.5", 0.0, "     0.0000    "},
      {"F5.2", -0.0, "-0.00"},
      {"F5.2", -0.001, "-0.00"},
      {"E10.3", -0.0, "-0.000E+00"},
      // Three-digit exponents, largest and smallest doubles.
      {"E10.3", 1.7976931348623157e308, " 0.180+309"},
      {"E10.3", 4.9406564584124654e-324, " 0.494-323"},
      {"E9.3", -1e300, "-.100+301"},
      // A G value whose fixed form does not fit: asterisks in the fixed
      // part, the 4 blanks still follow.
      {"G8.5", 12345.6, "****    "},
      {"G4.1", 0.5, "****"},
      {"F10.1", 1e20, "**********"},
      {"F10.4", std::numeric_limits<double>::infinity(), "  Infinity"},
      {"F4.1", -std::numeric_limits<double>::infinity(), "-Inf"},
      {"F5.1", std::numeric_limits<double>::quiet_NaN(), "  NaN"},
  };
  for (const RealCase& c : cases) {
    EXPECT_EQ(format(Layout(c.item), {c.value}), std::string(c.expected) + "\n") << c.item << " " << c.value;
  }
  EXPECT_EQ(fmt_i(-99, 3), "-99");
  EXPECT_EQ(fmt_i(-100, 3), "***");
  EXPECT_EQ(fmt_i(0, 1), "0");
  EXPECT_EQ(fmt_i(-2147483648LL, 11), "-2147483648");
  EXPECT_EQ(fmt_e(12.5, 12, 4, 'D'), "  0.1250D+02");
  EXPECT_EQ(fmt_g(123.4, 10, 3), "  123.    ");
  EXPECT_EQ(fmt_f(12.5, 10, 4), "   12.5000");
}

TEST(WriteRecords, ItemsLiteralsBlanksAndText) {
  EXPECT_EQ(format(Layout("I8, 3E20.12"), {7, 1.0, -2.0, 0.5}),
            "       7  0.100000000000E+01 -0.200000000000E+01  0.500000000000E+00\n");
  EXPECT_EQ(format(Layout("1X, ' Error: Zero or Negative Jacobian. ', I6, G20.5"), {14, -0.25}),
            "  Error: Zero or Negative Jacobian.     14        -0.25000    \n");
  // Quotes of both kinds, a doubled quote inside, blanks inside kept, and
  // the whole layout wrapped in parentheses.
  EXPECT_EQ(format(Layout("(2X, 'it''s', \"a \"\"b\"\"\", 3'[', 2('-'))"), {}), "  it'sa \"b\"[[[--\n");
  // Aw: the first w characters, or right-justified; A: the whole text.
  EXPECT_EQ(format(Layout("A3, '|', A8, '|', A"),
                   {std::string("abcdef"), std::string("abcdef"), std::string("xy")}),
            "abc|  abcdef|xy\n");
  // Blanks are not significant outside literals; lower case is accepted.
  EXPECT_EQ(format(Layout(" 2 i 3 , f 6 . 2 "), {1, 2, 3.5}), "  1  2  3.50\n");
  // A 64-bit integer (a step number past 2^31) is written whole, or as the
  // field's asterisks when it does not fit; never wrapped.
  EXPECT_EQ(format(Layout("I12, I5, I3"), {std::int64_t{2147483653}, std::int64_t{100000}, std::int64_t{-7}}),
            "  2147483653***** -7\n");
}

TEST(WriteRecords, NineIntegersIn21I7FillSixtyThreeColumns) {
  std::ostringstream out;
  put(out, Layout("21I7"), 1, 2, 3, 4, 5, 6, 7, 8, 9);
  const std::string line = out.str();
  ASSERT_EQ(line.size(), 64u);
  EXPECT_EQ(line, "      1      2      3      4      5      6      7      8      9\n");
}

TEST(WriteRecords, LayoutReuse) {
  // No group: the layout starts again on a new line; at most 21 per line.
  std::vector<Value> ints(23, Value(0));
  for (int i = 1; i <= 23; ++i) ints[i - 1] = i;
  const std::string out = format(Layout("21I3"), ints);
  EXPECT_EQ(out, "  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21\n 22 23\n");

  // From the last top-level group, with its repeat count: 27(E15.8, 3X).
  std::vector<Value> reals(30, Value(1.0));
  const std::string matrix = format(Layout("27(E15.8, 3X)"), reals);
  std::string one = " 0.10000000E+01   ";
  std::string full;
  for (int i = 0; i < 27; ++i) full += one;
  // After the last value its 3X is still written, up to the next E15.8.
  EXPECT_EQ(matrix, full + "\n" + one + one + one + "\n");

  // Items after the last group come again too; items before it do not.
  EXPECT_EQ(format(Layout("'a', 2(I2), 'b', I2"), {1, 2, 3, 4, 5, 6}), "a 1 2b 3\n 4 5b 6\n");
  // The last top-level group, not a nested one.
  EXPECT_EQ(format(Layout("I1, 2(I1, 2(I1)), I1"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6}),
            "12345678\n9123456\n");
}

TEST(WriteRecords, WhereAWriteEnds) {
  // Literal text after the last value is written, up to the next data item.
  EXPECT_EQ(format(Layout("I5, ' cm', I5, ' mm'"), {3}), "    3 cm\n");
  // A layout without data items and no values writes its literals once.
  EXPECT_EQ(format(Layout("' uniform body force vector '"), {}), " uniform body force vector \n");
  // No values: the record holds what comes before the first data item.
  EXPECT_EQ(format(Layout("'a', I5, 'b'"), {}), "a\n");
  EXPECT_EQ(format(Layout("I5"), {}), "\n");
  // Values for a layout without data items are a programming error.
  EXPECT_THROW(format(Layout("'a', 2('b')"), {1}), std::invalid_argument);
  EXPECT_THROW(format(Layout("I5, 2('x')"), {1, 2}), std::invalid_argument);
}

TEST(WriteRecords, SlashesAndDollar) {
  // n slashes in a row end n records; slashes at the end leave empty lines.
  EXPECT_EQ(format(Layout("I5, //"), {1}), "    1\n\n\n");
  EXPECT_EQ(format(Layout("///' Deltat =', F15.4//"), {0.5}), "\n\n\n Deltat =         0.5000\n\n\n");
  EXPECT_EQ(format(Layout("I2/I2, 2/, I2"), {1, 2, 3}), " 1\n 2\n\n 3\n");
  EXPECT_EQ(format(Layout("I2, /, I2"), {1}), " 1\n\n");
  // '$' leaves the record open for an answer typed on the prompt's line.
  EXPECT_EQ(format(Layout("' Enter the file name: ', $"), {}), " Enter the file name: ");
  EXPECT_EQ(format(Layout("' n =', I3 $"), {5}), " n =  5");
}

TEST(WriteRecords, ProgrammingErrors) {
  // A value of the wrong kind for its item.
  EXPECT_THROW(format(Layout("F10.4"), {1}), std::invalid_argument);
  EXPECT_THROW(format(Layout("I5"), {1.0}), std::invalid_argument);
  EXPECT_THROW(format(Layout("A5"), {1}), std::invalid_argument);
  EXPECT_THROW(format(Layout("I5"), {std::string("1")}), std::invalid_argument);
  // Malformed notations.
  for (const char* bad :
       {"I",    "F10", "F10.",   "E10.0", "G10.0", "Q5",    "I5 F5.1",  "I5,",  ",I5",  "I5,,I5",
        "2(I5", "I5)", "I5, ()", "'abc",  "0I5",   "$, I5", "2(I5, $)", "I5.2", "A5.1", "3$"}) {
    EXPECT_THROW(Layout{bad}, std::invalid_argument) << bad;
  }
}

TEST(WriteRecords, ParsedItems) {
  const Layout layout("3F10.5, 2(I5, 1X), //, 'x', A, $");
  const auto& items = layout.items();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].kind, Edit::Kind::F);
  EXPECT_EQ(items[0].repeat, 3);
  EXPECT_EQ(items[0].w, 10);
  EXPECT_EQ(items[0].d, 5);
  EXPECT_EQ(items[1].kind, Edit::Kind::Group);
  EXPECT_EQ(items[1].repeat, 2);
  ASSERT_EQ(items[1].group.size(), 2u);
  EXPECT_EQ(items[1].group[1].kind, Edit::Kind::X);
  EXPECT_EQ(items[2].kind, Edit::Kind::Slash);
  EXPECT_EQ(items[2].repeat, 2);
  EXPECT_EQ(items[3].text, "x");
  EXPECT_EQ(items[4].w, 0);
  EXPECT_EQ(items[5].kind, Edit::Kind::Dollar);
  EXPECT_EQ(layout.reuse_from(), 1);
  EXPECT_EQ(Layout("I8, 3E20.12").reuse_from(), -1);
}

TEST(FreeLine, LeadingBlankTextAndNumbers) {
  EXPECT_EQ(free_line({std::string("Enter the delta t desired")}), " Enter the delta t desired\n");
  EXPECT_EQ(free_line({std::string("nodes ="), 125, std::string(" dt ="), 0.5}), " nodes = 125 dt = 0.5\n");
  EXPECT_EQ(free_line({std::string("iter="), std::int64_t{4294967297}}), " iter= 4294967297\n");
  EXPECT_EQ(free_line({-3, 2.0, 1.5e-7, -1e20, 0.1, 123456.789}),
            "  -3 2.0 1.5E-07 -1.0E+20 0.1 123456.789\n");
  // Reals read back as the same double.
  for (double v : {0.1, 1.0 / 3.0, 2.0 / 3.0e-9, 6.02214076e23, 1e-300, 12345678.9}) {
    const std::string line = free_line({v});
    EXPECT_EQ(std::stod(line.substr(2)), v) << line;
  }
  std::ostringstream out;
  say(out, "alpha =", 0.5);
  EXPECT_EQ(out.str(), " alpha = 0.5\n");
}

}  // namespace
}  // namespace uvwp::records
