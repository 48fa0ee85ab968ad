// Whole runs with --error-estimate on a square duct of Newtonian fluid, a
// plane flow along x (v = w = 0 at every node) between the pressures 320 and
// 0 (ρ·P): the same job on the refined meshes in refined-1/ and refined-2/,
// the estimated error of the given mesh's flow rate against the true one
// (the exact duct series), the warning of the coarse mesh, a refinement of
// Gmsh's beside the mesh, and the runs that cannot be estimated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

// The duct of length 2 and unit square section, n × n × n bricks, with its
// groups file: the MESHGEN file's text.
std::string duct_meshgen(int n) {
  auto node = [n](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  std::string text, pressure;
  char line[128];
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        std::snprintf(line, sizeof line, "ND %7d %22.14E %22.14E %22.14E\n", node(i, j, k), 2.0 * i / n,
                      1.0 * j / n, 1.0 * k / n);
        text += line;
      }
  // Corner c of a brick at offsets kAt[c] is MESHGEN position kPosition[c].
  const int kPosition[8] = {1, 0, 4, 5, 2, 3, 7, 6};
  const int kAt[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  int e = 0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        int nod[8];
        for (int c = 0; c < 8; ++c) nod[kPosition[c]] = node(i + kAt[c][0], j + kAt[c][1], k + kAt[c][2]);
        text.append("EL ").append(std::to_string(++e)).append(" BRK8 0 8");
        for (int m : nod) text.append(" ").append(std::to_string(m));
        text.append("\n");
      }
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const int m = node(i, j, k);
        const bool wall = j == 0 || j == n || k == 0 || k == n;
        for (const char* c : {"VX", "VY", "VZ"}) {
          if (!wall && c[1] == 'X') continue;
          std::snprintf(line, sizeof line, "VND%8d%s %16.9E\n", m, c, 0.0);
          text += line;
        }
        if (i == 0 || i == n) {
          std::snprintf(line, sizeof line, "NPRND %5d%20.12E\n", m, i == 0 ? 0.32 : 0.0);
          pressure += line;
        }
      }
  return text + pressure;
}

std::string duct_groups(int n) {
  auto node = [n](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  std::ostringstream text;
  text << "uvwp boundary groups\n";
  for (int i : {0, n}) {
    text << "group " << (i == 0 ? "inlet " : "outlet ") << n * n << "\n";
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        text << node(i, j, k) << " " << node(i, j + 1, k) << " " << node(i, j + 1, k + 1) << " "
             << node(i, j, k + 1) << "\n";
  }
  return text.str();
}

// Q of u_yy + u_zz = -2 on the unit square (G/ν = 0.16/0.08), u = 0 on its
// sides: Q = (1/6)·(1 − (192/π⁵) Σ_odd tanh(iπ/2)/i⁵).
double exact_flow_rate() {
  double sum = 0.0;
  for (int i = 1; i < 200; i += 2) sum += std::tanh(i * kPi / 2.0) / std::pow(i, 5);
  return (1.0 - 192.0 / std::pow(kPi, 5) * sum) / 6.0;
}

// The row of `quantity` in error-estimate.csv, by its header's names.
std::map<std::string, std::string> estimate_row(const fs::path& csv, const std::string& quantity) {
  const std::vector<std::string> lines = read_lines(csv);
  auto cells = [](const std::string& l) {
    std::vector<std::string> c;
    std::string cell;
    std::istringstream in(l);
    while (std::getline(in, cell, ',')) c.push_back(cell);
    if (!l.empty() && l.back() == ',') c.emplace_back();
    return c;
  };
  const std::vector<std::string> header = cells(lines.at(0));
  for (const std::string& l : lines) {
    const std::vector<std::string> c = cells(l);
    if (c.empty() || c[0] != quantity) continue;
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < header.size() && k < c.size(); ++k) row[header[k]] = c[k];
    return row;
  }
  ADD_FAILURE() << "no row " << quantity << " in " << csv;
  return {};
}

struct DuctDir {
  TempDir dir;
  explicit DuctDir(int n) {
    write_file(dir / "duct.mgn", duct_meshgen(n));
    write_file(dir / "duct.mgn.groups", duct_groups(n));
  }
  RunResult run(const std::string& options, const std::string& data = "input.dat") {
    return run_program(dir.path(), "",
                       "--mesh duct.mgn --scale 1 --data " + data +
                           " --steps 40 --dt 10 --alpha 1 --scheme 3 --steady=1e-14 --threads 2 " + options);
  }
};

struct Case {
  int n;
  int meshes;
  bool warned;  // the flow rate's estimated error is above 5 %
};

