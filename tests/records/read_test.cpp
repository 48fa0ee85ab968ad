// Reading fields and record groups from lines.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "records/fields.hpp"

namespace uvwp::records {
namespace {

TEST(ReadFields, WorkedExamplesAndFieldRules) {
  // A 1 in any column of an I5 field is 1; an all-blank field is 0.
  for (const char* field : {"1    ", " 1   ", "  1  ", "   1 ", "    1"})
    EXPECT_EQ(parse_int(field), 1) << field;
  EXPECT_EQ(parse_int("     "), 0);
  EXPECT_EQ(parse_int(" - 1 2"), -12);
  EXPECT_EQ(parse_int("+7"), 7);
  struct Case {
    const char* field;
    int d;
    double value;
  };
  const Case cases[] = {
      {"1.5E2", 4, 150.0},    {"15", 4, 0.0015},      {"12345", 4, 1.2345}, {"1", 5, 0.00001},
      {"1.", 5, 1.0},         {"          ", 4, 0.0}, {"1.5+3", 4, 1500.0}, {"1.5D3", 4, 1500.0},
      {"1.5d-2", 4, 0.015},   {"-.5", 4, -0.5},       {"+5", 4, 0.0005},    {" 1 2 3", 4, 0.0123},
      {"12345E2", 4, 123.45}, {"1-3", 4, 1e-7},       {"7", 0, 7.0},        {"0.100000000000E+01", 12, 1.0},
      {"1E-400", 4, 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(parse_real(c.field, c.d), c.value) << c.field;
  // Implied decimals are exact decimal scaling, not a division in doubles.
  EXPECT_EQ(parse_real("3", 1), 0.3);
  EXPECT_TRUE(std::signbit(parse_real("-0", 2)));
}

TEST(ReadFields, FieldsThatAreNotNumbers) {
  for (const char* bad : {"1.2.3", "abc", "1.5E", "1.5E+", "+", "-", ".", "E5", "1e5e", "inf", "nan", "1E400",
                          "1,5", "1.5Q2"}) {
    EXPECT_THROW(parse_real(bad, 4), std::invalid_argument) << bad;
  }
  for (const char* bad : {"1.5", "a", "1e2", "+", "-", "99999999999999999999"}) {
    EXPECT_THROW(parse_int(bad), std::invalid_argument) << bad;
  }
  try {
    parse_int("  1.5 ");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "'1.5' is not an integer");
  }
}

TEST(LineSource, LinesTerminatorsAndEnd) {
  std::istringstream in("first\r\n\nlast");
  LineSource src(in, "input.dat");
  std::string line;
  EXPECT_FALSE(src.at_end());
  ASSERT_TRUE(src.next(line));
  EXPECT_EQ(line, "first");
  ASSERT_TRUE(src.next(line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(src.at_end());  // a last line without a terminator is a line
  ASSERT_TRUE(src.next(line));
  EXPECT_EQ(line, "last");
  EXPECT_EQ(src.line_number(), 3);
  EXPECT_TRUE(src.at_end());
  EXPECT_FALSE(src.next(line));

  std::istringstream ended("one\n");
  LineSource one(ended, "x");
  ASSERT_TRUE(one.next(line));
  EXPECT_TRUE(one.at_end());  // the final terminator does not start a line
  std::istringstream empty("");
  EXPECT_TRUE(LineSource(empty, "x").at_end());
}

TEST(ReadRecords, ColumnsPaddingAndNewLines) {
  std::istringstream in(
      "       7  0.100000000000E+01 -0.200000000000E+01  0.500000000000E+00 trailing text\n"
      "    8  3\n"
      "   12   -3    5\n");
  LineSource src(in, "input.dat");
  int n = 0;
  double x = 0, y = 0, z = 0;
  get(src, Layout("I8, 3E20.12"), &n, &x, &y, &z);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(y, -2.0);
  EXPECT_EQ(z, 0.5);
  // A short line reads as padded with blanks: the missing fields are 0.
  int a = -1, b = -1, c = -1, d = -1;
  get(src, Layout("4I5"), &a, &b, &c, &d);
  EXPECT_EQ(a, 8);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(d, 0);
  // Each read begins at a new line, whatever the last one left unread.
  get(src, Layout("I5"), &a);
  EXPECT_EQ(a, 12);
  EXPECT_TRUE(src.at_end());
}

TEST(ReadRecords, ReuseSlashesSkipsAndText) {
  // 21I7 reads at most 21 integers per line and goes on at the next one.
  std::string first, second = "      3      4\n";
  for (int i = 1; i <= 21; ++i) first += "      " + std::to_string(i % 10);
  std::istringstream in(first + "\n" + second + "ab  cdefgh\nskipped\n   42\nnext\n");
  LineSource src(in, "input.dat");
  std::vector<int> v(23, -1);
  std::vector<Target> targets;
  targets.reserve(v.size());
  for (int& t : v) targets.push_back(&t);
  get(src, Layout("21I7"), targets);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[20], 1);
  EXPECT_EQ(v[21], 3);
  EXPECT_EQ(v[22], 4);
  // A2, 2X, A3, a bare A, then a slash to the next line.
  std::string s1, s2, s3 = "??", rest;
  int n = 0;
  get(src, Layout("A2, 2X, A3, A, / , /, I5"), &s1, &s2, &s3, &n);
  EXPECT_EQ(s1, "ab");
  EXPECT_EQ(s2, "cde");
  EXPECT_EQ(s3, "fg");  // as many characters as the text holds
  EXPECT_EQ(n, 42);
  get(src, Layout("A"), &rest);  // an empty text takes the rest of the line
  EXPECT_EQ(rest, "next");
  EXPECT_TRUE(src.at_end());
}

TEST(ReadRecords, ErrorsNameTheSourceAndLine) {
  std::istringstream in("    1    2\n  abc\n");
  LineSource src(in, "input.dat");
  int a = 0, b = 0;
  get(src, Layout("2I5"), &a, &b);
  try {
    get(src, Layout("2I5"), &a, &b);
    FAIL();
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "read error in input.dat, line 2: 'abc' is not a number");
  }
  std::istringstream reals("       1       1.2.3\n");
  LineSource r(reals, "mesh.fem");
  double x = 0;
  try {
    get(r, Layout("I8, E12.4"), &a, &x);
    FAIL();
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "read error in mesh.fem, line 1: '1.2.3' is not a number");
  }
  // The input ends inside the group: the 23 integers need a second line.
  std::istringstream short_in("    1    2\n");
  LineSource s(short_in, "input.dat");
  std::vector<int> v(3);
  try {
    get(s, Layout("2I5"), {&v[0], &v[1], &v[2]});
    FAIL();
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "end of file in input.dat after line 1");
  }
  try {
    get(s, Layout("I5"), &a);
    FAIL();
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "end of file in input.dat after line 1");
  }
  // An integer field beyond 32 bits.
  std::istringstream big(" 2147483648\n");
  LineSource g(big, "input.dat");
  EXPECT_THROW(get(g, Layout("I11"), &a), ReadError);
}

TEST(ReadRecords, ProgrammingErrors) {
  std::istringstream in("    1\n    1\n    1\n");
  LineSource src(in, "x");
  int n = 0;
  double x = 0;
  EXPECT_THROW(get(src, Layout("F5.1"), &n), std::invalid_argument);
  EXPECT_THROW(get(src, Layout("I5"), &x), std::invalid_argument);
  EXPECT_THROW(get(src, Layout("'a', I5"), &n), std::invalid_argument);
}

}  // namespace
}  // namespace uvwp::records
