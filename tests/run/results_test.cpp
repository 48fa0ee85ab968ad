// Whole runs for the VTK result series (loaded by VTK's own XML reader), the
// early stop at a steady state, and the command line's help, version and
// refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

// A VTK Python module, of python3-vtk9 or of ParaView's Python.
bool have_vtk() {
  return run_shell(
             ("/usr/bin/python3 '" + source_path("tests/run/vtk_import.py").string() + "' >/dev/null 2>&1")
                 .c_str()) == 0;
}

// tests/run/vtu_check.py with `args` in `dir`; its report when it finds a fault.
::testing::AssertionResult vtu_check(const fs::path& dir, const std::string& args) {
  const std::string cmd = "/usr/bin/python3 '" + source_path("tests/run/vtu_check.py").string() + "' " +
                          args + " > '" + (dir / "vtu_check.txt").string() + "' 2>&1";
  const int rc = run_shell(cmd);
  const std::string report = read_file(dir / "vtu_check.txt");
  if (rc == 0) return ::testing::AssertionSuccess() << report;
  return ::testing::AssertionFailure() << report;
}

std::string answers(const std::string& mesh, const std::string& data, int steps, double dt) {
  std::ostringstream a;
  a << mesh << "\n1\n" << data << "\n" << steps << "\n" << dt << "\n1\n3\n";
  return a.str();
}

// The bundled channel, converted, with a data file that lists every 3rd step.
struct Channel {
  TempDir dir;
  Channel() {
    fs::copy_file(source_path("examples/channel.msh"), dir / "channel.msh");
    // A run of 0 steps is refused after the converter has written input.dat.
    EXPECT_EQ(run_program(dir.path(), answers("channel.msh", "input.dat", 0, 1.0)).status, 1);
    EXPECT_TRUE(fs::exists(dir / "input.dat"));
    std::vector<std::string> lines = read_lines(dir / "input.dat");
    lines.at(3) = "    3    0";
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    write_file(dir / "every3.dat", text);
  }
  RunResult run(int steps, const std::string& options = "") {
    return run_program(dir.path(), answers("channel.msh", "every3.dat", steps, 1.0), options);
  }
};

std::vector<std::string> result_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("result", 0) == 0) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(VtkResults, WrittenOnTheListingStepsAndTheLastAndEqualToTheListing) {
  if (!have_vtk())
    GTEST_SKIP()
        << "no VTK Python module (python3-vtk9 or python3-paraview): the VTK results are not checked";
  Channel c;
  write_file(c.dir / "result_0099.vtu", "from an earlier run");
  RunResult r = c.run(7);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(result_files(c.dir.path()),
            (std::vector<std::string>{"result.pvd", "result_0001.vtu", "result_0003.vtu", "result_0006.vtu",
                                      "result_0007.vtu"}));
  auto check = vtu_check(c.dir.path(), "series '" + c.dir.path().string() + "'");
  EXPECT_TRUE(check);
  EXPECT_NE(std::string(check.message()).find("timesteps 1,3,6,7\n"), std::string::npos) << check.message();
}

TEST(VtkResults, AResultFileThatCannotBeWrittenStopsTheRunInWords) {
  Channel c;
  fs::create_directory(c.dir / "result_0001.vtu");
  RunResult r = c.run(3);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(" cannot write result_0001.vtu: Is a directory\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" iter= 2\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(c.dir / "result.pvd"));
}

