// Whole runs of the program through its console dialogue on the bundled
// channel mesh: the listing schedule, the matrix dump, the graphics files and
// their layouts, a real Tecplot reader, and the stops of the step loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

// A working directory holding the bundled channel mesh (275 nodes, 160 bricks).
struct ChannelDir {
  TempDir dir;
  ChannelDir() { fs::copy_file(source_path("examples/channel.msh"), dir / "channel.msh"); }
  RunResult run(const std::string& data_name, int steps, double dt, double alpha, const std::string& scheme) {
    std::ostringstream a;
    a << "channel.msh\n1\n"
      << data_name << "\n"
      << steps << "\n"
      << dt << "\n"
      << alpha << "\n"
      << scheme << "\n";
    return run_program(dir.path(), a.str());
  }
  // input.dat with its listing record replaced.
  void write_data_with_listing(const std::string& name, const std::string& record4) {
    std::vector<std::string> lines = read_lines(dir / "input.dat");
    lines.at(3) = record4;
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    write_file(dir / name, text);
  }
};

int count(const std::string& s, const std::string& part) {
  int n = 0;
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

// The step numbers after whose header a listing block appears.
std::vector<int> listed_steps(const std::string& res) {
  std::vector<int> steps;
  int step = 0;
  std::istringstream in(res);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("     iteration no.", 0) == 0) step = std::stoi(line.substr(18));
    if (line == " nodal velocities and  pressures  ") steps.push_back(step);
  }
  return steps;
}

class SchemeRun : public ::testing::TestWithParam<const char*> {};

TEST_P(SchemeRun, ListsOnTheScheduleAndWritesTheGraphicsAfterTheLastStep) {
  ChannelDir c;
  // Converts the channel; zero steps are refused after the reading.
  ASSERT_EQ(c.run("input.dat", 0, 1.0, 1.0, GetParam()).status, 1);
  c.write_data_with_listing("every3.dat", "    3    0");
  RunResult r = c.run("every3.dat", 7, 1.0, 1.0, GetParam());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string res = read_file(c.dir / "res.txt");
  EXPECT_EQ(listed_steps(res), (std::vector<int>{1, 3, 6}));
  EXPECT_EQ(count(res, "     iteration no."), 7);
  EXPECT_EQ(count(res, "     relative change: unknowns"), 7);
  for (int k = 1; k <= 7; ++k) EXPECT_NE(r.out.find(" iter= " + std::to_string(k) + "\n"), std::string::npos);

  // cosmGraph: counts, heading, one line per node in I5, 4E13.4, E22.8.
  const std::vector<std::string> cosm = read_lines(c.dir / "cosmGraph");
  ASSERT_EQ(cosm.size(), 3u + 275u);
  EXPECT_EQ(cosm[0], "  275    0    5");
  EXPECT_EQ(cosm[1], "        U        V     W     M        PRESSURE");
  EXPECT_EQ(cosm[2], "");
  for (std::size_t i = 3; i < cosm.size(); ++i) ASSERT_EQ(cosm[i].size(), 79u) << cosm[i];
  EXPECT_EQ(cosm[3].substr(0, 5), "    1");

  // tecpGraph.dat: header, zone, node lines of 134 columns, element lines of 8I8.
  const std::vector<std::string> tec = read_lines(c.dir / "tecpGraph.dat");
  ASSERT_EQ(tec.size(), 6u + 275u + 160u);
  EXPECT_EQ(tec[0], "");
  EXPECT_EQ(tec[1], "Variables = \"X\", \"Y\",\"Z\",\"U\",\"V\",\"W\",\"M\",\"P\"");
  EXPECT_EQ(tec[4], "ZONE N=  275,E=  160,F=FEPOINT,ET=BRICK");
  for (std::size_t i = 6; i < 6 + 275; ++i) ASSERT_EQ(tec[i].size(), 134u) << tec[i];
  for (std::size_t i = 6 + 275; i < tec.size(); ++i) ASSERT_EQ(tec[i].size(), 64u) << tec[i];
}

INSTANTIATE_TEST_SUITE_P(Schemes, SchemeRun, ::testing::Values("1", "2", "3"),
                         [](const auto& info) { return std::string("scheme") + info.param; });

TEST(MatrixDump, OneDumpOfElement14PerStep) {
  ChannelDir c;
  RunResult r = c.run("input.dat", 2, 1.0, 1.0, "1");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> dump = read_lines(c.dir / "stiffmat");
  const std::size_t per_dump = 3 + 1 + 3 + 3 + 1 + 3 + 38;
  ASSERT_EQ(dump.size(), 2 * per_dump);
  for (int d = 0; d < 2; ++d) {
    const std::size_t at = d * per_dump;
    for (std::size_t i : {0, 1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13}) EXPECT_EQ(dump[at + i], "") << at + i;
    EXPECT_EQ(dump[at + 3], " ********** element stiffness matrix for element 14**********");
    EXPECT_EQ(dump[at + 10], " Iteration number =    " + std::to_string(d + 1));
    // 1024 values: 37 lines of 27 in E15.8, 3X, and a last line of 25.
    for (std::size_t i = 0; i < 37; ++i) ASSERT_EQ(dump[at + 14 + i].size(), 27u * 18u);
    EXPECT_EQ(dump[at + 14 + 37].size(), 25u * 18u);
    double value = 0.0;
    EXPECT_EQ(std::sscanf(dump[at + 14].c_str(), "%lf", &value), 1);
    EXPECT_GT(value, 0.0);  // AA(1, 1) holds a mass term
  }
}

