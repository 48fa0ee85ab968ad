// Whole runs of the console dialogue on small data files: the count and
// range checks, the coordinate-system variants, the alpha re-prompt, answers
// that are not numbers and a console that ends early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

// The pieces of a one-brick data file, each replaceable by a case.
struct DataFile {
  std::string title = "one brick";
  // Fields are five columns wide: ncn, the nodes of an element, then ngaus, the Gauss points per
  // direction. An edit must keep this width or later fields shift.
  std::string elements_record = "    8    2";
  // Four five-column fields in the order nnp, nel, nbc, nmat. They must agree with the vectors
  // below, so a case that changes one without the other makes the file run short or leaves a
  // number unfilled.
  std::string counts = "    8    1    1    1";
  // The second field chooses the coordinate system: 1 is the cylindrical one, and 2 is a value for
  // which no system is named.
  std::string listing = "    1    0";
  std::string material =
      "      80.0       1.0     293.0     0.014       0.2       0.2  101325.0    1000.0       1.0";
  std::vector<std::string> nodes;
  // Nine fields of seven columns: the element number, then its eight nodes, so node k starts at
  // column offset 7k.
  std::vector<std::string> elements = {"      1      1      2      3      4      5      6      7      8"};
  std::vector<std::string> constraints = {"    1    1    1.0000"};  // u = 1 at node 1 drives the flow

  // The brick's node lines, lines 8-15 of the test support's data file.
  DataFile() {
    const std::vector<std::string> brick = brick_lines();
    nodes.assign(brick.begin() + 7, brick.begin() + 15);
  }

  std::string text() const {
    std::string s = title + "\n" + elements_record + "\n" + counts + "\n" + listing + "\n";
    s += "       0.0       0.0       0.0\n   0.00001   0.00001   0.00001\n";
    if (!material.empty()) s += material + "\n";
    for (const auto& l : nodes) s += l + "\n";
    for (const auto& l : elements) s += l + "\n";
    for (const auto& l : constraints) s += l + "\n";
    return s;
  }
};

const std::string kBanner = " [[[[[[[[[[input data unacceptable]]]]]]]]]]";

struct Outcome {
  RunResult result;
  // Text of res.txt, or empty if the run left no such file.
  std::string listing;
};

Outcome run_with(const DataFile& data, const std::string& dialogue_after_name = "1\n1.0\n1\n1\n") {
  TempDir dir;
  write_file(dir / "tiny.msh", kOneBrickMeshgen);
  write_file(dir / "case.dat", data.text());
  Outcome r;
  r.result = run_program(dir.path(), "tiny.msh\n1\ncase.dat\n" + dialogue_after_name);
  // With an error code, exists() returns false on failure instead of throwing, so the listing
  // stays empty and the caller's own expectations report the problem.
  std::error_code ec;
  if (std::filesystem::exists(dir / "res.txt", ec)) r.listing = read_file(dir / "res.txt");
  return r;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Refusals: each writes the banner and a line naming the record and value to
// res.txt, prints that line and "the program is aborted", and exits with 1.
struct RefusalCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*edit)(DataFile&);
  const char* named;  // text the reason must contain
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Each edit spoils one thing in an otherwise valid file. Replacements are as wide as the field
// they cover, so the other columns stay in place: offset 56 in the element line is 8 × 7, the
// eighth node.
const RefusalCase kRefusals[] = {
    {"ncn_not_8", [](DataFile& d) { d.elements_record = "    4    2"; }, "ncn = 4"},
    {"ngaus_0", [](DataFile& d) { d.elements_record = "    8    0"; }, "ngaus = 0"},
    {"ngaus_1", [](DataFile& d) { d.elements_record = "    8    1"; },
     "ngaus = 1, one Gauss point per direction leaves hourglass modes"},
    {"ngaus_4", [](DataFile& d) { d.elements_record = "    8    4"; }, "ngaus = 4"},
    {"node_number_above_nnp", [](DataFile& d) { d.nodes[7].replace(0, 8, "       9"); }, "node number 9"},
    {"node_number_0", [](DataFile& d) { d.nodes[0].replace(0, 8, "       0"); }, "node number 0"},
    {"element_number_above_nel", [](DataFile& d) { d.elements[0].replace(0, 7, "      2"); },
     "element number 2"},
    {"element_node_above_nnp", [](DataFile& d) { d.elements[0].replace(56, 7, "     99"); },
     "node number 99"},
    {"element_node_negative", [](DataFile& d) { d.elements[0].replace(7, 7, "     -3"); }, "node number -3"},
    {"constraint_node_above_nnp", [](DataFile& d) { d.constraints[0] = "    9    1    0.0000"; },
     "node number 9"},
    {"constraint_code_0", [](DataFile& d) { d.constraints[0] = "    1    0    0.0000"; }, "code 0"},
    // Rows and records that the file never gives would name node 0.
    {"file_ends_inside_the_elements",
     [](DataFile& d) {
       // nel becomes 2 while the file still has one element line.
       d.counts = "    8    2    1    1";
       // Left in, the constraint line would be read as element record 2 and stop the run with a
       // read error instead of this reason.
       d.constraints.clear();
     },
     "element 2 has no element record"},
    {"element_numbers_skip_a_row",
     [](DataFile& d) {
       // The only element line takes number 2, which is within nel = 2, so the number itself is
       // valid and row 1 is the one left unfilled.
       d.counts = "    8    2    1    1";
       d.elements[0].replace(0, 7, "      2");
     },
     "element 1 has no element record"},
    {"node_record_missing", [](DataFile& d) { d.nodes.erase(d.nodes.begin() + 3); },
     "node 4 has no node record"},
    {"file_ends_before_the_constraints", [](DataFile& d) { d.constraints.clear(); },
     "constraint 1 has no constraint record"},
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, BannerReasonAndAbort) {
  DataFile d;
  GetParam().edit(d);
  Outcome r = run_with(d);
  EXPECT_EQ(r.result.status, 1) << r.result.out;
  EXPECT_TRUE(contains(r.listing, kBanner + "\n")) << r.listing;
  EXPECT_TRUE(contains(r.listing, GetParam().named)) << r.listing;
  EXPECT_TRUE(contains(r.result.out, GetParam().named)) << r.result.out;
  EXPECT_TRUE(contains(r.result.out, " the program is aborted\n")) << r.result.out;
  // All later answers are already waiting on the console, so the missing prompt shows that the
  // refusal comes before the steps are asked for.
  EXPECT_FALSE(contains(r.result.out, "Enter the number of time steps")) << r.result.out;
}

