#include "driver/solver_advice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sparse/sparse_solver.hpp"
#include "support/flow_harness.hpp"

namespace uvwp::driver {
namespace {

TEST(SolverAdvice, NamesTheOtherSolverOnlyWhenSeveralTimesCheaperAndWorthIt) {
  struct Case {
    const char* name;
    SolverCosts costs;
    SolverChoice chosen;
    const char* says;  // a piece of the advice, or "" for none
    SolverChoice auto_takes;
  };
  const Case cases[] = {
      {"sparse 5 times cheaper",
       {5e12, true, 1e12, true},
       SolverChoice::Frontal,
       "the sparse solver would need about 5 times fewer operations on this mesh (1.00E+12 against "
       "5.00E+12): try --solver=sparse",
       SolverChoice::Sparse},
      {"the same, sparse chosen", {5e12, true, 1e12, true}, SolverChoice::Sparse, "", SolverChoice::Sparse},
      {"frontal 4 times cheaper",
       {1e11, true, 4e11, true},
       SolverChoice::Sparse,
       "try --solver=frontal",
       SolverChoice::Frontal},
      {"only 2.9 times cheaper", {2.9e12, true, 1e12, true}, SolverChoice::Frontal, "", SolverChoice::Sparse},
      {"10 times cheaper, but a saving of seconds' fraction",
       {1e9, true, 1e8, true},
       SolverChoice::Frontal,
       "",
       SolverChoice::Sparse},
      {"the front beyond the capacity",
       {0.0, false, 1e12, true},
       SolverChoice::Frontal,
       "",
       SolverChoice::Sparse},
      {"no sparse estimate", {5e12, true, 0.0, false}, SolverChoice::Frontal, "", SolverChoice::Frontal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string words = advice(c.costs, c.chosen);
    if (std::string(c.says).empty())
      EXPECT_EQ(words, "");
    else
      EXPECT_NE(words.find(c.says), std::string::npos) << words;
    EXPECT_EQ(cheaper(c.costs), c.auto_takes);
  }
}

// A box of n x n x n bricks.
solver::ElementPattern box_pattern(int n, bool interleaved) {
  testing::BoxMesh mesh;
  mesh.nx = mesh.ny = mesh.nz = n;
  return testing::box_pattern(mesh, interleaved);
}

// The grouped analysis stands in for the whole one only where it cannot
// change the advice: its estimate is checked against MUMPS's analysis of the
// whole pattern, and a frontal run skips the whole analysis only when far
// from several times dearer.
TEST(SolverAdvice, GroupedAnalysisEstimatesTheWholeOneAndOnlySkipsItFarFromAdvice) {
  for (const bool interleaved : {false, true}) {
    SCOPED_TRACE(interleaved ? "interleaved" : "field by field");
    const sparse::GroupedPattern g = sparse::group_equations(box_pattern(8, interleaved));
    EXPECT_EQ(g.pattern.neq, 9 * 9 * 9);
    EXPECT_DOUBLE_EQ(g.block, 4.0);
    ASSERT_EQ(g.pattern.nel(), 512);
    for (int e = 1; e <= g.pattern.nel(); ++e) ASSERT_EQ(g.pattern.of(e).size(), 8u);
  }
  const solver::ElementPattern pattern = box_pattern(16, false);
  const sparse::SparseEstimate whole = sparse::estimate_factorisation(pattern);
  ASSERT_TRUE(whole.known);
  const double grouped = sparse::estimate_grouped_operations(pattern);
  EXPECT_GT(grouped, 0.8 * whole.operations);
  EXPECT_LT(grouped, 1.25 * whole.operations);
  // Worth an analysis, and below twice the grouped estimate: the sparse
  // solver cannot be three times cheaper, and nothing more is analysed.
  ASSERT_GT(2.0 * grouped, 1e10);
  frontal::FrontProfile cheap, dear;
  cheap.operations = 0.5 * (1e10 + 2.0 * grouped);
  dear.operations = 2.5 * grouped;
  EXPECT_FALSE(frontal_run_costs(cheap, pattern).sparse_known);
  const SolverCosts c = frontal_run_costs(dear, pattern);
  EXPECT_TRUE(c.sparse_known);
  // (SCOTCH's orderings of one pattern differ a little from call to call.)
  EXPECT_NEAR(c.sparse, whole.operations, 0.05 * whole.operations);
}

}  // namespace
}  // namespace uvwp::driver
