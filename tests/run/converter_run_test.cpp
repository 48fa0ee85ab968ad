// The mesh converter through the program's own dialogue: scale-factor
// re-prompts, coordinate division, the brick node order, the condition lines,
// and refused MESHGEN files that leave earlier outputs untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

// 25 nodes (node 1 at (10, 4, 2)), three 8-node element lines, a "VY"
// condition, one with an unknown component name, and a pressure condition.
std::string meshgen_file() {
  std::string s = "comment line, ignored\n";
  s += "ND 1 10.0 4.0 2.0\n";
  for (int n = 2; n <= 25; ++n) s += "ND " + std::to_string(n) + " " + std::to_string(n) + ".0 0.0 0.0\n";
  // The numbers 7, 9 and 4 are neither consecutive nor ascending, so the number 3 expected for the
  // last element can only come from its place among the element lines.
  s += "EL 7 BRK8 0 8 1 2 3 4 5 6 7 8\n";
  s += "EL 9 BRK8 0 8 5 6 7 8 9 10 11 12\n";
  s += "EL 4 BRK8 0 8 11 12 13 14 15 16 17 18\n";
  s += "VND      25VY              1.5\n";
  s += "VND       3VQ              2.0\n";
  s += "NPRND    20                 0.0\n";
  return s;
}

TEST(ConverterRun, ConvertsScalesAndPermutesIntoBothFiles) {
  TempDir dir;
  write_file(dir / "mesh.msh", meshgen_file());
  // Zero time steps: the run stops after the conversion and the reading.
  RunResult r = run_program(dir.path(), "mesh.msh\n0.49\n2.01\n2\ninput.dat\n0\n1\n1\n1\n");
  ASSERT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("number of time steps 0: at least 1 step is needed"), std::string::npos) << r.out;

  const std::string prompt = "  Enter the scale factor: any number between 0.5 and 2 \n";
  const std::string invalid = "  Invalid scale factor, try again.\n";
  // 0.49 and 2.01 lie just outside the range, so the prompt must appear three times. Searching for
  // one joined string also checks that nothing else is printed between a refusal and the next
  // prompt.
  EXPECT_NE(r.out.find(" Enter MESHGEN file name    " + prompt + invalid + prompt + invalid + prompt),
            std::string::npos)
      << r.out;
  // The VQ line is left out of both counts: VY is the one velocity condition, and the pressure
  // condition brings the total to 2.
  EXPECT_NE(r.out.find(" 1 Applied nodal velocity boundary conditions\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 2 total number of applied boundary conditions\n"), std::string::npos) << r.out;

  const std::vector<std::string> fem = read_lines(dir / "MESH.FEM");
  ASSERT_EQ(fem.size(), 25u + 3u + 2u);
  // Coordinates are divided by the scale factor 2, so (10, 4, 2) becomes (5, 2, 1).
  EXPECT_EQ(fem[0], "       1       5.0000000           2.0000000           1.0000000    ");
  // The third element line lists nodes 11 to 18 in order. The brick order takes its positions 2,
  // 6, 5, 1, 3, 7, 8, 4, which gives 12, 16, 15, 11, 13, 17, 18, 14.
  EXPECT_EQ(fem[27], "       3      12      16      15      11      13      17      18      14");
  EXPECT_EQ(fem[28], "   25    2    1.5000");
  EXPECT_EQ(fem[29], "   20    4    0.0000");

  const std::vector<std::string> data = read_lines(dir / "input.dat");
  // Seven control records precede the nodes here, so the third element sits at index 7 + 25 + 2 =
  // 34 and the conditions at 35 and 36.
  ASSERT_EQ(data.size(), 7u + 25u + 3u + 2u);
  EXPECT_EQ(data[0], " mesh.msh                      ");
  EXPECT_EQ(data[1], "    8    3");
  EXPECT_EQ(data[2], "   25    3    2    1");  // nbc equals the condition records that follow
  EXPECT_EQ(data[7], "       1  0.500000000000E+01  0.200000000000E+01  0.100000000000E+01");
  EXPECT_EQ(data[34], "      3     12     16     15     11     13     17     18     14");
  EXPECT_EQ(data[35], "   25    2    1.5000");
  EXPECT_EQ(data[36], "   20    4    0.0000");

  // The solver read the converted file: one material, nprint 1, Cartesian.
  const std::string res = read_file(dir / "res.txt");
  EXPECT_NE(res.find("no.of elements                           =         3"), std::string::npos);
  EXPECT_NE(res.find("    *** coordinate system is cartesian (planar) ***"), std::string::npos);
}

TEST(ConverterRun, MissingFileIsRefusedAtOnce) {
  TempDir dir;
  RunResult r = run_program(dir.path(), "nothere.msh\n1\ninput.dat\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("nothere.msh"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Enter the scale factor"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "input.dat"));
  EXPECT_FALSE(fs::exists(dir / "MESH.FEM"));
}

TEST(ConverterRun, UnreadableLineLeavesEarlierOutputsAsTheyWere) {
  TempDir dir;
  write_file(dir / "input.dat", "earlier data file\n");
  write_file(dir / "MESH.FEM", "earlier mesh\n");
  std::string bad = meshgen_file();
  bad.replace(bad.find("ND 3 3.0"), 8, "ND 3 x.0");  // line 4
  write_file(dir / "mesh.msh", bad);
  RunResult r = run_program(dir.path(), "mesh.msh\n1\ninput.dat\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("line 4"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dir / "input.dat"), "earlier data file\n");
  EXPECT_EQ(read_file(dir / "MESH.FEM"), "earlier mesh\n");
  // The refusal must also leave no partly written output beside the earlier files, whatever its
  // full name.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

TEST(ConverterRun, NodeLinesOutOfOrderAreRefusedWithTheirLine) {
  TempDir dir;
  std::string swapped = meshgen_file();
  // Node 9 is within the range of the file's 25 nodes, so it is the order alone that gets this
  // line refused.
  swapped.replace(swapped.find("ND 2 "), 5, "ND 9 ");  // line 3
  write_file(dir / "mesh.msh", swapped);
  RunResult r = run_program(dir.path(), "mesh.msh\n1\ninput.dat\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("line 3: node 9 where node 2 was expected"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "input.dat"));
}

}  // namespace
}  // namespace uvwp::testing