INSTANTIATE_TEST_SUITE_P(Input, Refusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Counts, TheLargestCountsTheRecordHoldsAreTaken) {
  // A count record's fields hold at most 99 999, the limit of every count:
  // only a data file built in memory could go beyond, so here the largest
  // counts pass the check, the tables are sized to them, and the run stops
  // where the records of the one-brick file run out, naming the count.
  struct Case {
    const char* counts;
    const char* described;  // the count in the mesh description block
    const char* stop;
  };
  const Case cases[] = {
      {"99999    1    1    1", "no.of nodal points                       =     99999",
       " of nnp = 99999: end of file in case.dat after line 17; is nnp in the mesh counts record right?"},
      {"    899999    1    1", "no.of elements                           =     99999",
       " element record 2 of nel = 99999: read error in case.dat, line 17: '1.0000' is not an integer; is "
       "nel "
       "in the mesh counts record right?"},
      {"    8    199999    1", "no.of nodal constraints on boundary      =     99999",
       " constraint record 2 of nbc = 99999: end of file in case.dat after line 17; is nbc in the mesh "
       "counts "
       "record right?"},
  };
  for (const Case& c : cases) {
    DataFile d;
    d.counts = c.counts;
    Outcome r = run_with(d);
    EXPECT_EQ(r.result.status, 1) << c.counts;
    // The count appears in the mesh description, so it passed the range check and the stop came
    // later.
    EXPECT_TRUE(contains(r.listing, c.described)) << c.counts;
    EXPECT_TRUE(contains(r.result.out, c.stop)) << r.result.out;
    EXPECT_TRUE(contains(r.result.out, " the program is aborted\n")) << c.counts;
  }
}

TEST(Counts, ZeroMaterialsStopBeforeTheMeshBlock) {
  DataFile d;
  d.counts = "    8    1    1    0";
  Outcome r = run_with(d);
  EXPECT_EQ(r.result.status, 1);
  EXPECT_TRUE(contains(r.listing, kBanner));
  EXPECT_FALSE(contains(r.listing, "mesh description data"));
  // One joined string, so the three console lines must follow each other with nothing between
  // them.
  EXPECT_TRUE(contains(r.result.out,
                       "nnp, nel ,nbc ,nmat read\n mesh counts record (case.dat, line 3): nmat = 0, "
                       "the model has no material records\n the program is aborted\n"))
      << r.result.out;
}

TEST(CoordinateSystem, OtherValuesWriteNeitherTheLineNorTheNodeHeading) {
  DataFile d;
  d.listing = "    1    2";
  Outcome r = run_with(d);
  EXPECT_EQ(r.result.status, 0) << r.result.out;
  EXPECT_FALSE(contains(r.listing, "coordinate system"));
  EXPECT_FALSE(contains(r.listing, "nodal coordinates"));
  // Node 8 is still listed with its coordinates; only the heading above the rows is gone.
  EXPECT_TRUE(
      contains(r.listing, "\n          8            1.000000            0.000000            1.000000\n"))
      << r.listing;

  d.listing = "    1    1";
  r = run_with(d);
  EXPECT_TRUE(contains(r.listing, "\n*** coordinate system is cylindrical(axisymmetric) ***\n \n"));
  EXPECT_TRUE(contains(r.listing, "\n        id/       r-coord       z-coord                           id/"));
}