// A linear velocity u = G·y and the pressure 5 imposed at every node of a
// 2 × 2 × 2 brick mesh with a displaced interior node: the trilinear bricks
// hold it exactly, so the result files show, in physical units, the shear
// rate G, the viscosity K = 80 and the shear stress K·G at every node, the
// pressure 5·ρ (ρ = 1000 for the converter's default material) and the normal
// stresses −5·ρ: the listing's values times ρ.
TEST(VtkResults, ShearRateAndStressOfAUniformShear) {
  if (!have_vtk())
    GTEST_SKIP()
        << "no VTK Python module (python3-vtk9 or python3-paraview): the VTK results are not checked";
  TempDir dir;
  const double G = 2.0;
  std::ostringstream msh;
  auto id = [](int i, int j, int k) { return 1 + i + 3 * j + 9 * k; };
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        const bool centre = i == 1 && j == 1 && k == 1;
        msh << "ND " << id(i, j, k) << " " << 0.5 * i + (centre ? 0.1 : 0.0) << " "
            << 0.5 * j + (centre ? -0.07 : 0.0) << " " << 0.5 * k + (centre ? 0.05 : 0.0) << "\n";
      }
  int e = 0;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        // The mesh generator's corner order of a brick with corners c0..c7 at
        // (i, j, k), (i+1, j, k), (i+1, j+1, k), (i, j+1, k) and the same one
        // layer up is c1 c0 c4 c5 c2 c3 c7 c6.
        const int c[8] = {id(i, j, k),     id(i + 1, j, k),     id(i + 1, j + 1, k),     id(i, j + 1, k),
                          id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
        msh << "EL " << ++e << " BRICK 0 8";
        for (int p : {1, 0, 4, 5, 2, 3, 7, 6}) msh << " " << c[p];
        msh << "\n";
      }
  char line[64];
  for (int n = 1; n <= 27; ++n) {
    const int j = ((n - 1) / 3) % 3;
    const double y = n == 14 ? 0.43 : 0.5 * j;
    std::snprintf(line, sizeof line, "VND%8dVX %16.10f\n", n, G * y);
    msh << line;
    std::snprintf(line, sizeof line, "VND%8dVY %16.10f\nVND%8dVZ %16.10f\n", n, 0.0, n, 0.0);
    msh << line;
  }
  for (int n = 1; n <= 27; ++n) {
    std::snprintf(line, sizeof line, "NPRND%6d%20.4f\n", n, 5.0);
    msh << line;
  }
  write_file(dir / "shear.msh", msh.str());
  RunResult r = run_program(dir.path(), answers("shear.msh", "input.dat", 2, 1.0));
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string d = "'" + dir.path().string() + "' result_0002.vtu ";
  EXPECT_TRUE(vtu_check(dir.path(), "uniform " + d + "shear_rate 0 2"));
  EXPECT_TRUE(vtu_check(dir.path(), "uniform " + d + "viscosity 0 80"));
  // The pressure carries λ·div u of the velocities' round-off, λ ~ 1e8.
  EXPECT_TRUE(vtu_check(dir.path(), "uniform " + d + "pressure 0 5000 1e-8"));
  EXPECT_TRUE(vtu_check(dir.path(), "uniform " + d + "stress 0 -5000 1e-8"));  // xx
  EXPECT_TRUE(vtu_check(dir.path(), "uniform " + d + "stress 1 -5000 1e-8"));  // yy
  EXPECT_TRUE(vtu_check(dir.path(), "uniform " + d + "stress 2 -5000 1e-8"));  // zz
  EXPECT_TRUE(vtu_check(dir.path(), "uniform " + d + "stress 3 160"));         // xy
  EXPECT_TRUE(vtu_check(dir.path(), "uniform " + d + "stress 4 0"));           // yz
  EXPECT_TRUE(vtu_check(dir.path(), "uniform " + d + "stress 5 0"));           // xz
  EXPECT_TRUE(vtu_check(dir.path(), "listed '" + dir.path().string() + "' result_0002.vtu 2"));
}

// The du values the console printed, one per step.
std::vector<double> console_du(const std::string& out) {
  std::vector<double> du;
  for (std::size_t at = out.find(" du= "); at != std::string::npos; at = out.find(" du= ", at + 1))
    du.push_back(std::stod(out.substr(at + 5)));
  return du;
}

TEST(Steady, StopsAfterTheFirstStepBelowTheToleranceWithTheGraphicsOfALastStep) {
  Channel c;
  const double tol = 1e-10;
  RunResult r = c.run(40, "--steady=1e-10");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<double> du = console_du(r.out);
  ASSERT_GE(du.size(), 2u);
  ASSERT_LT(du.size(), 40u);
  for (std::size_t i = 0; i + 1 < du.size(); ++i) EXPECT_GE(du[i], tol) << "step " << i + 1;
  EXPECT_LT(du.back(), tol);
  const int k = static_cast<int>(du.size());
  const std::string res = read_file(c.dir / "res.txt");
  char why[128];
  std::snprintf(why, sizeof why, "     steady after step %5d: the velocity change du =", k);
  EXPECT_NE(res.find(why), std::string::npos) << res.substr(res.size() - 600);
  EXPECT_NE(res.find("is below the tolerance   0.1000E-09\n"), std::string::npos);
  EXPECT_EQ(res.find("     iteration no." + std::to_string(k + 1)), std::string::npos);
  // The step found steady has its listing, after the line that says so,
  // even when it is not a listing step (every 3rd).
  const std::size_t listed = res.rfind(" nodal velocities and  pressures  \n");
  ASSERT_NE(listed, std::string::npos);
  EXPECT_GT(listed, res.find(why));
  if (have_vtk()) {
    EXPECT_TRUE(vtu_check(c.dir.path(), "series '" + c.dir.path().string() + "'"));
  }

  // The graphics and the last result file are those of a run of exactly k steps.
  const std::string cosm = read_file(c.dir / "cosmGraph"), tec = read_file(c.dir / "tecpGraph.dat");
  char last[32];
  std::snprintf(last, sizeof last, "result_%04d.vtu", k);
  const std::string vtu = read_file(c.dir / last);
  RunResult plain = c.run(k);
  ASSERT_EQ(plain.status, 0) << plain.out;
  EXPECT_EQ(console_du(plain.out), du);
  EXPECT_EQ(read_file(c.dir / "cosmGraph"), cosm);
  EXPECT_EQ(read_file(c.dir / "tecpGraph.dat"), tec);
  EXPECT_EQ(read_file(c.dir / last), vtu);
  EXPECT_EQ(read_file(c.dir / "res.txt").find("steady after step"), std::string::npos);
}

