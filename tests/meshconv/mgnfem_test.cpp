// The mesh converter, called with a console over string streams inside a
// fresh working directory: the dialogue, both output files (expected lines
// derived by hand from the field rules), the refusals, and that a refused
// file leaves the old outputs as they were.
#include "meshconv/mgnfem.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "element/hex27.hpp"
#include "model/stop.hpp"
#include "records/console.hpp"
#include "records/fields.hpp"
#include "support/test_support.hpp"

namespace uvwp::meshconv {
namespace {

namespace fs = std::filesystem;
using uvwp::testing::read_file;
using uvwp::testing::read_lines;
using uvwp::testing::TempDir;
using uvwp::testing::write_file;

// What one conversion leaves besides its files: whether it ended in a RunStop, and all the console
// text up to that point. The text is kept in both cases, so that a failed expectation can print
// it.
struct Conversion {
  bool stopped = false;
  std::string console;
};

// Runs each test inside its own directory, since the converter reads and writes plain relative
// names such as MESH.FEM and input.dat. The working directory belongs to the whole process, so
// these tests cannot run on several threads of one process.
class Converter : public ::testing::Test {
 protected:
  // old_ takes the current path in the initialiser list, before the body changes it; dir_ is
  // declared first and so already exists when the body enters it.
  Converter() : old_(fs::current_path()) { fs::current_path(dir_.path()); }
  // The destructor's body runs before the members are destroyed, so the process has left the
  // directory by the time dir_ goes.
  ~Converter() override { fs::current_path(old_); }

  // Converts `meshgen` (written as "mesh.msh") with the console answers
  // after the file name, and the answers given in advance by option name.
  static Conversion convert(const std::string& meshgen, const std::string& answers = "1\n",
                            const std::map<std::string, std::string>& given = {}) {
    // Written anew on each call, so one test can convert several meshes in turn; outputs of an
    // earlier call stay unless the test removes them.
    write_file("mesh.msh", meshgen);
    // The file name answers the first question and `answers` the rest. The default "1\n" is the
    // scale factor 1, which leaves the coordinates as they are.
    return answer("mesh.msh\n" + answers, given);
  }

  // Runs the converter on the raw console answers, the file name included. Tests use it directly
  // when the file is not "mesh.msh" or when they set DataControls, which convert() does not pass
  // on.
  static Conversion answer(const std::string& answers, const std::map<std::string, std::string>& given = {},
                           const DataControls& controls = {}) {
    std::istringstream in(answers);
    std::ostringstream out;
    Console console(in, out);
    // Must be set before convert_meshgen runs: a name found here, such as "scale", supplies the
    // answer in place of the input stream.
    console.given = given;
    Conversion c;
    try {
      // Only a RunStop is turned into a result. The test that expects a records::ReadError calls
      // convert_meshgen itself, so that EXPECT_THROW sees the exception.
      convert_meshgen(console, controls);
    } catch (const RunStop& stop) {
      // Each stop provoked through this helper must be marked as already reported on the console;
      // that is why the tests can look for the refusal's words in the console text.
      EXPECT_EQ(stop.how(), RunStop::Reported::Console);
      c.stopped = true;
    }
    // Read after the catch, so the words printed before a stop are included.
    c.console = out.str();
    return c;
  }