TEST(Dialogue, AlphaIsAskedAgainUntilItLiesInZeroToOne) {
  DataFile d;
  // The answers -0.1 and 1.1 are each refused and use up one console line; the first 1 after them
  // is taken as alpha and the last answers the next question.
  Outcome r = run_with(d, "1\n1.0\n-0.1\n1.1\n1\n1\n");
  EXPECT_EQ(r.result.status, 0) << r.result.out;
  const std::string prompt = "  Enter the value of alpha: any number between 0 and 1 \n";
  const std::string invalid = "  Invalid alpha value entered, type in another value\n";
  EXPECT_TRUE(contains(r.result.out, prompt + invalid + prompt + invalid + prompt + " alpha= 1"))
      << r.result.out;

  // Zero is accepted at once, as 1 was above, so both ends of the range are allowed.
  r = run_with(d, "1\n1.0\n0\n1\n");
  EXPECT_EQ(r.result.status, 0);
  EXPECT_FALSE(contains(r.result.out, "Invalid alpha"));
}

TEST(Dialogue, AnswerThatIsNotANumberStopsNamingTheConsole) {
  DataFile d;
  Outcome r = run_with(d, "many\n");
  EXPECT_EQ(r.result.status, 1);
  EXPECT_TRUE(contains(r.result.out, "the console")) << r.result.out;
  EXPECT_TRUE(contains(r.result.out, "line 4")) << r.result.out;
}

TEST(Dialogue, ConsoleThatEndsEarlyStops) {
  DataFile d;
  // The input ends after two of the four answers, just where alpha is asked for.
  Outcome r = run_with(d, "3\n1.0\n");
  EXPECT_EQ(r.result.status, 1);
  EXPECT_TRUE(contains(r.result.out, "the console")) << r.result.out;
}

TEST(Dialogue, UnreadableDataFieldStopsNamingTheFileAndLine) {
  DataFile d;
  d.nodes[2].replace(8, 20, "        zero.0000000");
  Outcome r = run_with(d);
  EXPECT_EQ(r.result.status, 1);
  EXPECT_TRUE(contains(r.result.out, "case.dat")) << r.result.out;
  EXPECT_TRUE(contains(r.result.out, "line 10")) << r.result.out;
}

TEST(Dialogue, FileThatEndsInsideTheConstraintsStops) {
  DataFile d;
  // nbc = 2 with one constraint line, so the file ends after a valid first constraint rather than
  // before any.
  d.counts = "    8    1    2    1";
  Outcome r = run_with(d);
  EXPECT_EQ(r.result.status, 1);
  EXPECT_TRUE(contains(r.result.out, "case.dat")) << r.result.out;
}

TEST(Dialogue, GraphicsFilesOfAnEarlierRunDoNotSurvive) {
  TempDir dir;
  write_file(dir / "tiny.msh", kOneBrickMeshgen);
  write_file(dir / "cosmGraph", "an earlier run\n");
  write_file(dir / "tecpGraph.dat", "an earlier run\n");
  DataFile d;
  write_file(dir / "case.dat", d.text());
  // Removed when the files are opened: the run that is refused at its
  // zero steps leaves none.
  RunResult r = run_program(dir.path(), "tiny.msh\n1\ncase.dat\n0\n1.0\n1\n1\n");
  // The refusal must hold first: a completed run writes both graphics files itself, and their
  // presence would then say nothing about the old ones.
  ASSERT_EQ(r.status, 1) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "cosmGraph"));
  EXPECT_FALSE(std::filesystem::exists(dir / "tecpGraph.dat"));
}

TEST(Dialogue, ScratchFilesLeaveNothingBehind) {
  TempDir dir;
  write_file(dir / "tiny.msh", kOneBrickMeshgen);
  DataFile d;
  write_file(dir / "case.dat", d.text());
  RunResult r = run_program(dir.path(), "tiny.msh\n1\ncase.dat\n1\n1.0\n1\n1\n");
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified. Sorting compares characters by value, so the expected list has
  // the dot first, then capitals, then small letters, and a new name must be put in that order.
  std::sort(names.begin(), names.end());
  // The lock file stays; the system releases its lock when the run ends.
  const std::vector<std::string> want = {".uvwp.lock",    "MESH.FEM",        "case.dat", "cosmGraph",
                                         "input.dat",     "report.csv",      "res.txt",  "restart.uvwp",
                                         "result.pvd",    "result_0001.vtu", "stiffmat", "stress.txt",
                                         "tecpGraph.dat", "tiny.msh"};
  // Comparing the whole list catches a leftover scratch file as well as a missing output.
  EXPECT_EQ(names, want);
}

}  // namespace
}  // namespace uvwp::testing
