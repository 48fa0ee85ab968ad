// Whole runs through the console dialogue that stop before the first step:
// the echo of a hand-written data file, line by line, and the console
// progress messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

// Builds a small two-brick problem as fixed-column text and, by hand beside it, the listing
// expected for it in res.txt. Each test writes the data into its own temporary directory, runs the
// program there on scripted console answers and reads the result back. The two builders share no
// values, so a number changed in the data must also be changed in the listing. Both tests expect
// exit status 1, because the answer of 0 time steps ends the run once the echo is written.
std::string b(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::string rep(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

// Two bricks stacked in z, two materials, three constraints; every field in
// the columns of its record.
std::string echo_data_file() {
  std::string s;
  s += "Echo check title\n";
  s += "    8    2\n";
  // Nodes, elements, constraints and materials, in that order. The counts must agree with the
  // records appended below: 12 node lines, 2 connectivity lines, 3 constraint lines and 2 material
  // lines.
  s += "   12    2    3    2\n";
  s += "    0    0\n";
  s += "       0.0       0.0     -9.81\n";
  s += "   0.00001   0.00001   0.00001\n";
  s += "      80.0       1.0     293.0     0.014       0.2       0.2  101325.0    1000.0       1.0\n";
  s += "      40.0       0.5     293.0     0.014       0.2       0.2  101325.0    1000.0       1.0\n";
  for (int k = 1; k <= 12; ++k) {
    // Nodes are numbered with x fastest, then y, then z, four to a layer: k = 7 gives x = 0, y =
    // 1, z = 1.
    const int x = (k - 1) % 2, y = ((k - 1) / 2) % 2, z = (k - 1) / 4;
    char line[80];
    // One record is 8 + 3 × 20 = 68 characters and a newline, which fits the 80-byte buffer with
    // its terminator.
    std::snprintf(line, sizeof line, "%8d%20.6f%20.6f%20.6f\n", k, double(x), double(y), double(z));
    s += line;
  }
  // Each element lists its lower face, then its upper one, going round the square. With x numbered
  // fastest that order is 1 2 4 3, not 1 2 3 4.
  s += "      1      1      2      4      3      5      6      8      7\n";
  s += "      2      5      6      8      7      9     10     12     11\n";
  s += "    1    1    1.5000\n";
  s += "   12    4       -2.\n";
  s += "    3    2         5\n";  // no decimal point: 0.0005
  return s;
}

std::vector<std::string> expected_listing() {
  std::vector<std::string> L;
  auto add = [&](const std::string& s) { L.push_back(s); };
  // An empty line and a line holding one blank are different strings to the comparison, so the
  // listing keeps add(" ") and empty() apart.
  auto empty = [&](int n) {
    for (int i = 0; i < n; ++i) L.push_back("");
  };

  // Title block.
  add(" ");
  empty(4);
  add(b(21) + rep(60, '*'));
  add(b(21) + "*" + b(58) + "*");
  // The text between the side asterisks is padded to 58 columns to match the 60-asterisk rule:
  // here 51 characters and 7 blanks.
  add(b(21) + "*" + "  A  three  dimensional finite element model of a  " + b(7) + "*");
  add(b(21) + "*" + "  non-newtonian isothermal flow using " + b(20) + "*");
  add(b(21) + "*" + "  the UVWP method.  " + b(38) + "*");
  add(b(21) + "*" + b(58) + "*");
  add(b(21) + rep(60, '*'));
  empty(2);
  add(b(21) + rep(80, '-'));
  // The title is expected at a full 640 characters, 16 of text and 624 blanks; trailing blanks
  // count in the comparison.
  add(b(21) + "Echo check title" + b(640 - 16));
  add(b(21) + rep(80, '-'));
  empty(3);
  // Element description.
  add(b(21) + "[[[" + " element description data" + "..........");
  add(b(25) + "no.of nodes per element                  =" + "         8");
  add(b(25) + "no.of integration points                 =" + "         2");
  empty(3);
  // Coordinate system.
  add("    *** coordinate system is cartesian (planar) ***");
  add(" ");
  // Mesh description.
  add(b(21) + "[[[" + " mesh description data " + "..........");
  add(b(25) + "no.of nodal points                       =" + "        12");
  add(b(25) + "no.of elements                           =" + "         2");
  add(b(25) + "no.of nodal constraints on boundary      =" + "         3");
  add(b(25) + "no.of different materials                =" + "         2");
  empty(2);
  // Body force.
  add(b(21) + "[[[" + " uniform body force vector " + "..........");
  add(b(25) + "grav1                                    =" + "         0.0000");
  add(b(25) + "grav2                                    =" + "         0.0000");
  add(b(25) + "grav3                                    =" + "        -9.8100");
  empty(2);
  // Materials.
  add(" ");
  empty(1);
  add(std::string(" ") + rep(35, '*') + " material properties " + rep(35, '*'));
  empty(1);
  add(std::string(" ") + b(2) + "id." + b(5) + "eid.(from-to)" + b(3) + "consistency co-efficient" + b(5) +
      "power law index");
  empty(1);
  // Five significant digits in 15 columns, with four blanks at the end where an exponent would
  // stand, as Fortran's G editing prints them. The decimal point therefore moves: 80.000, 1.0000,
  // 0.50000.
  const char* K[] = {"     80.000    ", "     40.000    "};
  const char* n[] = {"     1.0000    ", "    0.50000    "};
  for (int m = 0; m < 2; ++m) {
    add(std::string(" ") + std::string(m == 0 ? "  1" : "  2") + b(11) + "1" + "   2" + b(5) + K[m] + b(15) +
        n[m]);
    empty(1);
    add(std::string(" ") +
        std::string(" reference temperature   coefficient b   reference pressure  coefficient a "));
    empty(1);
    add(b(9) + "293.000" + b(16) + "0.0140" + b(6) + " 0.101E+06" + b(9) + " 0.200    ");
    empty(1);
    add(" Dispersion Coefficient     Density          Shear rate");
    empty(1);
    add(b(4) + "0.200    " + b(15) + "0.1E+04" + b(6) + b(6) + "1.0000    ");
  }
  // Nodes.
  add(" ");
  empty(2);
  add(std::string(" ") + rep(20, '*') + " nodal coordinates " + rep(20, '*'));
  empty(1);
  add(std::string(" ") + b(7) + "id." + b(13) + "x-coord" + b(13) + "y-coord" + b(13) + "z-coord" + b(13));
  empty(1);
  for (int k = 1; k <= 12; ++k) {
    // Makes a 10-column field only for one-digit, non-negative values, which covers the
    // coordinates 0 to 2 used here.
    auto f = [](int v) { return "  " + std::to_string(v) + ".000000"; };
    std::string num = std::to_string(k);
    add(std::string(" ") + b(10 - int(num.size())) + num + b(10) + f((k - 1) % 2) + b(10) +
        f(((k - 1) / 2) % 2) + b(10) + f((k - 1) / 4));
  }
  // Elements.
  add(" ");
  empty(2);
  add(std::string(" ") + rep(20, '*') + " element connectivity " + rep(20, '*'));
  empty(1);
  add(std::string(" ") + b(4) + "id." + b(7) + "n o d a l - p o i n t  e n t r i e s");
  empty(1);
  add("      1      1      2      4      3      5      6      8      7");
  add("      2      5      6      8      7      9     10     12     11");
  // Constraints.
  add(" ");
  empty(2);
  add(std::string(" ") + rep(20, '*') + " nodal constraint " + rep(20, '*'));
  empty(1);
  add(std::string(" ") + b(8) + "id." + b(7) + "dof" + b(10) + "value" + b(10));
  empty(1);
  // Constraints appear in the order of the data file, not sorted by node: 12 comes before 3.
  add(b(5) + "    1" + b(5) + "    1" + b(11) + "1.5000");
  add(b(5) + "   12" + b(5) + "    4" + b(10) + "-2.0000");
  add(b(5) + "    3" + b(5) + "    2" + b(11) + "0.0005");
  // Run parameters.
  empty(3);
  add(" Total number of time steps  =    0");
  empty(2);
  // Zero steps are refused at the answer, before delta t is asked.
  add("  number of time steps 0: at least 1 step is needed (the console, line 4)");
  return L;
}

TEST(DataFileEcho, ListingMatchesEveryLayoutLineByLine) {
  TempDir dir;
  write_file(dir / "tiny.msh", kOneBrickMeshgen);
  write_file(dir / "echo.dat", echo_data_file());
  // The answers are read in order, and the fourth is the number of time steps. The lines after it
  // belong to questions that this run does not reach.
  RunResult r = run_program(dir.path(), "tiny.msh\n1\necho.dat\n0\n1.0\n1\n1\n");
  ASSERT_EQ(r.status, 1) << r.out;

  const std::vector<std::string> got = read_lines(dir / "res.txt");
  const std::vector<std::string> want = expected_listing();
  // Stops at the first differing line, so the failure names the place where the listings part. The
  // size check after the loop catches lines missing or added at the end.
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    ASSERT_EQ(got[i], want[i]) << "res.txt line " << i + 1;
  EXPECT_EQ(got.size(), want.size());

  // Progress messages, in order, one per material.
  const char* messages[] = {"ncn, ngaus read",
                            "nnp, nel ,nbc ,nmat read",
                            "grav1 grav2 grav3 read",
                            "tolv, tolp, tolc read",
                            "material properties read",
                            "material properties read",
                            "nodal connectivity array read",
                            "boundary conditions array read"};
  std::size_t at = r.out.find("files opened");
  ASSERT_NE(at, std::string::npos) << r.out;
  for (const char* msg : messages) {
    std::size_t next = r.out.find(std::string(" ") + msg + "\n", at);
    ASSERT_NE(next, std::string::npos) << msg << "\n" << r.out;
    // Moving past the match makes the next search find a later message. Without the + 1, a single
    // "material properties read" would satisfy both entries for the two materials.
    at = next + 1;
  }
}

// Coordinates that F10.6 cannot hold are echoed in the E form of the same
// width (gfortran's E10.4 and E10.3), not as ten asterisks; the others stay.
TEST(DataFileEcho, CoordinatesBeyondTheirFieldAreWrittenInTheEFormOfItsWidth) {
  std::string data = echo_data_file();
  // The x of node k (whose x was (k - 1) % 2) replaced.
  const auto put_x = [&](int k, double x) {
    // Node number and x together make a 28-character key that picks out one node record. The
    // replacement has the same width, so y and z stay in their columns.
    char old_line[80], new_line[80];
    std::snprintf(old_line, sizeof old_line, "%8d%20.6f", k, double((k - 1) % 2));
    std::snprintf(new_line, sizeof new_line, "%8d%20.6f", k, x);
    const std::size_t at = data.find(old_line);
    // A failure here leaves only the lambda, not the test around it.
    ASSERT_NE(at, std::string::npos);
    data.replace(at, std::string(old_line).size(), new_line);
  };
  // With six decimals 1000.25 needs 11 characters and -1234.5 needs 12, so neither fits a field of
  // 10. The minus sign costs the second a digit in E form: 0.1000E+04 but -0.123E+04.
  put_x(2, 1000.25);
  put_x(3, -1234.5);
  TempDir dir;
  write_file(dir / "tiny.msh", kOneBrickMeshgen);
  write_file(dir / "echo.dat", data);
  const RunResult r = run_program(dir.path(), "tiny.msh\n1\necho.dat\n0\n1.0\n1\n1\n");
  ASSERT_EQ(r.status, 1) << r.out;
  const std::string res = read_file(dir / "res.txt");
  // Matching three whole rows in one piece also shows that node 1 and the y and z columns keep
  // their usual form.
  EXPECT_NE(res.find("\n          1            0.000000            0.000000            0.000000\n"
                     "          2          0.1000E+04            0.000000            0.000000\n"
                     "          3          -0.123E+04            1.000000            0.000000\n"),
            std::string::npos)
      << res;
  // The twelve blanks tell an overflowed x, followed by its y column, from the rows of asterisks
  // in the headings, which have one blank and then text.
  EXPECT_EQ(res.find("**********            "), std::string::npos) << res;
}

}  // namespace
}  // namespace uvwp::testing