  // Declared before old_, which the constructor's order relies on; members are destroyed in
  // reverse, so dir_ is the last to go.
  TempDir dir_;
  fs::path old_;
};

// Counts the places where `part` occurs. The search resumes one character after each hit, not
// after its end, so two messages that share a newline both count: "aa" occurs twice in "aaa".
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The console lines with runs of blanks collapsed and the ends trimmed, so
// that the summary can be checked whatever the column layout of its numbers.
std::vector<std::string> words(const std::string& console) {
  std::vector<std::string> lines;
  std::istringstream in(console);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string word, joined;
    while (w >> word) joined += (joined.empty() ? "" : " ") + word;
    // A blank line gives an empty string and is kept, so the comparison also covers the empty
    // lines of the summary.
    lines.push_back(joined);
  }
  return lines;
}

// One brick drawn at twice its size, with conditions of every kind.
const std::string kBrick =
    "header lines and comments are ignored\n"
    "ND 1 10.0 4.0 2.0\n"
    "ND 2 0 0 0\n"
    "ND 3 2 0 0\n"
    "ND,4, 2 2 0\n"
    "ND 5 0 2 0\n"
    "ND 6 0 0 2\n"
    "ND 7 2 0 2\n"
    "ND 8 2 2 2\n"
    "EL 17 BRICK 0 8 1 2 3 4 5 6 7 8\n"
    "VND      25VY           1.5\n"
    "VND       3VQ           9.0\n"
    "VND       4VZ          -0.25\n"
    "NPRND   40                 0.0\n";

// kBrick at scale 2: node 1 at (10, 4, 2) becomes (5, 2, 1), while the condition values stay
// unscaled. Nodes 25 and 40 have conditions but no node line, and their records are written all
// the same; the VQ line gives no record in either file.
TEST_F(Converter, WritesBothFilesLineByLine) {
  const Conversion c = convert(kBrick, "2\n");
  ASSERT_FALSE(c.stopped) << c.console;
  // Coordinates divided by s = 2; the element in the solver's corner order
  // (MESHGEN positions 2 6 5 1 3 7 8 4).
  const std::vector<std::string> mesh_fem = {
      "       1       5.0000000           2.0000000           1.0000000    ",
      "       2       0.0000000           0.0000000           0.0000000    ",
      "       3       1.0000000           0.0000000           0.0000000    ",
      "       4       1.0000000           1.0000000           0.0000000    ",
      "       5       0.0000000           1.0000000           0.0000000    ",
      "       6       0.0000000           0.0000000           1.0000000    ",
      "       7       1.0000000           0.0000000           1.0000000    ",
      "       8       1.0000000           1.0000000           1.0000000    ",
      "       1       2       6       5       1       3       7       8       4",
      "   25    2    1.5000",
      "    4    3   -0.2500",
      "   40    4    0.0000",
  };
  // MESH.FEM has no header: nodes, then elements, then velocity conditions, then the pressure one.
  EXPECT_EQ(read_lines("MESH.FEM"), mesh_fem);

  // Seven header records come first, which is why the tests below find node 1 at data[7]. The
  // Fortran reader further down names their fields: title; ncn, ngaus; nnp, nel, nbc, nmat;
  // nprint, icoord; gravity; tolerances; material. Here nbc is 3, two velocities and one pressure.
  // The nine material values touch each other and can be told apart only by their width of 10.
  const std::vector<std::string> data = {
      " mesh.msh                      ",
      "    8    3",
      "    8    1    3    1",
      "    1    0",
      "     0.000     0.000     0.000",
      "   0.00001   0.00001   0.00001",
      ".80000D+02.10000D+01.29300D+03.14000D-01.20000D+00.20000D+00.10132D+06.10000D+04.10000D+01",
      "       1  0.500000000000E+01  0.200000000000E+01  0.100000000000E+01",
      "       2  0.000000000000E+00  0.000000000000E+00  0.000000000000E+00",
      "       3  0.100000000000E+01  0.000000000000E+00  0.000000000000E+00",
      "       4  0.100000000000E+01  0.100000000000E+01  0.000000000000E+00",
      "       5  0.000000000000E+00  0.100000000000E+01  0.000000000000E+00",
      "       6  0.000000000000E+00  0.000000000000E+00  0.100000000000E+01",
      "       7  0.100000000000E+01  0.000000000000E+00  0.100000000000E+01",
      "       8  0.100000000000E+01  0.100000000000E+01  0.100000000000E+01",
      "      1      2      6      5      1      3      7      8      4",
      "   25    2    1.5000",
      "    4    3   -0.2500",
      "   40    4    0.0000",
  };
  EXPECT_EQ(read_lines("input.dat"), data);

  const std::vector<std::string> summary = {
      "",
      "The geometry is discretized into a finite element mesh of:",
      "",
      "8 Nodes",
      "",
      "1 Elements",
      "With",
      "1 Applied nodal pressure boundary conditions",
      "And",
      "2 Applied nodal velocity boundary conditions",
      "Giving a",
      "3 total number of applied boundary conditions",
      // the "VQ" line is not converted, and is reported
      "warning: 1 VND line of mesh.msh skipped (component in columns 12-13 not VX, VY or VZ), at line 12",
      "",
      "",
  };
  std::vector<std::string> got = words(c.console);
  // Without this guard a shorter console text would make the erase below start from an iterator
  // before begin().
  ASSERT_GE(got.size(), summary.size());
  // Drops everything before the last 15 lines, so the prompts do not enter the comparison.
  got.erase(got.begin(), got.end() - static_cast<long>(summary.size()));
  EXPECT_EQ(got, summary);
  // rfind with position 0 can match only at the start, so this checks that the output begins with
  // the file name prompt.
  EXPECT_EQ(c.console.rfind(" Enter MESHGEN file name    ", 0), 0u) << c.console;
}

TEST_F(Converter, ScaleFactorLimits) {
  struct Case {
    const char* answers;
    int refusals;
    const char* x;  // node 1 (x = 10) in input.dat
  };
  const Case cases[] = {
      {"0.5\n", 0, "0.200000000000E+02"},
      {"2\n", 0, "0.500000000000E+01"},
      {"0.49\n2.01\n1\n", 2, "0.100000000000E+02"},
      {"-1\n1000\n0.5\n", 2, "0.200000000000E+02"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answers);
    const Conversion c = convert(kBrick, k.answers);
    ASSERT_FALSE(c.stopped) << c.console;
    EXPECT_EQ(count(c.console, "\n  Invalid scale factor, try again.\n"), k.refusals);
    // One prompt for each refused answer and one for the accepted one.
    EXPECT_EQ(count(c.console, "  Enter the scale factor: any number between 0.5 and 2 \n"), k.refusals + 1);
    // The node record is the number in 8 columns, then three coordinates of 20. x starts at offset
    // 8 and fills 18 characters, hence the two blanks in front of the expected text.
    EXPECT_EQ(read_lines("input.dat")[7].substr(8, 20), std::string("  ") + k.x);
  }
}

// A scale factor given in advance (the --scale option) is any positive number
// (a mesh in mm: 1000), not asked again; one that puts a coordinate beyond a
// normal double is refused naming the node line, and nothing is written.
TEST_F(Converter, GivenScaleFactorIsAnyPositiveNumber) {
  // z of node 1 becomes 2e-300, still a normal double. Divided by 1e-5 it is 2e-295 and converts;
  // divided by 1e10 it is 2e-310, below the smallest normal double of about 2.2e-308, and is
  // refused.
  std::string tiny = kBrick;
  tiny.replace(tiny.find("ND 1 10.0 4.0 2.0"), 17, "ND 1 10.0 4.0 2e-300");
  struct Case {
    // A reference, so each case shares kBrick or `tiny` without a copy; both outlive the table.
    const std::string& meshgen;
    const char* scale;
    const char* x;        // node 1 (x = 10) in input.dat, when converted
    const char* refusal;  // else the words of the stop
  };
  const Case cases[] = {
      {kBrick, "1000", "0.100000000000E-01", nullptr},
      {kBrick, "3", "0.333333333333E+01", nullptr},
      {kBrick, "1e-6", "0.100000000000E+08", nullptr},
      {tiny, "1e-5", "0.100000000000E+07", nullptr},
      {kBrick, "0", nullptr, " Invalid scale factor 0 (option --scale): any number greater than 0"},
      {kBrick, "-2", nullptr, " Invalid scale factor -2 (option --scale): any number greater than 0"},
      {kBrick, "1e-308", nullptr,
       " MESHGEN file mesh.msh, line 2: node 1 has x = 1.0E+01, which divided by the scale factor 1e-308 is "
       "INF, beyond 1.0E+20, the largest coordinate the program holds"},
      {tiny, "1e10", nullptr,
       " MESHGEN file mesh.msh, line 2: z = 2e-300 divided by the scale factor 1e+10 is 2e-310, which the "
       "converted files' coordinate fields cannot hold"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.scale);
    // An earlier case of this loop may have written both files; left in place, they would make the
    // checks that a refusal writes nothing fail.
    fs::remove("input.dat");
    fs::remove("MESH.FEM");
    // The input holds the file name and nothing more, so a second request for the scale would find
    // the end of the input.
    const Conversion c = convert(k.meshgen, "", {{"scale", k.scale}});
    // The prompt still appears once although its answer was given in advance, and a bad value
    // stops the run where a typed one would be asked for again.
    EXPECT_EQ(count(c.console, "Enter the scale factor"), 1) << c.console;
    EXPECT_EQ(count(c.console, "try again"), 0) << c.console;
    if (k.refusal) {
      EXPECT_TRUE(c.stopped);
      EXPECT_NE(c.console.find(k.refusal), std::string::npos) << c.console;
      EXPECT_FALSE(fs::exists("input.dat"));
      EXPECT_FALSE(fs::exists("MESH.FEM"));
      continue;
    }
    ASSERT_FALSE(c.stopped) << c.console;
    EXPECT_EQ(read_lines("input.dat")[7].substr(8, 20), std::string("  ") + k.x);
  }
}

// Three ways to run out of usable answers: "abc" is not a number; 0.1 is one but is refused, and
// the repeated question meets the end of the input; the empty input ends at the file name.
TEST_F(Converter, ConsoleThatIsNotANumberOrEnds) {
  // The mesh itself can be converted, so the exception can come only from the console answers.
  write_file("mesh.msh", kBrick);
  for (const char* answers : {"mesh.msh\nabc\n", "mesh.msh\n0.1\n", ""}) {
    SCOPED_TRACE(answers);
    std::istringstream in(answers);
    std::ostringstream out;
    Console console(in, out);
    EXPECT_THROW(convert_meshgen(console), records::ReadError);
    EXPECT_FALSE(fs::exists("input.dat"));
  }
}

// Element and condition lines are mixed, and the element numbers 5, 5 and 99 are not consecutive:
// the records are numbered 1, 2, 3 in file order. The nodes all lie on one line, and the bricks
// convert all the same.
TEST_F(Converter, ThirdElementAndConditionCounts) {
  std::string text;
  for (int n = 1; n <= 18; ++n) text += "ND " + std::to_string(n) + " " + std::to_string(n) + " 0 0\n";
  text += "EL 5 BRICK 0 8 1 2 3 4 5 6 7 8\n";
  text += "VND       1VX           1.0\n";
  text += "EL 5 BRICK 0 8 1 2 3 4 5 6 7 8\n";
  text += "NPRND   18                -2.5\n";
  text += "EL 99 HEXA 0 8 11 12 13 14 15 16 17 18 extra values are ignored\n";
  text += "VND       2VY           2.0\nVND       3VX           3.0\nVND       4vx           4.0\n";
  const Conversion c = convert(text);
  ASSERT_FALSE(c.stopped) << c.console;
  const std::vector<std::string> fem = read_lines("MESH.FEM");
  // 18 nodes, 3 elements and 4 conditions. The third element record is therefore at index 18 + 2 =
  // 20, and at 7 + 18 + 2 = 27 in input.dat, after its header.
  ASSERT_EQ(fem.size(), 18u + 3u + 4u);
  // Nodes 11 to 18 taken at positions 2 6 5 1 3 7 8 4 give 12 16 15 11 13 17 18 14. MESH.FEM
  // writes them 8 columns wide and input.dat 7.
  EXPECT_EQ(fem[20], "       3      12      16      15      11      13      17      18      14");
  const std::vector<std::string> data = read_lines("input.dat");
  EXPECT_EQ(data[2], "   18    3    4    1");
  ASSERT_EQ(data.size(), 7u + 18u + 3u + 4u);
  EXPECT_EQ(data[27], "      3     12     16     15     11     13     17     18     14");
  // nbc equals the condition records that follow: velocity in line order,
  // then pressure; "vx" is not a component name.
  const std::vector<std::string> conditions(data.end() - 4, data.end());
  // The pressure on node 18 comes before two of the velocity lines in the MESHGEN file, yet its
  // record is the last.
  const std::vector<std::string> expected = {"    1    1    1.0000", "    2    2    2.0000",
                                             "    3    1    3.0000", "   18    4   -2.5000"};
  EXPECT_EQ(conditions, expected);
  EXPECT_EQ(std::vector<std::string>(fem.end() - 4, fem.end()), expected);
}

TEST_F(Converter, OnlyTheKeptColumnsAreRead) {
  // Columns beyond 100 of a node line, 30 of a velocity line and 85 of a
  // pressure line, and everything beyond column 150, never matter.
  std::string node = "ND 1 1 2";
  // Pads to column 97, so that "3.75" takes columns 98 to 101 and its 5 is the first character to
  // be dropped.
  node.resize(97, ' ');
  node += "3.75" + std::string(100, '9');                                    // z: "3.7" ends at column 100
  // The line's start fills 13 columns and the blanks 13 more, so "1.2599" begins in column 27 and
  // column 30 holds the 5 of 1.25.
  std::string velocity = "VND       1VX" + std::string(13, ' ') + "1.2599";  // cut after 1.25
  velocity += std::string(200, 'x');
  std::string pressure = "NPRND    1                 0.5";
  pressure += std::string(54, ' ') + "garbage";
  std::string brick;
  // Node 1 is the long line built above; these add nodes 2 to 8, so that the brick finds all its
  // nodes.
  for (int n = 2; n <= 8; ++n) brick += "ND " + std::to_string(n) + " " + std::to_string(n) + " 0 0\n";
  brick += "EL 1 BRICK 0 8 1 2 3 4 5 6 7 8\n";
  const Conversion c = convert(node + "\n" + brick + velocity + "\n" + pressure + "\n");
  ASSERT_FALSE(c.stopped) << c.console;
  const std::vector<std::string> data = read_lines("input.dat");
  // 7 header records, 8 nodes, 1 element and 2 conditions.
  ASSERT_EQ(data.size(), 18u);
  EXPECT_EQ(data[7], "       1  0.100000000000E+01  0.200000000000E+01  0.370000000000E+01");
  EXPECT_EQ(data[16], "    1    1    1.2500");
  EXPECT_EQ(data[17], "    1    4    0.5000");
}

// Refusals: a message naming the file (and the line), a stop, and the old
// output files left exactly as they were.
TEST_F(Converter, RefusedFilesLeaveTheOutputsAsTheyWere) {
  struct Case {
    const char* what;
    std::string meshgen;
    const char* message;
  };
  const std::string nodes = "ND 1 0 0 0\nND 2 1 0 0\n";
  const std::string brick = "EL 1 BRICK 0 8 1 2 3 4 5 6 7 8\n";
  // All eight nodes exist here, so the width of the value is the only thing left to refuse.
  // 101325.0 with four decimals is 101325.0000, 11 characters for a field of 10; its line is 10,
  // after 8 nodes and the brick.
  std::string eight;
  for (int n = 1; n <= 8; ++n) eight += "ND " + std::to_string(n) + " " + std::to_string(n) + " 0 0\n";
  // All 28 nodes are listed, so the line is complete and what is refused is the number of nodes,
  // not a line cut short.
  std::string too_many_nodes = nodes + "EL 1 HEXA 0 28";
  for (int n = 1; n <= 28; ++n) {
    too_many_nodes += ' ';
    too_many_nodes += std::to_string(n);
  }
  const Case cases[] = {
      {"non-numeric coordinate", nodes + "ND 3 1 x 0\n" + brick,
       " MESHGEN file mesh.msh, line 3: the node line cannot be read"},
      {"node line after an element line", nodes + brick + brick + "ND 3 1 0\n",
       " MESHGEN file mesh.msh, line 5: a node line after the first element line"},
      {"node line too short", "ND 1 0 0\n", " MESHGEN file mesh.msh, line 1: the node line cannot be read"},
      {"4-node element", nodes + brick + "EL 2 TET 0 4 1 2 3 4\n",
       " MESHGEN file mesh.msh, line 4: an element of 4 nodes; only 8-node and 27-node bricks can be "
       "converted"},
      {"28-node element", too_many_nodes + "\n",
       " MESHGEN file mesh.msh, line 3: an element of 28 nodes, more than 27, outside the converter's "
       "limits"},
      {"element line cut short", nodes + "EL 1 BRICK 0 8 1 2 3 4 5 6 7\n",
       " MESHGEN file mesh.msh, line 3: the element line cannot be read"},
      {"non-numeric element node", nodes + "EL 1 BRICK 0 8 1 2 3 4 5 6 7 A\n",
       " MESHGEN file mesh.msh, line 3: the element line cannot be read"},
      {"velocity node", nodes + "VND     1.5VX           1.0\n",
       " MESHGEN file mesh.msh, line 3: the velocity condition line cannot be read"},
      {"pressure value", nodes + "NPRND    2            zero\n",
       " MESHGEN file mesh.msh, line 3: the pressure condition line cannot be read"},
      {"value too wide for F10.4", eight + brick + "NPRND    2            101325.0\n",
       " MESHGEN file mesh.msh, line 10: a value too wide for its field in the converted files"},
      {"no element line", nodes + "NPRND    1                 0.0\n",
       " MESHGEN file mesh.msh holds no element line (EL): there is no mesh to convert"},
      {"no node line", brick, " MESHGEN file mesh.msh holds no node line (ND): there is no mesh to convert"},
      {"element node without its node line", nodes + brick,
       " MESHGEN file mesh.msh, line 3: element node 3 is not a node line of the file (nodes 1 to 2)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Both files are put back before each case, so a case that overwrote one cannot affect the
    // next.
    write_file("MESH.FEM", "old mesh\n");
    write_file("input.dat", "old data\n");
    const Conversion c = convert(k.meshgen);
    EXPECT_TRUE(c.stopped);
    // The added newline requires the message to end there, with nothing after the expected words.
    EXPECT_NE(c.console.find(std::string(k.message) + "\n"), std::string::npos) << c.console;
    EXPECT_EQ(read_file("MESH.FEM"), "old mesh\n");
    EXPECT_EQ(read_file("input.dat"), "old data\n");
    // The three entries are mesh.msh, MESH.FEM and input.dat: a refusal must not leave a temporary
    // file behind either.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
  }
}

// The blank in the name shows that the whole answer line is the file name. The console text is
// compared in full, which also proves that the scale factor is not asked for once the file cannot
// be opened.
TEST_F(Converter, MissingFileIsRefusedAtOnce) {
  write_file("input.dat", "old data\n");
  const Conversion c = answer("no such.msh\n1\n");
  EXPECT_TRUE(c.stopped);
  EXPECT_EQ(c.console, " Enter MESHGEN file name     cannot open the MESHGEN file no such.msh\n");
  EXPECT_EQ(read_file("input.dat"), "old data\n");
  EXPECT_FALSE(fs::exists("MESH.FEM"));
}

// The converter's tables are sized to its file: 60 000 node lines convert,
// and a model whose counts fit the I5 fields keeps the narrow records.
TEST_F(Converter, SixtyThousandNodesConvertWithTheNarrowRecords) {
  std::string text;
  // Room for 40 characters a line, more than any of them needs, so the text is not copied again
  // and again as it grows.
  text.reserve(60000 * 40);
  for (int n = 1; n <= 60000; ++n) text += "ND " + std::to_string(n) + " " + std::to_string(n) + " 0 0\n";
  text += "EL 1 BRK8 0 8 1 2 3 4 5 6 7 8\nEL 2 BRK8 0 8 59993 59994 59995 59996 59997 59998 59999 60000\n";
  text += "NPRND 60000                 0.0\n";
  const Conversion c = convert(text);
  ASSERT_FALSE(c.stopped) << c.console;
  EXPECT_NE(c.console.find(" 60000 Nodes\n"), std::string::npos) << c.console;
  const std::vector<std::string> data = read_lines("input.dat");
  // Header, nodes, two elements and one pressure condition. 60000 has five digits and so fills its
  // I5 field in data[2] and data.back() without a blank.
  ASSERT_EQ(data.size(), 7u + 60000u + 2u + 1u);
  EXPECT_EQ(data[1], "    8    3");
  EXPECT_EQ(data[2], "60000    2    1    1");
  EXPECT_EQ(data.back(), "60000    4    0.0000");
}

TEST_F(Converter, UncreatableOutputStops) {
  // A directory of that name makes writing input.dat fail. MESH.FEM could still be written, but
  // must keep its old text: the two outputs change together or not at all.
  fs::create_directory("input.dat");
  write_file("MESH.FEM", "old mesh\n");
  const Conversion c = convert(kBrick);
  EXPECT_TRUE(c.stopped);
  EXPECT_NE(c.console.find(" cannot write input.dat: Is a directory\n"), std::string::npos) << c.console;
  EXPECT_EQ(read_file("MESH.FEM"), "old mesh\n");
}

// The bundled example converts into right-handed bricks: in the solver's
// corner order the Jacobian determinant at each element centre is positive.
TEST_F(Converter, ChannelExampleGivesRightHandedBricks) {
  const Conversion c = convert(read_file(uvwp::testing::source_path("examples/channel.msh")));
  ASSERT_FALSE(c.stopped) << c.console;
  const std::vector<std::string> data = read_lines("input.dat");
  int nnp = 0, nel = 0, nbc = 0;
  // The width 5 in each %5d splits the fields by column, so counts that fill their fields and
  // touch would still be read apart.
  ASSERT_EQ(std::sscanf(data[2].c_str(), "%5d%5d%5d", &nnp, &nel, &nbc), 3);
  EXPECT_GE(nnp, 200);
  EXPECT_LE(nnp, 1000);
  ASSERT_EQ(data.size(), static_cast<std::size_t>(7 + nnp + nel + nbc));
  // One entry more than there are nodes: the index is the node number, from 1, and entry 0 stays
  // unused.
  std::vector<std::array<double, 3>> x(static_cast<std::size_t>(nnp) + 1);
  for (int i = 0; i < nnp; ++i) {
    const std::string& l = data[static_cast<std::size_t>(7 + i)];
    const int n = std::stoi(l.substr(0, 8));
    // Checked before the number is used as an index; ASSERT leaves the test here and does not
    // write outside x.
    ASSERT_TRUE(n >= 1 && n <= nnp);
    for (int a = 0; a < 3; ++a)
      x[static_cast<std::size_t>(n)][static_cast<std::size_t>(a)] =
          std::stod(l.substr(static_cast<std::size_t>(8 + 20 * a), 20));
  }
  // Natural coordinates of the solver's corners 1..8.
  const int st[8][3] = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1},
                        {-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1}};
  // At the centre of a brick the derivative of corner k's shape function along natural axis a is
  // st[k][a] / 8, so J[a][b] is the sum over the corners of 0.125 st[k][a] x[b].
  for (int e = 0; e < nel; ++e) {
    const std::string& l = data[static_cast<std::size_t>(7 + nnp + e)];
    double J[3][3] = {};
    for (int k = 0; k < 8; ++k) {
      // The first 7 columns hold the element's own number, so corner k starts at 7 (k + 1).
      const int n = std::stoi(l.substr(static_cast<std::size_t>(7 * (k + 1)), 7));
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          J[a][b] += 0.125 * st[k][a] * x[static_cast<std::size_t>(n)][static_cast<std::size_t>(b)];
    }
    // For a unit cube with nodes 1 to 4 around its bottom and 5 to 8 above them, the rows of J are
    // (-0.5, 0, 0), (0, 0, 0.5) and (0, 0.5, 0), and the determinant is 0.125: the volume 1 over
    // the natural cube's 8. A mirrored corner order would give -0.125.
    const double det = J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) -
                       J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
                       J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
    ASSERT_GT(det, 0.0) << "element " << e + 1;
  }
}

