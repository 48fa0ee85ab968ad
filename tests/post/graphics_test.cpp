// The COSMOS table "cosmGraph" and the Tecplot point file "tecpGraph.dat":
// layouts line by line (expected lines derived by hand), the pressure times
// density they show, the brick corner order, and files that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "model/stop.hpp"
#include "post/listing.hpp"
#include "post/pressure.hpp"
#include "support/test_support.hpp"

namespace uvwp::post {
namespace {

namespace fs = std::filesystem;
using uvwp::testing::read_lines;
using uvwp::testing::TempDir;

// Runs a test inside a fresh working directory and returns to the old one.
class Workdir : public ::testing::Test {
 protected:
  Workdir() : old_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~Workdir() override { fs::current_path(old_); }

  static Model& fresh_model() {
    static Model m(100, 100, 100);
    m.zero();
    return m;
  }

  TempDir dir_;
  fs::path old_;
};

// Node 1 at rest, node 2 with u = 0, v = 3, w = 4 (speed 5); density 1000,
// and the pressure times density formed as the recovery forms it.
void two_nodes(Model& m) {
  m.nnp = 2;
  m.nel = 2;
  m.ncn = 8;
  m.VEL(2 + 2) = 3.0;
  m.VEL(4 + 2) = 4.0;
  m.PPHYS(1) = 0.25;
  m.PPHYS(2) = -0.5;
  m.MATERIAL(1).density = m.MATERIAL(2).density = 1000.0;
  form_pressure_times_density(m, m);
}

// P·ρ with the density of element 1, at every node; 0 without elements.
TEST_F(Workdir, PressureTimesDensityTakesTheDensityOfElementOne) {
  Model& m = fresh_model();
  two_nodes(m);
  m.MATERIAL(1).density = 2.0;
  form_pressure_times_density(m, m);
  EXPECT_EQ(m.ACTPRESS(1), 0.5);
  EXPECT_EQ(m.ACTPRESS(2), -1.0);
  m.nel = 0;
  form_pressure_times_density(m, m);
  EXPECT_EQ(m.ACTPRESS(1), 0.0);
  EXPECT_EQ(m.ACTPRESS(2), 0.0);
}

using Cosmos = Workdir;

TEST_F(Cosmos, TableOfTheVelocitiesAndThePressureTimesDensity) {
  Model& m = fresh_model();
  two_nodes(m);
  std::ostringstream console;
  write_cosmos_file(m, m, console);
  const std::vector<std::string> expected = {
      "    2    0    5",
      "        U        V     W     M        PRESSURE",
      "",
      "    1   0.0000E+00   0.0000E+00   0.0000E+00   0.0000E+00        0.25000000E+03",
      "    2   0.0000E+00   0.3000E+01   0.4000E+01   0.5000E+01       -0.50000000E+03",
  };
  EXPECT_EQ(read_lines("cosmGraph"), expected);
  EXPECT_EQ(console.str(), "");
}

TEST_F(Cosmos, ReplacesAnOldFile) {
  uvwp::testing::write_file("cosmGraph", std::string(5000, 'x') + "\n");
  Model& m = fresh_model();
  two_nodes(m);
  m.nnp = 1;
  std::ostringstream console;
  write_cosmos_file(m, m, console);
  EXPECT_EQ(read_lines("cosmGraph").size(), 4u);
}

using Tecplot = Workdir;

TEST_F(Tecplot, PointFileOfTheMeshAndTheVelocities) {
  Model& m = fresh_model();
  two_nodes(m);
  m.VEL(1 + 1) = 3.0;  // node 2: u = 3, v = 4, w = 0
  m.VEL(2 + 2) = 4.0;
  m.VEL(4 + 2) = 0.0;
  m.PPHYS(1) = 2.5;
  form_pressure_times_density(m, m);
  m.CORD(1, 1) = 0.0;
  m.CORD(1, 2) = 0.5;
  m.CORD(1, 3) = -1.25;
  m.CORD(2, 1) = 1.0;
  m.CORD(2, 2) = 2.0;
  m.CORD(2, 3) = 3.0;
  const int first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int j = 1; j <= 8; ++j) {
    m.NODE(1, j) = first[j - 1];
    m.NODE(2, j) = 10 * j;
  }
  std::ostringstream console;
  write_tecplot_file(m, m, console);
  // Long lines are written as adjacent literals.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  const std::vector<std::string> expected = {
      "",
      "Variables = \"X\", \"Y\",\"Z\",\"U\",\"V\",\"W\",\"M\",\"P\"",
      "",
      "",
      "ZONE N=    2,E=    2,F=FEPOINT,ET=BRICK",
      "",
      "  0.000000000000E+00  0.500000000000E+00 -0.125000000000E+01   0.0000E+00   0.0000E+00"
      "   0.0000E+00   0.0000E+00        0.25000000E+04",
      "  0.100000000000E+01  0.200000000000E+01  0.300000000000E+01   0.3000E+01   0.4000E+01"
      "   0.0000E+00   0.5000E+01       -0.50000000E+03",
      // corners 1, 2, 6, 5, 4, 3, 7, 8 of the local order
      "       1       2       6       5       4       3       7       8",
      "      10      20      60      50      40      30      70      80",
  };
  // NOLINTEND(bugprone-suspicious-missing-comma)
  EXPECT_EQ(read_lines("tecpGraph.dat"), expected);
}