TEST(Steady, AToleranceNeverReachedRunsEveryStep) {
  Channel c;
  RunResult r = c.run(4, "--steady=1e-300");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(console_du(r.out).size(), 4u);
  EXPECT_EQ(read_file(c.dir / "res.txt").find("steady after step"), std::string::npos);
  EXPECT_TRUE(fs::exists(c.dir / "tecpGraph.dat"));
}

struct Invocation {
  int status;
  std::string out, err;
};

// The program with `args` in an empty directory and nothing on standard input.
Invocation invoke(const TempDir& dir, const std::string& args) {
  const std::string cmd = "cd '" + dir.path().string() + "' && '" + program_path() + "' " + args +
                          " < /dev/null > ../" + dir.path().filename().string() + ".out 2> ../" +
                          dir.path().filename().string() + ".err";
  const int rc = run_shell(cmd);
  const fs::path out = dir.path().parent_path() / (dir.path().filename().string() + ".out");
  const fs::path err = dir.path().parent_path() / (dir.path().filename().string() + ".err");
  Invocation i{(rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1, read_file(out), read_file(err)};
  fs::remove(out);
  fs::remove(err);
  return i;
}

TEST(CommandLine, HelpVersionAndRefusalsInTheUsualForm) {
  const std::string usage =
      "usage: uvwp [--solver=frontal|sparse|auto|iterative] [--petsc=OPTIONS] [--element-order=auto|given] "
      "[--reuse=lagged|exact] "
      "[--threads=N] [--steady=TOL] [--restart=FILE] [--continuation=N] [--error-estimate[=2|3]]"
      " [--mesh FILE] [--scale S] [--data FILE] [--steps N] [--dt DT] [--alpha A] [--scheme K]"
      " [--material NAME=V,...] [--gravity GX,GY,GZ] [--nprint N] [--ngaus N] [--icoord 0|1]"
      " [--tolerances V,P,C] [--title TEXT] [--help] [--version]\n";
  struct Case {
    const char* args;
    int status;
    std::string out_starts, err;
  } cases[] = {
      {"--help", 0, usage + "\n", ""},
      {"-h", 0, usage + "\n", ""},
      {"--version", 0, "uvwp 1.1.0\n", ""},
      {"--frobnicate", 2, "", "uvwp: unknown option --frobnicate\n" + usage},
      {"--steady=fast", 2, "", "uvwp: option --steady=fast: the value must be a positive number\n" + usage},
      {"--steady=1e-9 input.dat", 2, "", "uvwp: unknown option input.dat\n" + usage},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Invocation i = invoke(dir, c.args);
    EXPECT_EQ(i.status, c.status) << c.args;
    EXPECT_EQ(i.out.substr(0, c.out_starts.size()), c.out_starts) << c.args;
    EXPECT_EQ(i.err, c.err) << c.args;
    if (c.status == 0 && std::string(c.args) != "--version") {
      for (const char* option :
           {"--solver=",    "--element-order=", "--threads=", "--steady=TOL",   "--help",  "--version",
            "--mesh",       "--scale",          "--data",     "--steps",        "--dt",    "--alpha",
            "--scheme",     "--material",       "--gravity",  "--nprint",       "--ngaus", "--icoord",
            "--tolerances", "--title",          "--restart=", "--continuation="})
        EXPECT_NE(i.out.find("\n  " + std::string(option)), std::string::npos) << option;
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.args << ": the dialogue must not start";
  }
  TempDir dir;
  EXPECT_EQ(invoke(dir, "--version").out, "uvwp 1.1.0\n");
}

}  // namespace
}  // namespace uvwp::testing