// Condition records keep four decimals. Values that F10.4 holds exactly stay
// silent; the others are counted once, with the line of the first, and the
// data file still holds the rounded value.
TEST_F(Converter, ConditionValuesThatLoseDigitsAreReportedOnce) {
  std::string text;
  for (int n = 1; n <= 8; ++n) text += "ND " + std::to_string(n) + " " + std::to_string(n) + " 0 0\n";
  text += "EL 5 BRICK 0 8 1 2 3 4 5 6 7 8\n";   // line 9
  text += "VND       1VX           0.25\n";     // exact
  text += "VND       2VX      0.03125\n";       // line 11: 0.0312
  text += "VND       3VY      -1.00004\n";      // line 12
  text += "NPRND    4                 1.5\n";   // exact
  text += "NPRND    5                 1e-7\n";  // line 14: 0.0000
  const Conversion c = convert(text);
  ASSERT_FALSE(c.stopped) << c.console;
  EXPECT_EQ(count(c.console, "rounded to 4 decimals"), 1) << c.console;
  EXPECT_NE(c.console.find(" warning: 3 condition values have more digits than the data file's F10.4 "
                           "field keeps and are rounded to 4 decimals; the first is on line 11 of the "
                           "MESHGEN file\n"),
            std::string::npos)
      << c.console;
  const std::vector<std::string> data = read_lines("input.dat");
  // Five conditions end the file, so the fourth from the end is the one on node 2. 0.03125 lies
  // exactly halfway between 0.0312 and 0.0313 and is rounded to the even digit.
  EXPECT_EQ(data[data.size() - 4], "    2    1    0.0312");

  const Conversion exact = convert(kBrick);
  ASSERT_FALSE(exact.stopped) << exact.console;
  EXPECT_EQ(count(exact.console, "rounded to 4 decimals"), 0) << exact.console;
}

