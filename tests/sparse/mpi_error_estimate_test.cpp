// uvwp-mpi refuses the error estimate in words: the runs on the refined
// meshes are processes of their own, which a rank of an MPI job cannot start.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

TEST(MpiErrorEstimate, IsRefusedInWordsBeforeTheRun) {
  TempDir dir;
  // OpenMPI keeps some allocations until the process ends.
  const RunResult r = run_command(
      dir.path(), "ASAN_OPTIONS=detect_leaks=0 '" + std::string(UVWP_MPI_BINARY) + "' --error-estimate", "");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("uvwp-mpi: option --error-estimate: the runs on the refined meshes cannot be started "
                       "inside an MPI job; estimate with uvwp"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "res.txt"));
}

}  // namespace
}  // namespace uvwp::testing