TEST(MatrixDump, NothingWhenTheMeshHasFewerThan14Elements) {
  TempDir dir;
  write_file(
      dir / "one.msh",
      "ND 1 0 0 0\nND 2 1 0 0\nND 3 1 1 0\nND 4 0 1 0\nND 5 0 0 1\nND 6 1 0 1\nND 7 1 1 1\nND 8 0 1 1\n"
      "EL 1 BRICK 0 8 2 1 5 6 3 4 8 7\nNPRND     1                 1.0\n");
  RunResult r = run_program(dir.path(), "one.msh\n1\ninput.dat\n2\n1.0\n1\n1\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(dir / "stiffmat"), "");
  EXPECT_TRUE(fs::exists(dir / "tecpGraph.dat"));
}

TEST(StepLoop, UnknownSchemeIsRefusedAtTheDialogue) {
  ChannelDir c;
  RunResult r = c.run("input.dat", 3, 1.0, 1.0, "1.5");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(" Invalid scheme selected: 1.5, the scheme is 1, 2 or 3 (the console, line 7)\n"
                       " the program is aborted\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find(" iter= 1\n"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(c.dir / "cosmGraph"));
}

TEST(StepLoop, DivergedStepIsReportedAndNothingOfItIsWritten) {
  ChannelDir c;
  RunResult r = c.run("input.dat", 400, 100.0, 0.0, "1");
  EXPECT_EQ(r.status, 1) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
  EXPECT_NE(r.out.find(" the program is aborted, see res.txt\n"), std::string::npos);
  const std::string res = read_file(c.dir / "res.txt");
  EXPECT_NE(res.find("  the solution is not finite after this step: the run has diverged\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(c.dir / "cosmGraph"));
  EXPECT_FALSE(fs::exists(c.dir / "tecpGraph.dat"));
}

// VTK's Tecplot reader, from Debian's python3-vtk9, as an independent reader.
// A VTK Python module, of python3-vtk9 or of ParaView's Python.
bool have_vtk() {
  return run_shell(
             ("/usr/bin/python3 '" + source_path("tests/run/vtk_import.py").string() + "' >/dev/null 2>&1")
                 .c_str()) == 0;
}

TEST(TecplotFile, LoadsInVtksTecplotReader) {
  if (!have_vtk()) GTEST_SKIP() << "no VTK Python module (python3-vtk9 or python3-paraview)";
  ChannelDir c;
  RunResult r = c.run("input.dat", 20, 1.0, 1.0, "3");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string cmd = "/usr/bin/python3 '" + source_path("tests/run/tecplot_check.py").string() + "' '" +
                          (c.dir / "tecpGraph.dat").string() + "' > '" + (c.dir / "vtk.txt").string() +
                          "' 2>&1";
  ASSERT_EQ(run_shell(cmd), 0) << read_file(c.dir / "vtk.txt");
  std::map<std::string, std::string> found;
  std::vector<std::vector<double>> points;
  for (const std::string& line : read_lines(c.dir / "vtk.txt")) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "point") {
      int i;
      in >> i;
      std::vector<double> v(8);
      for (double& x : v) in >> x;
      points.push_back(v);
    } else {
      std::string rest;
      std::getline(in, rest);
      found[key] = rest;
    }
  }
  EXPECT_EQ(found["points"], " 275");
  EXPECT_EQ(found["cells"], " 160");
  EXPECT_EQ(found["celltypes"], " 12");           // hexahedra
  EXPECT_GT(std::stod(found["minvolume"]), 0.0);  // the corner order is a valid brick
  ASSERT_EQ(points.size(), 275u);

  // Compare with the node coordinates of input.dat, and check the fields.
  const std::vector<std::string> data = read_lines(c.dir / "input.dat");
  for (int n = 1; n <= 275; ++n) {
    const std::string& rec = data.at(6 + n);  // title, 5 control records, the material
    const double x = std::stod(rec.substr(8, 20)), y = std::stod(rec.substr(28, 20)),
                 z = std::stod(rec.substr(48, 20));
    const std::vector<double>& p = points[n - 1];
    EXPECT_NEAR(p[0], x, 1e-12);
    EXPECT_NEAR(p[1], y, 1e-12);
    EXPECT_NEAR(p[2], z, 1e-12);
    const double speed = std::sqrt(p[3] * p[3] + p[4] * p[4] + p[5] * p[5]);
    EXPECT_NEAR(p[6], speed, 1e-3 * std::max(1.0, speed));
  }
  // The outlet (x = max) has p = 0 prescribed: the physical pressure is
  // levelled to a mean of 0 over those nodes and, being recovered from the
  // flow, varies across the section by a small fraction of the pressure drop.
  double xmax = 0.0, p_inlet = 0.0;
  for (const auto& p : points) xmax = std::max(xmax, p[0]);
  for (const auto& p : points)
    if (p[0] == 0.0) p_inlet = std::max(p_inlet, p[7]);
  ASSERT_GT(p_inlet, 0.0);
  double outlet_sum = 0.0;
  int outlet_nodes = 0;
  for (const auto& p : points) {
    if (p[0] == xmax) {
      EXPECT_LT(std::abs(p[7]), 0.005 * p_inlet);
      outlet_sum += p[7];
      ++outlet_nodes;
    }
  }
  EXPECT_EQ(outlet_nodes, 25);
  // The file's P has 8 decimal digits.
  EXPECT_LT(std::abs(outlet_sum / outlet_nodes), 1e-6 * p_inlet);
}

}  // namespace
}  // namespace uvwp::testing
