// uvwp-mpi on a 27-node model: its ranks build their shares of the element
// systems (the 27-node brick's, which send no geometry for the cache) and
// every file of the run is uvwp's with the frontal solver, with an open
// outlet and with one that takes the traction of its pressure records.
#include <gtest/gtest.h>

#include <string>

#include "support/flow_harness.hpp"
#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

bool have_mpirun() {
  const std::string mpirun = UVWP_MPIRUN;
  return !mpirun.empty() && run_shell("'" + mpirun + "' --version > /dev/null 2>&1") == 0;
}

// Runs `program` (a shell command) on a 27-node duct for 5 steps in a directory of its own.
struct Hex27Run {
  TempDir dir;
  RunResult result;
  Hex27Run(const std::string& program, const FlowCase& duct) {
    write_file(dir / "brick.msh", kOneBrickMeshgen);
    write_file(dir / "case.dat", data_file_text(duct));
    result = run_command(
        dir.path(),
        program + " --mesh brick.msh --scale 1 --data case.dat --steps 5 --dt 10 --alpha 1 --scheme 3", "");
  }
  std::string file(const char* name) const { return read_file(dir / name); }
};

std::string on_ranks(int ranks, const std::string& arguments) {
  return "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 ASAN_OPTIONS=detect_leaks=0 timeout 300 "
         "'" +
         std::string(UVWP_MPIRUN) + "' --allow-run-as-root --oversubscribe -np " + std::to_string(ranks) +
         " '" + UVWP_MPI_BINARY + "' " + arguments;
}

TEST(TaylorHoodMpi, EveryFileIsUvwpsWithTheFrontalSolver) {
  if (!have_mpirun()) GTEST_SKIP() << "mpirun is not installed: uvwp-mpi is not run";
  const std::string uvwp = program_path();
  for (const bool outlet_pressure : {false, true}) {
    const FlowCase duct = outlet_pressure ? hex27_duct_with_outlet_pressure(0.5) : hex27_duct(0.5);
    const Hex27Run one("'" + uvwp + "' --solver=frontal --threads=1", duct);
    ASSERT_EQ(one.result.status, 0) << one.result.out;
    for (const int ranks : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << ranks << " ranks" << (outlet_pressure ? ", outlet pressure" : ""));
      const Hex27Run several(on_ranks(ranks, "--solver=frontal --threads=2"), duct);
      ASSERT_EQ(several.result.status, 0) << several.result.out;
      for (const char* name : {"restart.uvwp", "tecpGraph.dat", "cosmGraph"})
        EXPECT_TRUE(several.file(name) == one.file(name)) << name << " differs";
      EXPECT_EQ(without_thread_count(several.file("res.txt")), without_thread_count(one.file("res.txt")));
    }
  }
}

}  // namespace
}  // namespace uvwp::testing