// --- 27-node bricks ----------------------------------------------------------

// Two 27-node bricks side by side along x (0 ≤ x ≤ 2, 0 ≤ y, z ≤ 1): node
// 1 + i + 5j + 15k at (i, j, k)/2, each EL line's 27 nodes in the order of
// Gmsh's 27-node hexahedron. Brick b's node of natural coordinates (s, t, u)
// is lattice point (2b + 1 + s, 1 + t, 1 + u).
int lattice_node(int i, int j, int k) { return 1 + i + 5 * j + 15 * k; }
// Example: brick 1's node at (-1, -1, -1) is lattice point (2, 0, 0), node 3, and so is brick 0's
// node at (1, -1, -1). The bricks are joined by sharing the numbers on x = 1.
std::array<int, 27> brick27_nodes(int b) {
  std::array<int, 27> nodes{};
  for (int a = 0; a < 27; ++a) {
    const auto& xi = element::kHex27Natural[static_cast<std::size_t>(a)];
    nodes[static_cast<std::size_t>(a)] = lattice_node(2 * b + 1 + xi[0], 1 + xi[1], 1 + xi[2]);
  }
  return nodes;
}
std::string two_bricks27(const std::string& conditions) {
  std::string text;
  for (int k = 0; k <= 2; ++k)
    for (int j = 0; j <= 2; ++j)
      for (int i = 0; i <= 4; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "ND %d %g %g %g\n", lattice_node(i, j, k), i / 2.0, j / 2.0,
                      k / 2.0);
        text += line;
      }
  // Each element line is at least 15 + 27 x 6 = 177 characters long, so it also passes column 150,
  // beyond which the lines of the column test above are not read.
  for (int b = 0; b < 2; ++b) {
    text += "EL " + std::to_string(b + 1) + " BRK27 0 27";
    for (int n : brick27_nodes(b)) text += "     " + std::to_string(n);  // past column 100
    text += "\n";
  }
  return text + conditions;
}

