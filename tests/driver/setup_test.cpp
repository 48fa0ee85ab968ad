// The per-step set-up: element variable lists, frontal tables, prescribed
// equations, and the clean-up of what a solve leaves behind.
#include "driver/setup.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/model_suite.hpp"

namespace uvwp::driver {
namespace {

// One eight-node element in a model of ten nodes with four unknowns each, hence 40 equations.
// Nodes 9 and 10 belong to no element, so the node count (10) and the element's node count (8)
// differ and mixing them up shows in the results.
class SetupTest : public uvwp::testing::ModelSuite {
 protected:
  void SetUp() override {
    ModelSuite::SetUp();
    Model& m = ModelSuite::m();
    m.nnp = 10;
    m.nel = 1;
    m.ncn = 8;
    m.ndf = 4;
    m.neq = 40;
    for (int j = 1; j <= 8; ++j) m.NODE(1, j) = j;
  }
};

// Equations are numbered block by block, ten apart: node 3 has equations 3, 13, 23 and 33, found
// at positions 3, 11, 19 and 27 of the element's list.
TEST_F(SetupTest, VariableListHoldsTheFourBlocksOfTheElementNodes) {
  Model& m = this->m();
  build_equation_lists(m, m);
  for (int j = 1; j <= 8; ++j) {
    EXPECT_EQ(m.NODE(1, j), j);
    EXPECT_EQ(m.NODE(1, 8 + j), 10 + j);
    EXPECT_EQ(m.NODE(1, 16 + j), 20 + j);
    EXPECT_EQ(m.NODE(1, 24 + j), 30 + j);
  }
  const solver::ElementPattern pattern = element_pattern(m, m);
  EXPECT_EQ(pattern.neq, 40);
  ASSERT_EQ(pattern.nel(), 1);
  const auto eqs = pattern.of(1);
  for (int j = 1; j <= 32; ++j) EXPECT_EQ(eqs[static_cast<std::size_t>(j - 1)], m.NODE(1, j));
}

TEST_F(SetupTest, ConstraintsMarkTheirEquationAndTheLaterRecordWins) {
  Model& m = this->m();
  m.nbc = 4;
  // With ten nodes, node 7 with code 4 gives equation 7 + 3 * 10 = 37, and node 3 with code 2
  // gives 3 + 10 = 13, set twice.
  const int ibc[] = {7, 3, 3, 2};
  const int jbc[] = {4, 2, 2, 5};
  const double vbc[] = {2.5, 1.0, -4.0, 9.0};
  for (int i = 1; i <= 4; ++i) {
    m.IBC(i) = ibc[i - 1];
    m.JBC(i) = jbc[i - 1];
    m.VBC(i) = vbc[i - 1];
  }
  prescribe_values(m, m, m);
  EXPECT_EQ(m.BC(37), 2.5);
  EXPECT_EQ(m.NCOD(37), 1);
  EXPECT_EQ(m.BC(13), -4.0);
  EXPECT_EQ(m.NCOD(13), 1);
  // Code 5 imposes nothing anywhere.
  int marked = 0;
  // Scans to the end of BC rather than to equation 40, so a stray mark from code 5 would be
  // counted; the repeated record still counts once.
  for (int k = 1; k <= m.BC.size(); ++k) marked += m.NCOD(k) != 0;
  EXPECT_EQ(marked, 2);
}

TEST_F(SetupTest, CleanClearsThePrescribedValuesOverTheirWholeExtent) {
  Model& m = this->m();
  // Setting the array's last entry exposes a clear that stops before the end.
  m.BC(m.BC.size()) = 2.0;
  m.NCOD(40) = 1;
  clear_prescribed_values(m);
  EXPECT_EQ(m.BC(m.BC.size()), 0.0);
  EXPECT_EQ(m.NCOD(40), 0);
}

}  // namespace
}  // namespace uvwp::driver