// The flow rate of the nodal velocities: 4 × 4 across 9 % from the exact
// series, 8 × 8 across 2.3 %; 2 × 2 across further still.
TEST(ErrorEstimateRun, EstimatesTheGivenMeshsFlowRateErrorWithinAFactorTwoAndWarnsOfACoarseMesh) {
  for (const Case c : {Case{2, 3, true}, Case{2, 2, true}, Case{4, 2, true}, Case{8, 2, false}}) {
    SCOPED_TRACE(std::to_string(c.n) + " across, " + std::to_string(c.meshes) + " meshes");
    DuctDir d(c.n);
    const RunResult r = d.run("--error-estimate=" + std::to_string(c.meshes));
    ASSERT_EQ(r.status, 0) << r.out;
    for (int k = 1; k < c.meshes; ++k) {
      const std::string refined = read_file(d.dir / ("refined-" + std::to_string(k)) / "console.txt");
      const int bricks = c.n * c.n * c.n * (k == 1 ? 8 : 64);
      EXPECT_NE(refined.find(std::to_string(bricks) + " Elements"), std::string::npos) << refined;
    }
    const auto row = estimate_row(d.dir / "error-estimate.csv", "outlet flow_rate");
    const double given = std::stod(row.at("given_mesh")), error = std::stod(row.at("error"));
    const double true_error = given - exact_flow_rate();
    EXPECT_GT(error / true_error, 0.5) << "estimated " << error << ", true " << true_error;
    EXPECT_LT(error / true_error, 2.0) << "estimated " << error << ", true " << true_error;
    EXPECT_EQ(!row.at("warning").empty(), c.warned) << row.at("warning");
    EXPECT_EQ(r.out.find("warning: outlet flow_rate") != std::string::npos, c.warned) << r.out;
    // The prescribed drop is the same on every mesh: no error, no warning.
    const auto drop = estimate_row(d.dir / "error-estimate.csv", "pressure drop inlet to outlet");
    EXPECT_LT(std::abs(std::stod(drop.at("error"))), 1e-3) << drop.at("error");
    EXPECT_EQ(drop.at("warning"), "");
    const std::string res = read_file(d.dir / "res.txt");
    EXPECT_NE(res.find("error estimate of the last step's boundary report (" + std::to_string(c.meshes) +
                       " meshes: the given one, refined-1/ " + std::to_string(8 * c.n * c.n * c.n) +
                       " bricks straight-sided"),
              std::string::npos);
  }
}

// A refinement of Gmsh's beside the mesh (here the duct of twice the bricks,
// as Gmsh would write it) is taken in place of the straight-sided one.
TEST(ErrorEstimateRun, TakesARefinementOfGmshsBesideTheMesh) {
  DuctDir d(2);
  write_file(d.dir / "duct.r1.mgn", duct_meshgen(4));
  write_file(d.dir / "duct.r1.mgn.groups", duct_groups(4));
  const RunResult r = d.run("--error-estimate");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("refinement 1 (64 bricks, Gmsh's refinement duct.r1.mgn)"), std::string::npos)
      << r.out;
  EXPECT_EQ(read_file(d.dir / "refined-1" / "duct.mgn"), duct_meshgen(4));
}

// With --steady, a refined run that takes every step without becoming
// steady is warned of: its numbers are not the steady state's.
TEST(ErrorEstimateRun, WarnsOfARefinedRunThatDidNotBecomeSteady) {
  DuctDir d(2);
  const RunResult r = run_program(d.dir.path(), "",
                                  "--mesh duct.mgn --scale 1 --data input.dat --steps 2 --dt 10 --alpha 1 "
                                  "--scheme 3 --steady=1e-14 --error-estimate");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("warning: the run on refinement 1 did not become steady in its steps"),
            std::string::npos)
      << r.out;
  EXPECT_NE(read_file(d.dir / "res.txt").find("straight-sided (not steady after its steps)"),
            std::string::npos);
}

TEST(ErrorEstimateRun, RefusesWhatCannotBeEstimatedInWords) {
  {
    // The refined meshes have the converter's data file only.
    DuctDir d(2);
    const RunResult r = d.run("--error-estimate", "mine.dat");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("the data file mine.dat cannot be estimated"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(d.dir / "refined-1"));
  }
  {
    // A refined run that fails stops the estimate with its words.
    DuctDir d(2);
    write_file(d.dir / "duct.r1.mgn", "ND 1 0 0 0\n");
    const RunResult r = d.run("--error-estimate");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("no error estimate: the run on refinement 1 in refined-1/ failed (exit status 1): "
                         "MESHGEN file duct.mgn holds no element line"),
              std::string::npos)
        << r.out;
  }
}

}  // namespace
}  // namespace uvwp::testing
