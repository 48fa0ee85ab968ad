// Models beyond the I5 fields' 99 999: the converter writes the wide records
// (only then), the reader takes them, and a run lists and draws the model
// with node numbers in wider fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

// A MESHGEN box of nx × ny × nz nodes (x numbered fastest, spacing 1/(ny-1)),
// driven by u = 1 at x = 0, walls at y = 0 and y = max, symmetry in z, and
// the pressure 0 at x = max, in the converter's columns (the wide NPRND line
// for a node beyond 99 999).
std::string box_meshgen(int nx, int ny, int nz) {
  std::string s;
  s.reserve(static_cast<std::size_t>(nx) * ny * nz * 120);
  const double h = 1.0 / (ny - 1);
  auto id = [&](int i, int j, int k) { return 1 + i + nx * (j + ny * k); };
  char line[160];
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        std::snprintf(line, sizeof line, "ND %d %.6f %.6f %.6f\n", id(i, j, k), i * h, j * h, k * h);
        s += line;
      }
  int e = 0;
  for (int k = 0; k + 1 < nz; ++k)
    for (int j = 0; j + 1 < ny; ++j)
      for (int i = 0; i + 1 < nx; ++i) {
        std::snprintf(line, sizeof line, "EL %d BRK8 0 8 %d %d %d %d %d %d %d %d\n", ++e, id(i, j, k),
                      id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k), id(i, j, k + 1),
                      id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1));
        s += line;
      }
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const int n = id(i, j, k);
        const bool wall = j == 0 || j == ny - 1, inlet = i == 0;
        if (wall || inlet) {
          for (const char* c : {"VX", "VY", "VZ"}) {
            std::snprintf(line, sizeof line, "VND%8d%s %16.8E\n", n, c, !wall && c[1] == 'X' ? 1.0 : 0.0);
            s += line;
          }
        } else if (k == 0 || k == nz - 1) {
          std::snprintf(line, sizeof line, "VND%8dVZ %16.8E\n", n, 0.0);
          s += line;
        }
        if (i == nx - 1 && !wall) {
          std::snprintf(line, sizeof line, n > 99999 ? "NPRNDW%10d%20.12E\n" : "NPRND %5d%20.12E\n", n, 0.0);
          s += line;
        }
      }
  return s;
}

// A slab of 150 000 nodes (1 500 × 50 × 2): its counts and the node numbers
// of its conditions go beyond 99 999. The converter and the reader of the
// whole program (no step: the run stops after the reading).
TEST(LargeModel, WideRecordsFromTheConverterToTheReader) {
  TempDir dir;
  write_file(dir / "slab.msh", box_meshgen(1500, 50, 2));
  const RunResult r = run_program(
      dir.path(), "", "--mesh slab.msh --scale 1 --data input.dat --steps 0 --dt 10 --alpha 1 --scheme 3");
  ASSERT_EQ(r.status, 1) << r.out.substr(0, 3000);
  ASSERT_NE(r.out.find("number of time steps 0: at least 1 step is needed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 150000 Nodes\n"), std::string::npos);

  const std::vector<std::string> data = read_lines(dir / "input.dat");
  ASSERT_GT(data.size(), 7u);
  EXPECT_EQ(data[1], "    8    3 WIDE");
  int nbc = 0;
  ASSERT_EQ(std::sscanf(data[2].c_str(), "    150000     73451%10d         1", &nbc), 1) << data[2];
  EXPECT_GT(nbc, 99999);
  EXPECT_EQ(data[3], "    1    0");  // the other records keep their fields
  EXPECT_EQ(data[7], "       1  0.000000000000E+00  0.000000000000E+00  0.000000000000E+00");
  // The last condition is the pressure of node 148 500 (the wide NPRND
  // line): its node in 10 columns.
  EXPECT_EQ(data.back(), "    148500    4    0.0000");
  EXPECT_EQ(data.size(), 7u + 150000u + 73451u + static_cast<std::size_t>(nbc));
  EXPECT_EQ(read_lines(dir / "MESH.FEM").back(), "    148500    4    0.0000");

  // The reader took every record: the counts and the last constraint echoed.
  const std::string res = read_file(dir / "res.txt");
  EXPECT_NE(res.find("no.of nodal points                       =    150000"), std::string::npos);
  EXPECT_NE(res.find("no.of nodal constraints on boundary      =    " + std::to_string(nbc)),
            std::string::npos);
  EXPECT_NE(res.find("\n    148500         4           0.0000\n"), std::string::npos);
}

}  // namespace
}  // namespace uvwp::testing
