// The run's solver names the other solver in its advice by the kind it was
// made of, and --solver=auto makes the cheaper one once it has the pattern.
#include "driver/solver_factory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "frontal/front.hpp"
#include "model/capacities.hpp"
#include "sparse/sparse_solver.hpp"
#include "support/flow_harness.hpp"

namespace uvwp::driver {
namespace {

// A cube of 24 x 24 x 24 bricks: the frontal solver's front is several times
// dearer than the sparse factorisation, by more than the advice asks.
TEST(RunSolver, AdvisesTheOtherKindAndAutoTakesTheCheaper) {
  // The sparse solver writes "mumps.log" in the working directory.
  struct InDir {
    testing::TempDir dir;
    std::filesystem::path cwd = std::filesystem::current_path();
    InDir() { std::filesystem::current_path(dir.path()); }
    ~InDir() { std::filesystem::current_path(cwd); }
  } here;
  testing::BoxMesh mesh;
  mesh.nx = mesh.ny = mesh.nz = 24;
  const solver::ElementPattern pattern = testing::box_pattern(mesh);
  struct Case {
    const char* name;
    SolverChoice choice;
    bool advised;  // to try the sparse solver
  } cases[] = {
      {"frontal", SolverChoice::Frontal, true},
      {"sparse", SolverChoice::Sparse, false},
      {"auto", SolverChoice::Automatic, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.solver = c.choice;
    options.threads = 1;
    std::ostringstream res, console;
    RunSolver solver(solver_settings(options, NMAX), res);
    solver.give_pattern(pattern, console);
    const bool sparse = dynamic_cast<const sparse::SparseSolver*>(&solver.system()) != nullptr;
    EXPECT_EQ(sparse, c.choice != SolverChoice::Frontal);
    EXPECT_EQ(res.str().find("try --solver=sparse") != std::string::npos, c.advised) << res.str();
    EXPECT_EQ(console.str().find("try --solver=sparse") != std::string::npos, c.advised) << console.str();
    EXPECT_EQ(res.str().find("try --solver=frontal"), std::string::npos) << res.str();
    const bool auto_said =
        res.str().find("  --solver=auto: the sparse solver, whose factorisation needs fewer operations\n") !=
        std::string::npos;
    EXPECT_EQ(auto_said, c.choice == SolverChoice::Automatic) << res.str();
  }
}

}  // namespace
}  // namespace uvwp::driver
