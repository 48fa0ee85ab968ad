#include "driver/solver_advice.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace uvwp::driver
