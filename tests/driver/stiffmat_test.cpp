// The "stiffmat" dump of element 14's AA as the scheme builds it, at two
// steps: its banner, the step number and the 1024 entries of AA row by row,
// 27 to a line. (That a run dumps element 14 only, once a step, the whole-run
// tests see in "stiffmat".)
#include "driver/stiffmat.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "element/shape_cache.hpp"
#include "schemes/flow.hpp"
#include "schemes/scheme_fixture.hpp"

namespace uvwp::testing {
namespace {

// An E15.8 field: a blank or minus sign, "0.", eight digits, E, a sign, two digits.
bool is_e15_8(const std::string& f) {
  auto digits = [&](std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i)
      if (f[i] < '0' || f[i] > '9') return false;
    return true;
  };
  return f.size() == 15 && (f[0] == ' ' || f[0] == '-') && f[1] == '0' && f[2] == '.' && digits(3, 8) &&
         f[11] == 'E' && (f[12] == '+' || f[12] == '-') && digits(13, 2);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(SchemeTest, StiffmatHoldsTheMatrixOfEachStepRowByRow) {
  make_grid(m(), 14, 1, 1, 14.0, 1.0, 1.0, warp);
  m().alpha = 0.5;
  m().dt = 1e-3;
  element::ShapeCache cache;
  Table2<double> AA14[2] = {Table2<double>(32, 32), Table2<double>(32, 32)};
  std::ostringstream stiffmat;
  driver::StiffmatDump dump;
  for (int step = 1; step <= 2; ++step) {
    m().istep = step;
    cache.rewind();
    for (int e = 1; e <= driver::kStiffmatElement; ++e) {
      const ElementSystem s = build(schemes::SCHEME1, cache, e);
      if (e == driver::kStiffmatElement) AA14[step - 1] = s.AA;
    }
    dump.write(stiffmat, step, AA14[step - 1], 32);
  }

  const std::vector<std::string> lines = lines_of(stiffmat.str());
  const int per_dump = 3 + 1 + 3 + 3 + 1 + 3 + 38;
  ASSERT_EQ(static_cast<int>(lines.size()), 2 * per_dump);
  for (int step = 1; step <= 2; ++step) {
    SCOPED_TRACE(step);
    const int at = (step - 1) * per_dump;
    for (int k : {0, 1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13}) EXPECT_EQ(lines[at + k], "") << k;
    EXPECT_EQ(lines[at + 3], " ********** element stiffness matrix for element 14**********");
    EXPECT_EQ(lines[at + 10], " Iteration number =    " + std::to_string(step));
    int r = 1, s = 1;
    for (int k = 0; k < 38; ++k) {
      const std::string& line = lines[at + 14 + k];
      const int count = k < 37 ? 27 : 25;
      ASSERT_EQ(rtrim(line).size(), static_cast<std::size_t>(count * 18 - 3)) << k;
      for (int f = 0; f < count; ++f) {
        const std::string field = line.substr(18 * f, 15);
        EXPECT_TRUE(is_e15_8(field)) << field;
        if (f < count - 1) {
          EXPECT_EQ(line.substr(18 * f + 15, 3), "   ");
        }
        const double want = AA14[step - 1](r, s);
        EXPECT_NEAR(std::stod(field), want, 6e-8 * std::fabs(want) + 1e-300) << field;
        if (++s > 32) {
          s = 1;
          ++r;
        }
      }
    }
    EXPECT_EQ(r, 33);
  }
}

}  // namespace
}  // namespace uvwp::testing