TEST_F(Tecplot, NoElements) {
  Model& m = fresh_model();
  m.nnp = 1;
  m.nel = 0;
  m.ncn = 8;
  std::ostringstream console;
  write_tecplot_file(m, m, console);
  write_cosmos_file(m, m, console);
  const std::vector<std::string> tecplot = read_lines("tecpGraph.dat");
  ASSERT_EQ(tecplot.size(), 7u);
  EXPECT_EQ(tecplot[4], "ZONE N=    1,E=    0,F=FEPOINT,ET=BRICK");
  EXPECT_EQ(read_lines("cosmGraph").size(), 4u);
}

// A file that cannot be created, or whose writing fails: a console line that
// names it and a stop reported on the console.
using Graphics = Workdir;

TEST_F(Graphics, UnwritableFilesStopTheRun) {
  struct Case {
    const char* file;
    void (*write)(const MeshData&, const Solution&, std::ostream&);
  };
  const Case cases[] = {{"cosmGraph", write_cosmos_file}, {"tecpGraph.dat", write_tecplot_file}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Model& m = fresh_model();
    two_nodes(m);
    fs::create_directory(c.file);
    std::ostringstream console;
    try {
      c.write(m, m, console);
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.how(), RunStop::Reported::Console);
    }
    EXPECT_EQ(console.str(), std::string(" cannot write ") + c.file + ": Is a directory\n");
    fs::remove(c.file);

    // A link, here to a device, is not replaced by a result file either.
    if (!fs::exists("/dev/full")) continue;
    fs::create_symlink("/dev/full", c.file);
    std::ostringstream full;
    EXPECT_THROW(c.write(m, m, full), RunStop);
    EXPECT_EQ(full.str(),
              std::string(" cannot write ") + c.file + ": a symbolic link, which is not followed\n");
    fs::remove(c.file);
    EXPECT_TRUE(fs::is_empty(".")) << "a temporary file was left behind";
  }
}

// Beyond 99 999 nodes the node numbers and counts take 10 columns in the
// listing, the COSMOS table and the Tecplot zone (5 below it, as above).
TEST_F(Workdir, ModelBeyondTheFiveColumnFieldsHasTenColumnNumbers) {
  Model m(100000, 1, 1);
  m.zero();
  m.nnp = 100000;
  m.nel = 1;
  m.ncn = 8;
  m.nprint = 1;
  m.MATERIAL(1).density = 1.0;
  for (int j = 1; j <= 8; ++j) m.NODE(1, j) = 99992 + j;
  m.VEL(100000) = 2.0;  // node 100 000 has the largest u
  form_pressure_times_density(m, m);
  std::ostringstream console, res;
  write_cosmos_file(m, m, console);
  write_tecplot_file(m, m, console);
  write_listing(m, m, m, res);
  const std::vector<std::string> cosmos = read_lines("cosmGraph");
  EXPECT_EQ(cosmos.at(0), "    100000         0         5");
  EXPECT_EQ(cosmos.back().substr(0, 23), "    100000   0.2000E+01");
  EXPECT_EQ(read_lines("tecpGraph.dat").at(4), "ZONE N=    100000,E=         1,F=FEPOINT,ET=BRICK");
  std::istringstream listing(res.str());
  std::string line, last_node, ux_extremes;
  bool after_ux = false;
  while (std::getline(listing, line)) {
    if (line.rfind("    100000   ", 0) == 0 && last_node.empty()) last_node = line;
    if (after_ux) {
      ux_extremes = line;
      after_ux = false;
    }
    after_ux = line.rfind("node no.         max ux", 0) == 0;
  }
  EXPECT_EQ(last_node.substr(0, 23), "    100000   0.2000E+01");
  EXPECT_EQ(ux_extremes.substr(0, 10), "    100000");
}

}  // namespace
}  // namespace uvwp::post
