// The relative-change report between consecutive steps.
#include "driver/convergence.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace uvwp::driver {
namespace {

TEST(ConvergenceMonitor, MeasuresEachBlockAgainstThePreviousStep) {
  auto m = std::make_unique<Model>(100, 0, 0);
  m->nnp = 2;
  m->neq = 8;
  ConvergenceMonitor monitor(*m);

  // Step 1: previous values are 0, so every nonzero measure is 1.
  for (int i = 1; i <= 8; ++i) m->VEL(i) = i;
  m->PRESS(1) = 7;
  m->PRESS(2) = 8;
  RelativeChange c = monitor.update(*m);
  EXPECT_EQ(c.dv, 1.0);
  EXPECT_EQ(c.du, 1.0);
  EXPECT_EQ(c.dp, 1.0);

  // Step 2: only the pressures move; the velocity measure sees nothing.
  m->VEL(7) = 9;
  m->PRESS(1) = 9;
  c = monitor.update(*m);
  EXPECT_DOUBLE_EQ(c.dv, 4.0 / (1 + 4 + 9 + 16 + 25 + 36 + 81 + 64));
  EXPECT_EQ(c.du, 0.0);
  EXPECT_DOUBLE_EQ(c.dp, 4.0 / (81 + 64));
}

TEST(ConvergenceMonitor, ZeroDenominatorGivesZeroOrOne) {
  auto m = std::make_unique<Model>(100, 0, 0);
  m->nnp = 1;
  m->neq = 4;
  ConvergenceMonitor monitor(*m);
  RelativeChange c = monitor.update(*m);  // all zero, before and now
  EXPECT_EQ(c.dv, 0.0);
  EXPECT_EQ(c.du, 0.0);
  EXPECT_EQ(c.dp, 0.0);
  m->VEL(1) = 1.0;
  monitor.update(*m);
  m->VEL(1) = 0.0;  // back to zero: numerator 1, denominator 0
  c = monitor.update(*m);
  EXPECT_EQ(c.du, 1.0);
  EXPECT_EQ(c.dp, 0.0);
}

TEST(ConvergenceMonitor, HugeFiniteValuesGiveAFiniteMeasure) {
  auto m = std::make_unique<Model>(100, 0, 0);
  m->nnp = 1;
  m->neq = 4;
  ConvergenceMonitor monitor(*m);
  m->VEL(1) = 1e200;
  m->PRESS(1) = 1e300;
  monitor.update(*m);
  m->VEL(1) = 3e200;  // the squares overflow; the ratio is (2/3)^2
  m->PRESS(1) = -1e300;
  const RelativeChange c = monitor.update(*m);
  EXPECT_DOUBLE_EQ(c.du, 4.0 / 9.0);
  EXPECT_DOUBLE_EQ(c.dp, 4.0);
}

}  // namespace
}  // namespace uvwp::driver
