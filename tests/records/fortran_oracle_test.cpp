// The Fortran runtime as an independent implementation of the same edit
// items: a small Fortran program writes thousands of doubles with each item
// and reads tricky fields, and our records module must agree with it. The
// doubles cross over as hexadecimal bit patterns, so both sides see exactly
// the same value. Skipped when gfortran is not on the PATH.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "records/fields.hpp"
#include "support/test_support.hpp"

namespace uvwp::records {
namespace {

using uvwp::testing::read_file;
using uvwp::testing::read_lines;
using uvwp::testing::TempDir;
using uvwp::testing::write_file;

bool have_gfortran() { return uvwp::testing::run_shell("command -v gfortran > /dev/null 2>&1") == 0; }

// Compiles `source` in `dir` and runs it there.
::testing::AssertionResult run_fortran(const TempDir& dir, const std::string& source) {
  write_file(dir / "oracle.f90", source);
  const std::string cmd =
      "cd '" + dir.path().string() +
      "' && gfortran -O0 -o oracle oracle.f90 > build.log 2>&1 && ./oracle > run.log 2>&1";
  if (uvwp::testing::run_shell(cmd) != 0) {
    std::string logs;
    for (const char* log : {"build.log", "run.log"}) {
      try {
        logs += read_file(dir / log);
      } catch (const std::exception&) {
      }
    }
    return ::testing::AssertionFailure() << "the Fortran oracle failed:\n" << logs;
  }
  return ::testing::AssertionSuccess();
}

std::uint64_t bits_of(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double from_bits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

std::string hex16(std::uint64_t b) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(b));
  return buf;
}

// Doubles that exercise the writers: every magnitude, exact ties, carries,
// the neighbours of every power of ten (the G switch) and special values.
// Deterministic: raw 64-bit draws of a fixed-seed engine, no distributions.
std::vector<double> test_values() {
  std::mt19937_64 rng(20240611);
  std::vector<double> v;
  auto sign = [&](double x) { return (rng() & 1) ? -x : x; };
  // Random mantissas over decimal magnitudes 1e-300 .. 1e300.
  for (int i = 0; i < 1200; ++i) {
    const int p = static_cast<int>(rng() % 601) - 300;
    const double m = 1.0 + static_cast<double>(rng() >> 11) / 9007199254740992.0 * 9.0;
    v.push_back(sign(m * std::pow(10.0, p)));
  }
  // Ordinary magnitudes where the fixed forms apply.
  for (int i = 0; i < 600; ++i) {
    const int p = static_cast<int>(rng() % 14) - 6;
    const double m = static_cast<double>(rng() >> 11) / 9007199254740992.0;
    v.push_back(sign(m * std::pow(10.0, p)));
  }
  // Exact binary ties at many places: (2k+1) / 2^j.
  for (int j = 1; j <= 12; ++j) {
    for (int k = 0; k < 25; ++k) v.push_back(sign((2.0 * k + 1.0) / std::ldexp(1.0, j)));
  }
  // Decimal halves that are not exact (x.xx5 and the like) and carries.
  for (int k = 1; k <= 9; ++k) {
    for (int j = 1; j <= 10; ++j) {
      const double unit = std::pow(10.0, -j);
      v.push_back(k * unit + 0.5 * unit);
      v.push_back(std::pow(10.0, k - 3) - 0.4 * unit);
      v.push_back(std::pow(10.0, k - 3) - 0.5 * unit);
      v.push_back(std::pow(10.0, k - 3) - 0.6 * unit);
    }
  }
  for (double x : {9.9996,  0.99996, 99.995,  9.5,    0.95,   0.0999996, 999.6, 999.4,
                   0.09996, 0.09994, 12345.6, 123.45, 12.5,   -0.25,     0.05,  123.4,
                   2.5,     1.5,     0.125,   0.375,  1e-120, 1e-100,    1e-99, 9.99995e99}) {
    v.push_back(x);
    v.push_back(-x);
  }
  // Powers of ten, their neighbours, and the G boundaries 10^j (1 - 0.5 10^-d).
  for (int p = -307; p <= 308; ++p) {
    const double t = std::pow(10.0, p);
    v.push_back(t);
    v.push_back(std::nextafter(t, 0.0));
    v.push_back(std::nextafter(t, 2 * t));
  }
  for (int p = -3; p <= 9; ++p) {
    for (int d = 1; d <= 8; ++d) {
      const double edge = std::pow(10.0, p) * (1.0 - 0.5 * std::pow(10.0, -d));
      v.push_back(edge);
      v.push_back(std::nextafter(edge, 0.0));
      v.push_back(std::nextafter(edge, 1e300));
    }
  }
  // Zero, negative zero, subnormals, the extremes and non-finite values.
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                   -1.7976931348623157e308, inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
    v.push_back(x);
  }
  return v;
}