// The element records of 27-node bricks continue by format reversion: the
// data file's 21I7 record is one line of the number and nodes 1..20 and one
// of nodes 21..27, MESH.FEM's 9I8 lines of 9, 9, 9 and 1 fields; ncn = 27
// and ngaus = 3. The data file is read back by gfortran's formatted read of
// these records, an independent reader of the edit descriptors.
TEST_F(Converter, TwentySevenNodeBricksGiveTwoLineElementRecords) {
  // Node 2 is in the middle of an edge and may carry a velocity. The pressure has to be on a
  // corner: node 5 is lattice point (4, 0, 0), a corner of the second brick.
  const std::string conditions =
      "VND       3VX           1.0\n"
      "VND       2VY           0.0\n"
      "NPRND    5                 2.5\n";
  const Conversion c = convert(two_bricks27(conditions));
  ASSERT_FALSE(c.stopped) << c.console;
  const std::vector<std::string> data = read_lines("input.dat");
  ASSERT_EQ(data.size(), 7u + 45u + 2u * 2u + 3u);
  EXPECT_EQ(data[1], "   27    3");
  EXPECT_EQ(data[2], "   45    2    3    1");
  // Builds one expected line: the record number `first`, left out when it is 0 as on a
  // continuation line, then nodes [from, to), each right-aligned in `width` columns.
  const auto fields = [](int first, const std::array<int, 27>& nodes, int from, int to, int width) {
    std::string line;
    char field[16];
    if (first > 0) {
      std::snprintf(field, sizeof field, "%*d", width, first);
      line += field;
    }
    for (int a = from; a < to; ++a) {
      std::snprintf(field, sizeof field, "%*d", width, nodes[static_cast<std::size_t>(a)]);
      line += field;
    }
    return line;
  };
  for (int b = 0; b < 2; ++b) {
    SCOPED_TRACE(b);
    const std::array<int, 27> nodes = brick27_nodes(b);
    // 52 is 7 header records and 45 nodes, and each element takes two lines. The number and 20
    // nodes fill the 21 fields of the first; the other 7 nodes go on the second.
    EXPECT_EQ(data[static_cast<std::size_t>(52 + 2 * b)], fields(b + 1, nodes, 0, 20, 7));
    EXPECT_EQ(data[static_cast<std::size_t>(53 + 2 * b)], fields(0, nodes, 20, 27, 7));
    const std::vector<std::string> fem = read_lines("MESH.FEM");
    ASSERT_EQ(fem.size(), 45u + 2u * 4u + 3u);
    // The 28 values of an element at 9 to a line: the number and 8 nodes, then 9, 9 and the last
    // node alone, hence four lines for each element after the 45 nodes.
    EXPECT_EQ(fem[static_cast<std::size_t>(45 + 4 * b)], fields(b + 1, nodes, 0, 8, 8));
    EXPECT_EQ(fem[static_cast<std::size_t>(46 + 4 * b)], fields(0, nodes, 8, 17, 8));
    EXPECT_EQ(fem[static_cast<std::size_t>(47 + 4 * b)], fields(0, nodes, 17, 26, 8));
    EXPECT_EQ(fem[static_cast<std::size_t>(48 + 4 * b)], fields(0, nodes, 26, 27, 8));
  }
  EXPECT_EQ(data.back(), "    5    4    2.5000");
  EXPECT_NE(c.console.find(" 2 Elements (27-node bricks)\n"), std::string::npos) << c.console;

  // Placed after the comparisons above, which therefore run with or without a compiler; the skip
  // leaves the test before the reader is built.
  if (uvwp::testing::run_shell("command -v gfortran > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "gfortran is not on the PATH: the records are not read back by it";
  // Reads by column width alone, as far as the element records. With 28 items for 21I7 the read
  // moves to the next line after the 21st, so it succeeds only if the converter broke the record
  // at that place. The elements are written back as 28I8, one to a line.
  write_file("reader.f90",
             "program reader\n"
             "  implicit none\n"
             "  character(len=80) :: title\n"
             "  integer :: ncn, ngaus, nnp, nel, nbc, nmat, nprint, icoord, n, e, k, ne, nodes(27)\n"
             "  double precision :: g(3), tol(3), mat(9), x(3)\n"
             "  open(10, file='input.dat', status='old')\n"
             "  read(10, '(A)') title\n"
             "  read(10, '(2I5)') ncn, ngaus\n"
             "  read(10, '(4I5)') nnp, nel, nbc, nmat\n"
             "  read(10, '(2I5)') nprint, icoord\n"
             "  read(10, '(3F10.0)') g\n"
             "  read(10, '(3F10.5)') tol\n"
             "  read(10, '(9D10.5)') mat\n"
             "  do n = 1, nnp\n"
             "    read(10, '(I8, 3E20.12)') k, x\n"
             "  end do\n"
             "  write(*, '(6I8)') ncn, ngaus, nnp, nel, nbc, nmat\n"
             "  do e = 1, nel\n"
             "    read(10, '(21I7)') ne, (nodes(k), k = 1, ncn)\n"
             "    write(*, '(28I8)') ne, (nodes(k), k = 1, ncn)\n"
             "  end do\n"
             "end program reader\n");
  // The && keeps the reader from running when it did not compile; build.log then says why.
  ASSERT_EQ(uvwp::testing::run_shell("gfortran -o reader reader.f90 > build.log 2>&1 && ./reader > read.txt"),
            0)
      << read_file("build.log");
  const std::vector<std::string> read = read_lines("read.txt");
  // One line of counts and one for each of the two elements.
  ASSERT_EQ(read.size(), 3u);
  std::istringstream header(read[0]);
  std::array<int, 6> counts{};
  for (int& v : counts) header >> v;
  EXPECT_EQ(counts, (std::array<int, 6>{27, 3, 45, 2, 3, 1}));
  for (int b = 0; b < 2; ++b) {
    std::istringstream record(read[static_cast<std::size_t>(1 + b)]);
    int number = 0;
    std::array<int, 27> nodes{};
    record >> number;
    for (int& n : nodes) record >> n;
    EXPECT_EQ(number, b + 1);
    EXPECT_EQ(nodes, brick27_nodes(b));
  }
}

// A column of 5556 27-node bricks has 100 017 nodes: the wide records, whose
// element records are the narrow ones (the I7 fields hold the nodes).
TEST_F(Converter, TwentySevenNodeBricksBeyondTheNarrowFieldsGetTheWideRecords) {
  // 2 x 5556 + 1 = 11113 layers of 9 nodes give 100017, just past the 99999 that five columns can
  // hold.
  const int bricks = 5556, layers = 2 * bricks + 1;
  auto node = [](int i, int j, int k) { return 1 + i + 3 * j + 9 * k; };
  std::string text;
  text.reserve(static_cast<std::size_t>(9 * layers) * 40);
  char line[64];
  for (int k = 0; k < layers; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        std::snprintf(line, sizeof line, "ND %d %d %d %d\n", node(i, j, k), i, j, k);
        text += line;
      }
  // Overwritten by each brick, so after the loop it holds brick 5556, whose nodes go up to 100017:
  // the largest numbers the 7-column fields meet here.
  std::array<int, 27> last{};
  for (int b = 0; b < bricks; ++b) {
    std::snprintf(line, sizeof line, "EL %d BRK27 0 27", b + 1);
    text += line;
    for (int a = 0; a < 27; ++a) {
      const auto& xi = element::kHex27Natural[static_cast<std::size_t>(a)];
      // The column stands along z: the third natural coordinate moves through layers 2b to 2b + 2,
      // and neighbouring bricks share a layer.
      last[static_cast<std::size_t>(a)] = node(1 + xi[0], 1 + xi[1], 2 * b + 1 + xi[2]);
      std::snprintf(line, sizeof line, " %d", last[static_cast<std::size_t>(a)]);
      text += line;
    }
    text += "\n";
  }
  text += "NPRND     1                 0.0\n";
  const Conversion c = convert(text);
  ASSERT_FALSE(c.stopped) << c.console;
  const std::vector<std::string> data = read_lines("input.dat");
  ASSERT_EQ(data.size(), 7u + 100017u + 2u * 5556u + 1u);
  // The word WIDE after the two counts marks the wide form; the next record then has fields of 10
  // columns in place of 5.
  EXPECT_EQ(data[1], "   27    3 WIDE");
  EXPECT_EQ(data[2], "    100017      5556         1         1");
  // The element number 5556 in 7 columns begins the first line, and nodes from the 21st on go to
  // the second.
  std::string first = "   5556", second;
  for (int a = 0; a < 27; ++a) {
    std::snprintf(line, sizeof line, "%7d", last[static_cast<std::size_t>(a)]);
    (a < 20 ? first : second) += line;
  }
  // The file ends with the last element's two lines and the single condition, so they are the
  // third and second from the end.
  EXPECT_EQ(data[data.size() - 3], first);
  EXPECT_EQ(data[data.size() - 2], second);
  EXPECT_EQ(data.back(), "         1    4    0.0000");
}

// What a file of 27-node bricks cannot hold, and the Gauss rule they need.
TEST_F(Converter, TwentySevenNodeBricksItCannotTakeAreRefused) {
  const std::string bricks = two_bricks27("");
  // Start of the second brick's line. The text before its first node is 20 characters long, so the
  // first blank from `second` + 20 on follows that node; the case below cuts there and puts 46 in
  // its place, one more than the 45 nodes.
  const std::size_t second = bricks.find("EL 2");
  struct Case {
    const char* what;
    std::string meshgen;
    DataControls controls;
    const char* message;
  };
  DataControls two_points;
  // The same mesh converts with the default controls, so this setting alone causes the refusal,
  // and its message names the option and no line.
  two_points.ngaus = 2;
  const Case cases[] = {
      {"8-node brick after 27-node ones",
       bricks + "EL 3 BRK8 0 8 1 2 3 4 5 6 7 8\n",
       {},
       " MESHGEN file mesh.msh, line 48: an element of 8 nodes among elements of 27 nodes (the first on line "
       "46): the bricks of a mesh are all 8-node or all 27-node ones"},
      {"27-node brick line cut short",
       bricks.substr(0, bricks.rfind(' ')) + "\n",
       {},
       " MESHGEN file mesh.msh, line 47: the element line of a 27-node brick cannot be read (its 4 numbers "
       "and 27 nodes in columns 4-400)"},
      {"pressure on a mid-edge node",
       bricks + "NPRND    2                 0.0\n",
       {},
       " MESHGEN file mesh.msh, line 48: a pressure condition on node 2, which is no corner of a 27-node "
       "brick: their pressure lives on the corners alone"},
      {"node that is no node line",
       bricks.substr(0, second) + "EL 2 BRK27 0 27 46" + bricks.substr(bricks.find(' ', second + 20)),
       {},
       " MESHGEN file mesh.msh, line 47: element node 46 is not a node line of the file (nodes 1 to 45)"},
      {"two Gauss points", bricks, two_points,
       " MESHGEN file mesh.msh holds 27-node bricks, which take 3 Gauss points per direction: option --ngaus "
       "2 cannot be used with them"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    write_file("input.dat", "old data\n");
    write_file("mesh.msh", k.meshgen);
    // Called through answer() because convert() has no parameter for the controls.
    const Conversion c = answer("mesh.msh\n1\n", {}, k.controls);
    EXPECT_TRUE(c.stopped);
    EXPECT_NE(c.console.find(std::string(k.message) + "\n"), std::string::npos) << c.console;
    // input.dat is rewritten before each case and must come through the refusal unchanged.
    EXPECT_EQ(read_file("input.dat"), "old data\n");
  }
}

}  // namespace
}  // namespace uvwp::meshconv