const char* const kRealItems[] = {"F10.4",  "F8.2",  "F12.6", "F6.3",   "F5.2",   "F3.0",   "F4.1",   "F15.4",
                                  "F20.10", "F2.1",  "F25.0", "F40.15", "E13.4",  "E15.8",  "E20.12", "E10.4",
                                  "E9.3",   "E22.8", "E12.5", "E8.1",   "E7.3",   "E30.17", "D10.5",  "D13.4",
                                  "D20.12", "G15.5", "G10.3", "G20.5",  "G13.3",  "G7.1",   "G16.5",  "G20.8",
                                  "G12.6",  "G14.7", "G10.1", "G9.2",   "G30.17", "G6.3",   "G5.1"};
const char* const kIntItems[] = {"I1", "I3", "I5", "I7", "I8", "I11", "I12"};

// Our field in brackets, without the record's end.
std::string ours(const std::string& item, const Value& v) {
  std::string record = format(Layout(item), {v});
  record.back() = ']';
  return record.insert(0, 1, '[');
}

// w and d of "G14.7".
void g_width(const std::string& item, int& w, int& d) {
  w = std::stoi(item.substr(1));
  d = std::stoi(item.substr(item.find('.') + 1));
}

bool near_g_switch(const std::string& item, double value) {
  int w = 0, d = 0;
  g_width(item, w, d);
  const double a = std::fabs(value);
  for (int j = -1; j <= d + 1; ++j) {
    const double edge = std::pow(10.0, j) * (1.0 - 0.5 * std::pow(10.0, -d));
    if (std::fabs(a - edge) <= 1e-14 * edge) return true;
  }
  return false;
}

// The runtime's field is the value in E form or in one of the fixed forms.
bool is_other_g_form(const std::string& item, double value, const std::string& fortran) {
  int w = 0, d = 0;
  g_width(item, w, d);
  if (fortran == "[" + fmt_e(value, w, d) + "]") return true;
  for (int x = 0; x <= d; ++x) {
    if (fortran == "[" + fmt_f(value, w - 4, d - x) + "    ]") return true;
  }
  return false;
}

const char* const kWriteProgram = R"(program oracle
  implicit none
  character(len=200) :: line
  character(len=20) :: item
  integer(8) :: bits
  integer :: ios, iv
  real(8) :: x
  open(10, file='cases.txt', status='old', action='read')
  open(11, file='written.txt', status='replace', action='write')
  do
    read(10, '(A)', iostat=ios) line
    if (ios /= 0) exit
    item = line(1:20)
    if (item(1:1) == 'I') then
      read(line(21:), *) iv
      write(11, '("[",' // trim(item) // ',"]")') iv
    else
      read(line(21:36), '(Z16)') bits
      x = transfer(bits, x)
      write(11, '("[",' // trim(item) // ',"]")') x
    end if
  end do
end program
)";

TEST(FortranOracle, WritesEveryItemOverThousandsOfValues) {
  if (!have_gfortran()) GTEST_SKIP() << "gfortran is not on the PATH";
  TempDir dir;
  const std::vector<double> values = test_values();
  std::vector<int> ints = {0,
                           1,
                           -1,
                           9,
                           -9,
                           10,
                           -10,
                           99,
                           -99,
                           100,
                           -100,
                           999,
                           -999,
                           1000,
                           99999,
                           -9999,
                           100000,
                           2147483647,
                           -2147483647 - 1};
  std::mt19937_64 rng(77);
  for (int i = 0; i < 2000; ++i) {
    const int digits = static_cast<int>(rng() % 10) + 1;
    long long m = static_cast<long long>(rng() % 1000000000000ULL);
    long long lim = 1;
    for (int k = 0; k < digits; ++k) lim *= 10;
    m %= lim;
    if (m > 2147483647LL) m = 2147483647LL;
    ints.push_back(static_cast<int>((rng() & 1) ? -m : m));
  }

  std::ostringstream cases;
  std::vector<std::string> expected_items;
  std::vector<Value> expected_values;
  for (const char* item : kRealItems) {
    for (double x : values) {
      char head[21];
      std::snprintf(head, sizeof head, "%-20s", item);
      cases << head << hex16(bits_of(x)) << "\n";
      expected_items.push_back(item);
      expected_values.push_back(x);
    }
  }
  for (const char* item : kIntItems) {
    for (int n : ints) {
      char head[21];
      std::snprintf(head, sizeof head, "%-20s", item);
      cases << head << n << "\n";
      expected_items.push_back(item);
      expected_values.push_back(n);
    }
  }
  write_file(dir / "cases.txt", cases.str());
  ASSERT_TRUE(run_fortran(dir, kWriteProgram));
  const std::vector<std::string> fortran = read_lines(dir / "written.txt");
  ASSERT_EQ(fortran.size(), expected_items.size());

  int compared = 0, g_overflow = 0, g_switch = 0, mismatches = 0;
  for (size_t i = 0; i < fortran.size(); ++i) {
    const std::string& item = expected_items[i];
    const std::string mine = ours(item, expected_values[i]);
    if (mine == fortran[i]) {
      ++compared;
      continue;
    }
    // G whose fixed form does not fit: the runtime fills all w columns with
    // asterisks; the notation writes the F(w-4) field, which is then all
    // asterisks, and its 4 blanks. Not compared.
    if (item[0] == 'G') {
      const size_t w = fortran[i].size() - 2;
      if (fortran[i] == "[" + std::string(w, '*') + "]" && mine == "[" + std::string(w - 4, '*') + "    ]") {
        ++g_overflow;
        continue;
      }
    }
    // A value within a few units in the last place of a switch point
    // 10^j (1 - 0.5 10^-d): the runtime compares with that boundary computed
    // in floating point, while the notation takes the exponent of the value
    // after exact rounding to d digits, so the two may pick different forms.
    // Not compared when the runtime's field is the other form of the value.
    if (item[0] == 'G' && near_g_switch(item, std::get<double>(expected_values[i])) &&
        is_other_g_form(item, std::get<double>(expected_values[i]), fortran[i])) {
      ++g_switch;
      continue;
    }
    if (++mismatches <= 40) {
      const double* x = std::get_if<double>(&expected_values[i]);
      ADD_FAILURE() << item << " of "
                    << (x ? hex16(bits_of(*x)) : std::to_string(std::get<int>(expected_values[i])))
                    << (x ? " (" + std::to_string(*x) + ")" : std::string()) << ": ours " << mine
                    << ", Fortran " << fortran[i];
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(compared, 100000);
  EXPECT_GT(g_overflow, 0);  // the excluded cases do occur in the sample
  EXPECT_LT(g_switch, 100);
}

const char* const kRecordProgram = R"(program oracle
  implicit none
  integer :: i
  real(8) :: a(30)
  integer :: n(23)
  do i = 1, 30
    a(i) = 1.0d0 / i
  end do
  do i = 1, 23
    n(i) = i * 37
  end do
  open(11, file='records.txt', status='replace', action='write')
  write(11, '(27(E15.8, 3X))') a
  write(11, '(21I7)') n
  write(11, '(21I7)') n(1:9)
  write(11, '(I8, 3E20.12)') 7, a(1), -a(2), a(3)
  write(11, '(I5, //)') 1
  write(11, '(I2/I2, 2/, I2)') 1, 2, 3
  write(11, '(I2, /, I2)') 1
  write(11, '(''a'', 2(I2), ''b'', I2)') n(1:6)
  write(11, '(I1, 2(I1, 2(I1)), I1)') (mod(i, 10), i = 1, 15)
  write(11, '(I5, '' cm'', I5, '' mm'')') 3
  write(11, '(''a'', I5, ''b'')')
  write(11, '(1X, '' Error: Zero or Negative Jacobian. '', I6, G20.5)') 14, -0.25d0
  write(11, '(3F10.5)') a(1:7)
  write(11, '(2X, ''it''''s'', "a ""b""", 3(''[''), 2(''-''))')
  write(11, '(A3, ''|'', A8, ''|'', A)') 'abcdef', 'abcdef', 'xy'
end program
)";

TEST(FortranOracle, WholeRecordsWithGroupsReuseAndSlashes) {
  if (!have_gfortran()) GTEST_SKIP() << "gfortran is not on the PATH";
  TempDir dir;
  ASSERT_TRUE(run_fortran(dir, kRecordProgram));
  std::vector<Value> a, n;
  for (int i = 1; i <= 30; ++i) a.emplace_back(1.0 / i);
  for (int i = 1; i <= 23; ++i) n.emplace_back(i * 37);
  std::vector<Value> digits;
  for (int i = 1; i <= 15; ++i) digits.emplace_back(i % 10);
  std::string mine;
  mine += format(Layout("27(E15.8, 3X)"), a);
  mine += format(Layout("21I7"), n);
  mine += format(Layout("21I7"), std::vector<Value>(n.begin(), n.begin() + 9));
  mine += format(Layout("I8, 3E20.12"), {7, 1.0, -0.5, 1.0 / 3});
  mine += format(Layout("I5, //"), {1});
  mine += format(Layout("I2/I2, 2/, I2"), {1, 2, 3});
  mine += format(Layout("I2, /, I2"), {1});
  mine += format(Layout("'a', 2(I2), 'b', I2"), std::vector<Value>(n.begin(), n.begin() + 6));
  mine += format(Layout("I1, 2(I1, 2(I1)), I1"), digits);
  mine += format(Layout("I5, ' cm', I5, ' mm'"), {3});
  mine += format(Layout("'a', I5, 'b'"), {});
  mine += format(Layout("1X, ' Error: Zero or Negative Jacobian. ', I6, G20.5"), {14, -0.25});
  mine += format(Layout("3F10.5"), std::vector<Value>(a.begin(), a.begin() + 7));
  mine += format(Layout("2X, 'it''s', \"a \"\"b\"\"\", 3('['), 2('-')"), {});
  mine += format(Layout("A3, '|', A8, '|', A"),
                 {std::string("abcdef"), std::string("abcdef"), std::string("xy")});

  // The runtime leaves out the blanks of an X at the end of a record; the
  // notation writes them (27(E15.8, 3X) ends every line with three blank
  // columns). Lines are compared without their trailing blanks.
  auto strip = [](std::vector<std::string> lines) {
    for (auto& l : lines) l.erase(l.find_last_not_of(' ') + 1);
    return lines;
  };
  std::vector<std::string> mine_lines;
  std::istringstream in(mine);
  for (std::string l; std::getline(in, l);) mine_lines.push_back(l);
  EXPECT_EQ(strip(mine_lines), strip(read_lines(dir / "records.txt")));
  EXPECT_EQ(mine_lines[0].size(), 27u * 18u);
}

struct ReadCase {
  std::string item;
  std::string field;
};

const char* const kReadProgram = R"(program oracle
  implicit none
  character(len=20) :: item
  integer(8) :: bits
  integer :: ios, iv, k, j
  real(8) :: x
  open(10, file='items.txt', status='old', action='read')
  open(11, file='results.txt', status='replace', action='write')
  open(20, file='fields.txt', status='old', action='read', blank='null')
  k = 0
  do
    read(10, '(A)', iostat=ios) item
    if (ios /= 0) exit
    k = k + 1
    iv = 0
    x = 0d0
    if (item(1:1) == 'I') then
      read(20, '(' // trim(item) // ')', iostat=ios) iv
      write(11, '(I0,1X,I0)') ios, iv
    else
      read(20, '(' // trim(item) // ')', iostat=ios) x
      bits = transfer(x, bits)
      write(11, '(I0,1X,Z16.16)') ios, bits
    end if
    if (ios /= 0) then
      ! After a failed read the position is undefined: reopen and skip.
      close(20)
      open(20, file='fields.txt', status='old', action='read', blank='null')
      do j = 1, k
        read(20, '(A)')
      end do
    end if
  end do
end program
)";

// Fields that are not numbers in the notation and that the runtime still
// accepts: a sign or point without digits (read as 0), infinity and NaN,
// an exponent beyond the doubles (read as infinity), a Q exponent, and a
// comma that ends the field early. Only our refusal is checked.
const ReadCase kRefusedByUs[] = {
    {"F10.4", "+"},   {"F10.4", "-"},   {"F10.4", "."},     {"F10.4", "E5"},    {"F10.4", "+.E3"},
    {"F10.4", "inf"}, {"F10.4", "nan"}, {"F10.4", "1E400"}, {"F10.2", "1.5q2"}, {"F10.4", "1,5"},
};

TEST(FortranOracle, ReadsOfTrickyAndRandomFields) {
  if (!have_gfortran()) GTEST_SKIP() << "gfortran is not on the PATH";
  std::vector<ReadCase> cases = {
      {"F10.4", "1.5E2"},
      {"F10.4", "15"},
      {"F10.5", "1"},
      {"F10.4", "1.5+3"},
      {"F10.4", "1.5D3"},
      {"F10.4", "-.5"},
      {"F10.4", "+5"},
      {"F10.4", ""},
      {"F10.4", "          "},
      {"F10.4", "1 2 3"},
      {"F10.4", " 1.5 E 2"},
      {"F10.4", "1.5e2"},
      {"F10.4", "1.5d-2"},
      {"F10.4", "1.2.3"},
      {"F10.4", "abc"},
      {"F10.4", "1.5E"},
      {"F10.4", "1.5E+"},
      {"F10.4", "12345E2"},
      {"F10.4", "1-3"},
      {"F10.4", "-1.5-3"},
      {"F10.4", "1E-400"},
      {"F5.2", "123456789"},
      {"F10.4", "1e-3"},
      {"F10.4", "1.d5"},
      {"F3.0", "5"},
      {"F10.4", "-0"},
      {"F10.0", "7"},
      {"E20.12", "  0.100000000000E+01"},
      {"D10.5", "1D-3"},
      {"G15.5", "  2.5"},
      {"F10.4", "1.5E+ 3"},
      {"F10.4", "- 1 . 5"},
      {"F10.4", "1e5e"},
      {"I5", "1"},
      {"I5", "    1"},
      {"I5", "  1  "},
      {"I5", ""},
      {"I5", "+"},
      {"I5", "-"},
      {"I5", "1.5"},
      {"I5", "1 2"},
      {"I5", "-12"},
      {"I5", "a"},
      {"I5", "1e2"},
      {"I12", "99999999999"},
      {"I12", "-2147483648"},
      {"I12", "2147483648"},
      {"I5", "+ 7"},
  };
  // Random numbers with blanks sprinkled in, with and without points and
  // exponents, for implied decimals of several widths.
  std::mt19937_64 rng(4242);
  const char* const real_items[] = {"F10.4", "F10.0", "F15.5", "E20.12", "D10.5", "G15.5", "F12.3", "F20.9"};
  for (int i = 0; i < 3000; ++i) {
    const std::string item = real_items[rng() % 8];
    const int w = std::stoi(item.substr(1));
    std::string t;
    if (rng() % 3 == 0) t += (rng() & 1) ? '-' : '+';
    const int before = static_cast<int>(rng() % 7);
    for (int k = 0; k < before; ++k) t += static_cast<char>('0' + rng() % 10);
    if (rng() % 2 == 0) {
      t += '.';
      const int after = static_cast<int>(rng() % 6);
      for (int k = 0; k < after; ++k) t += static_cast<char>('0' + rng() % 10);
    }
    if (before == 0 && t.find_first_of("0123456789") == std::string::npos) t += '7';
    switch (rng() % 5) {
      case 0:
        t += "E" + std::to_string(static_cast<int>(rng() % 41) - 20);
        break;
      case 1:
        t += "D" + std::to_string(static_cast<int>(rng() % 41) - 20);
        break;
      case 2:
        t += ((rng() & 1) ? "+" : "-") + std::to_string(rng() % 30);
        break;
      default:
        break;
    }
    for (int k = static_cast<int>(rng() % 3); k > 0 && static_cast<int>(t.size()) < w; --k) {
      t.insert(t.begin() + static_cast<std::ptrdiff_t>(rng() % (t.size() + 1)), ' ');
    }
    if (static_cast<int>(t.size()) > w) continue;
    cases.push_back({item, t});
  }
  const char* const int_items[] = {"I5", "I8", "I12"};
  for (int i = 0; i < 1500; ++i) {
    const std::string item = int_items[rng() % 3];
    const int w = std::stoi(item.substr(1));
    std::string t;
    if (rng() % 3 == 0) t += (rng() & 1) ? '-' : '+';
    const int n = static_cast<int>(rng() % 10) + 1;
    for (int k = 0; k < n; ++k) t += static_cast<char>('0' + rng() % 10);
    for (int k = static_cast<int>(rng() % 3); k > 0; --k)
      t.insert(t.begin() + static_cast<std::ptrdiff_t>(rng() % (t.size() + 1)), ' ');
    if (static_cast<int>(t.size()) > w) continue;
    cases.push_back({item, t});
  }

  TempDir dir;
  std::string items, fields;
  for (const ReadCase& c : cases) {
    items += c.item + "\n";
    fields += c.field + "\n";
  }
  write_file(dir / "items.txt", items);
  write_file(dir / "fields.txt", fields);
  ASSERT_TRUE(run_fortran(dir, kReadProgram));
  const std::vector<std::string> results = read_lines(dir / "results.txt");
  ASSERT_EQ(results.size(), cases.size());

  // Our side reads the same file, one record group per line.
  std::istringstream in(fields);
  LineSource src(in, "fields.txt");
  int mismatches = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::istringstream r(results[i]);
    int ios = 0;
    std::string value;
    r >> ios >> value;
    const Layout layout(cases[i].item);
    std::string mine;
    bool ok = true;
    try {
      if (cases[i].item[0] == 'I') {
        int n = 0;
        get(src, layout, &n);
        mine = std::to_string(n);
      } else {
        double x = 0;
        get(src, layout, &x);
        mine = hex16(bits_of(x));
      }
    } catch (const ReadError&) {
      ok = false;
    }
    const bool same = ok == (ios == 0) && (!ok || mine == value);
    if (!same && ++mismatches <= 40) {
      ADD_FAILURE() << cases[i].item << " '" << cases[i].field << "': ours " << (ok ? mine : "refused")
                    << ", Fortran " << (ios == 0 ? value : "refused")
                    << (ok && cases[i].item[0] != 'I'
                            ? " (" + std::to_string(from_bits(std::stoull(mine, nullptr, 16))) + ")"
                            : "");
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_TRUE(src.at_end());

  for (const ReadCase& c : kRefusedByUs) {
    EXPECT_THROW(parse_real(c.field, std::stoi(c.item.substr(c.item.find('.') + 1))), std::invalid_argument)
        << c.item << " '" << c.field << "'";
  }
}

}  // namespace
}  // namespace uvwp::records
