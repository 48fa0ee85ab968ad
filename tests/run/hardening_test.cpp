// Whole runs that must not end as a success, or must not leave a file that
// looks complete and is not: a table of refusals (each a small fixture), a
// table of faults of the file system and the process (full file systems, a
// file size limit, signals, a second run in the same directory), and the
// controls that must still be accepted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

// A plain, case-sensitive substring search. An empty `part` is found in every string, which lets a
// table row leave an optional text blank.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The brick data file with some lines replaced, inserted or cut.
std::string brick_with(const std::function<void(std::vector<std::string>&)>& edit) {
  std::vector<std::string> l = brick_lines();
  edit(l);
  return join(l);
}

const std::string kAnswers = "tiny.msh\n1\ncase.dat\n1\n1.0\n1\n3\n";
// Known content planted under an output name before a run. Reading it back unchanged afterwards
// shows that the file was neither truncated, replaced nor removed, which checking for existence
// alone would not.
const char* const kEarlier = "earlier\n";

// The names a run may leave in its directory that are temporary files.
bool temporary_left(const fs::path& dir) {
  // The search looks at the names in this one directory, not in subdirectories, and finds ".part"
  // anywhere in a name. No fixture file may therefore carry that text in its own name.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".part") != std::string::npos) return true;
  return false;
}

// One refused run: the input files to plant, the console answers and what must hold afterwards.
// Rows are filled in by position, so a new member belongs at the end with a default value, or the
// rows below change meaning.
struct RefusalCase {
  const char* name;
  std::string meshgen;  // tiny.msh
  // The text being empty does not by itself keep the file away: with `no_data` false an empty
  // case.dat is written, and the row empty_data_file depends on that to tell an empty file from a
  // missing one.
  std::string data;     // case.dat (not written when empty and `no_data`)
  std::string answers;
  // Compared with one space before it and a line end after it, so the text must run to the very
  // end of the console line. A message that gains a suffix fails the row.
  const char* words;                // the console must say this
  // An empty list makes no claim about earlier files. It is used where the refusal may come after
  // some output names have already been taken over.
  std::vector<const char*> intact;  // written as "earlier" first; must stay so
  bool no_data = false;             // case.dat is not written
  // Needs `no_data` as well, since otherwise the test would try to write a file over the directory
  // it has just made.
  bool data_is_directory = false;   // case.dat is a directory
  bool graphics_directory = false;  // cosmGraph is a directory
};

// The rows go from files that cannot be opened, through records and answers that are out of range,
// to models that are well formed but cannot be solved. Expected numbers follow from the fixture:
// with K = 80, rho = 1000 and h = 1, a delta t of 1e-300 gives dt K / (rho h^2) = 80 / 1000 ·
// 1e-300 = 8E-302, the figure quoted in the last delta t row.
std::vector<RefusalCase> refusal_cases() {
  const std::string mesh = kOneBrickMeshgen;
  const std::string data = join(brick_lines());
  // A data file that cannot be opened must be noticed before these two outputs are touched, so
  // results of an earlier run survive.
  const std::vector<const char*> before_open = {"res.txt", "stiffmat"};
  // Refusals of the mesh file come before the converter replaces its own two outputs, and before
  // the listing is begun.
  const std::vector<const char*> converter_files = {"MESH.FEM", "input.dat", "res.txt"};
  // Takes the line number as the messages give it, counted from 1, and replaces the whole line.
  // at() throws for a line beyond the file, so a mistaken number stops the test instead of writing
  // outside the vector.
  auto replace = [](int line, const char* text) {
    return brick_with([=](std::vector<std::string>& l) { l.at(static_cast<std::size_t>(line - 1)) = text; });
  };
  const std::string nodes_only =
      "ND 1 0 0 0\nND 2 1 0 0\nND 3 1 1 0\nND 4 0 1 0\n"
      "ND 5 0 0 1\nND 6 1 0 1\nND 7 1 1 1\nND 8 0 1 1\n";
  // In the row of two bricks meshed apart, the body is 2 by 1 by 1, so its diagonal is sqrt(4 + 1
  // + 1) = 2.449 and the tolerance of 1e-9 of it prints as 2.4E-09. Nodes 9, 12, 13 and 16 repeat
  // the coordinates of nodes 2, 3, 6 and 7, and node n stands on line n there because the node
  // lines come first.
  std::vector<RefusalCase> c = {
      {"missing_data_file", mesh, "", kAnswers,
       "files not opened: cannot open the data file case.dat: No such file or directory", before_open, true},
      {"data_file_is_a_directory", mesh, "", kAnswers,
       "files not opened: cannot open the data file case.dat: Is a directory", before_open, true, true},
      {"empty_data_file",
       mesh,
       "",
       kAnswers,
       "the data file case.dat ends before its mesh counts record: nnp = 0, the model has no nodes",
       {}},
      {"data_file_cut_after_two_lines",
       mesh,
       join({"one brick", "    8    2"}),
       kAnswers,
       "the data file case.dat ends before its mesh counts record: nnp = 0, the model has no nodes",
       {}},
      {"no_elements",
       mesh,
       replace(3, "    8    0    2    1"),
       kAnswers,
       "mesh counts record (case.dat, line 3): nel = 0, the model has no elements",
       {}},
      {"no_constraints",
       mesh,
       replace(3, "    8    1    0    1"),
       kAnswers,
       "mesh counts record (case.dat, line 3): nbc = 0, the model has no constraints",
       {}},
      {"meshgen_without_elements", nodes_only, data, kAnswers,
       "MESHGEN file tiny.msh holds no element line (EL): there is no mesh to convert", converter_files},
      {"meshgen_without_nodes", "EL 1 BRICK 0 8 1 2 3 4 5 6 7 8\n", data, kAnswers,
       "MESHGEN file tiny.msh holds no node line (ND): there is no mesh to convert", converter_files},
      {"meshgen_element_node_not_a_node_line", nodes_only + "EL 1 BRICK 0 8 1 2 3 4 5 6 7 9\n", data,
       kAnswers,
       "MESHGEN file tiny.msh, line 9: element node 9 is not a node line of the file (nodes 1 to 8)",
       converter_files},
      {"zero_steps",
       mesh,
       data,
       "tiny.msh\n1\ncase.dat\n0\n1.0\n1\n3\n",
       "number of time steps 0: at least 1 step is needed (the console, line 4)",
       {}},
      {"negative_steps",
       mesh,
       data,
       "tiny.msh\n1\ncase.dat\n-3\n1.0\n1\n3\n",
       "number of time steps -3: at least 1 step is needed (the console, line 4)",
       {}},
      {"dt_zero",
       mesh,
       data,
       "tiny.msh\n1\ncase.dat\n1\n0\n1\n3\n",
       "delta t 0: must be greater than 0 (the console, line 5)",
       {}},
      {"dt_negative",
       mesh,
       data,
       "tiny.msh\n1\ncase.dat\n1\n-0.5\n1\n3\n",
       "delta t -0.5: must be greater than 0 (the console, line 5)",
       {}},
      {"dt_left_unset_by_a_slash",
       mesh,
       data,
       "tiny.msh\n1\ncase.dat\n1\n/\n1\n3\n",
       "read error in the console, line 5: '/' gives no value; every answer must give its value",
       {}},
      {"dt_left_unset_by_a_comma",
       mesh,
       data,
       "tiny.msh\n1\ncase.dat\n1\n,\n1\n3\n",
       "read error in the console, line 5: an empty value gives no value; every answer must give its value",
       {}},
      {"consistency_zero",
       mesh,
       replace(7,
               "       0.0       1.0     293.0     0.014       0.2       0.2  101325.0    1000.0       1.0"),
       kAnswers,
       "material record 1 (case.dat, line 7): consistency K = 0, must be greater than 0",
       {}},
      {"index_negative",
       mesh,
       replace(7,
               "      80.0      -1.0     293.0     0.014       0.2       0.2  101325.0    1000.0       1.0"),
       kAnswers,
       "material record 1 (case.dat, line 7): power-law index n = -1, must be greater than 0",
       {}},
      {"density_zero",
       mesh,
       replace(7,
               "      80.0       1.0     293.0     0.014       0.2       0.2  101325.0       0.0       1.0"),
       kAnswers,
       "material record 1 (case.dat, line 7): density = 0, must be greater than 0",
       {}},
      {"two_elements_on_the_same_nodes",
       mesh,
       brick_with([](std::vector<std::string>& l) {
         l[2] = "    8    2    2    1";
         l.insert(l.begin() + 16, "      2      8      7      6      5      4      3      2      1");
       }),
       kAnswers,
       "elements 1 and 2 (case.dat, lines 16 and 17) have the same 8 nodes",
       {}},
      {"two_values_for_one_unknown",
       mesh,
       brick_with([](std::vector<std::string>& l) {
         l[2] = "    8    1    3    1";
         l.push_back("    1    1    1.0000");
       }),
       kAnswers,
       "constraint records 1 and 3 (case.dat, lines 17 and 19) give node 1, code 1 two values, 0 and 1",
       {}},
      {"axisymmetric_node_at_negative_radius",
       mesh,
       brick_with([](std::vector<std::string>& l) {
         l[3] = "    1    1";
         l[8] = "       2           -0.500000            1.000000            0.000000";
       }),
       kAnswers,
       "node 2 has x = -0.5: with icoord = 1 (axisymmetric) x is the radius and cannot be negative",
       {}},
      {"axisymmetric_w_not_zero",
       mesh,
       brick_with([](std::vector<std::string>& l) {
         l[2] = "    8    1    3    1";
         l[3] = "    1    1";
         l.push_back("    3    3    0.5000");
       }),
       kAnswers,
       "constraint record 3 (case.dat, line 19) gives node 3 w = 0.5: with icoord = 1 (axisymmetric) the "
       "brick layer carries w = 0",
       {}},
      {"axisymmetric_radial_velocity_on_the_axis",
       mesh,
       brick_with([](std::vector<std::string>& l) {
         l[3] = "    1    1";
         l[16] = "    2    1    1.0000";
       }),
       kAnswers,
       "constraint record 1 (case.dat, line 17) gives node 2 on the axis u = 1: with icoord = 1 "
       "(axisymmetric) the radial velocity on the axis is 0",
       {}},
      {"no_driving_force",
       mesh,
       replace(5, "       0.0       0.0       0.0"),
       kAnswers,
       "no driving force: every prescribed value is 0 and there is no body force (grav1 = grav2 = grav3 = "
       "0), "
       "so the solution is 0 at every step; prescribe a velocity or a pressure that is not 0 (or a body "
       "force)",
       {}},
      {"dt_too_small_for_any_change",
       mesh,
       data,
       "tiny.msh\n1\ncase.dat\n1\n1e-300\n1\n3\n",
       "delta t 1E-300 is too small for any unknown to change: dt K / (rho h^2) = 8E-302 on the mesh's "
       "fastest "
       "element, below the rounding of 1 (2.2E-16)",
       {}},
      {"meshgen_pressure_value_blank", std::string(kOneBrickMeshgen) + "NPRND    1\n", data, kAnswers,
       "MESHGEN file tiny.msh, line 10: the pressure condition line gives no value (columns 12-31 are blank)",
       converter_files},
      {"meshgen_bricks_meshed_apart",
       std::string("ND 1 0 0 0\nND 2 1 0 0\nND 3 1 1 0\nND 4 0 1 0\nND 5 0 0 1\nND 6 1 0 1\nND 7 1 1 1\n"
                   "ND 8 0 1 1\nND 9 1 0 0\nND 10 2 0 0\nND 11 2 1 0\nND 12 1 1 0\nND 13 1 0 1\n"
                   "ND 14 2 0 1\nND 15 2 1 1\nND 16 1 1 1\n"
                   "EL 1 BRICK 0 8 1 2 3 4 5 6 7 8\nEL 2 BRICK 0 8 9 10 11 12 13 14 15 16\n"),
       data, kAnswers,
       "MESHGEN file tiny.msh: 4 nodes stand where another node stands (within 2.4E-09, 1e-9 of the mesh's "
       "diagonal): node 9 (line 9) at node 2 (line 2), node 12 (line 12) at node 3 (line 3), node 13 (line "
       "13) at node 6 (line 6), node 16 (line 16) at node 7 (line 7); the elements on either side are not "
       "joined there: merge the coincident nodes where the mesh is made (Gmsh: Coherence, or uvwp-gmsh "
       "--merge) and convert again",
       converter_files},
      {"graphics_name_is_a_directory",
       mesh,
       data,
       kAnswers,
       "files not opened: cannot write cosmGraph: Is a directory",
       {},
       false,
       false,
       true},
  };
  return c;
}

// The row's name stands for the row in the test log.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusalCase> {};

// The fixture is planted first, then the program runs once in its own directory, then the console
// and the files left behind are checked. The EXPECT checks do not stop at the first failure, so
// one log shows every way in which a row went wrong.
TEST_P(Refused, StopsInWordsWithStatusOneAndNoGraphics) {
  const RefusalCase& k = GetParam();
  TempDir dir;
  write_file(dir / "tiny.msh", k.meshgen);
  // The directory comes before the data file is considered: rows that ask for it also set
  // `no_data`, so the next line leaves it alone.
  if (k.data_is_directory) fs::create_directory(dir / "case.dat");
  if (!k.no_data) write_file(dir / "case.dat", k.data);
  if (k.graphics_directory) fs::create_directory(dir / "cosmGraph");
  // This must happen before the run: an absent file would also be absent if the program had never
  // reached it, whereas planted content can show a premature overwrite.
  for (const char* f : k.intact) write_file(dir / f, kEarlier);

  const RunResult r = run_program(dir.path(), k.answers);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(contains(r.out, std::string(" ") + k.words + "\n")) << r.out;
  // A refusal must come from a check that knows the input, not from the catch-all for unexpected
  // errors, even if that would end with the same status.
  EXPECT_FALSE(contains(r.out, "internal error")) << r.out;
  // This bites only for the row with a directory at cosmGraph: the name clash has to be reported
  // before step 1, not when the graphics are written after the computation.
  EXPECT_FALSE(contains(r.out, "iter= 1\n") && k.graphics_directory) << "found only after a step:\n" << r.out;
  // Asks for a regular file and not for mere existence, because in the row
  // graphics_name_is_a_directory the fixture itself leaves a directory of this name.
  EXPECT_FALSE(fs::is_regular_file(dir / "cosmGraph"));
  EXPECT_FALSE(fs::exists(dir / "tecpGraph.dat"));
  for (const char* f : k.intact) EXPECT_EQ(read_file(dir / f), kEarlier) << f;
  // Opening a missing file in a mode that creates it would leave an empty case.dat, and the next
  // run would then report a different problem.
  if (k.no_data && !k.data_is_directory) {
    EXPECT_FALSE(fs::exists(dir / "case.dat")) << "data file created";
  }
  EXPECT_FALSE(temporary_left(dir.path()));
}

// The row name becomes part of the test name, so it must be unique within the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Input, Refused, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The stresses of a huge power-law index overflow while the velocities stay
// finite: the run stops before the listing of the step, naming the field.
TEST(Diverged, NonFiniteStressesStopTheRunNamingTheField) {
  TempDir dir;
  write_file(dir / "tiny.msh", kOneBrickMeshgen);
  // The face z = 1 slides at u = 3 over the face z = 0.
  write_file(
      dir / "case.dat", brick_with([](std::vector<std::string>& l) {
        // Nine constraints are announced: eight u velocities from the loop and one pressure.
        l[2] = "    8    1    9    1";
        // The exponent letter D is the Fortran form, so the index is 1000. With a velocity
        // difference of 3 over a gap of 1 the shear rate is 3, and 3^1000 is about 10^477, far
        // above the largest double of about 1.8·10^308.
        l[6] = "      80.0     1.0D3     293.0     0.014       0.2       0.2  101325.0    1000.0       1.0";
        l.resize(16);
        // Nodes 1 to 4 are held at u = 0 and nodes 5 to 8 move at u = 3. The leading blanks keep
        // each one-digit node number and the code in five-character columns.
        for (int n = 1; n <= 8; ++n)
          l.push_back("    " + std::to_string(n) + "    1" + (n <= 4 ? "    0.0000" : "    3.0000"));
        // One pressure fixes the level, which velocity conditions alone would leave free.
        l.push_back("    1    4    0.0000");
      }));
  const RunResult r = run_program(dir.path(), "tiny.msh\n1\ncase.dat\n2\n1.0\n1\n3\n");
  ASSERT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(contains(r.out, " the program is aborted, see res.txt\n")) << r.out;
  const std::string res = read_file(dir / "res.txt");
  // Both lines are matched as one string, so the second must follow the first directly.
  EXPECT_TRUE(contains(res,
                       "  the solution is not finite after this step: the run has diverged\n"
                       "  the first value that is not finite: the first stress at node 1\n"))
      << res;
  // The heading must be missing altogether, not just for the last step, so the run has to stop
  // within step 1 although two steps were asked for.
  EXPECT_FALSE(contains(res, " nodal velocities and  pressures")) << res;
  EXPECT_FALSE(fs::exists(dir / "cosmGraph"));
}

// Accepted as they are: line ends of another system, tabs between free-format
// values, a byte-order mark, the same condition given twice with one value.
struct ControlCase {
  const char* name;
  std::string meshgen;
  std::string data;
  std::string answers;
  // Must point to a string, if only an empty one, because the test reads its first character.
  const char* words;  // the console says this too (empty: nothing asked)
};

std::vector<ControlCase> control_cases() {
  // Each variant starts from the same valid mesh and data, so a failing row points to the one
  // thing that was altered.
  const std::string mesh = kOneBrickMeshgen;
  const std::string data = join(brick_lines());
  std::string crlf_mesh;
  // The carriage return is added before each line feed. The branch for other characters builds a
  // string of length one so that both sides of the conditional have the same type.
  for (char c : mesh) crlf_mesh += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Tabs go into the mesh file and the answers but not into case.dat, whose records are read by
  // column: a tab there would shift the fields.
  std::string tab_mesh = mesh;
  for (char& c : tab_mesh)
    if (c == ' ') c = '\t';
  // The three bytes of the UTF-8 mark. The row puts them before the mesh, the data and the console
  // answers, so each of the three readers has to skip them.
  const std::string bom = "\xEF\xBB\xBF";
  return {
      {"crlf_everywhere", crlf_mesh, join(brick_lines(), "\r\n"),
       "tiny.msh\r\n1\r\ncase.dat\r\n1\r\n1.0\r\n1\r\n3\r\n", ""},
      {"tabs_in_free_format", tab_mesh, data, "tiny.msh\n1\ncase.dat\n1\t\n\t1.0\n1\n3\n", ""},
      {"byte_order_marks", bom + mesh, bom + data, bom + kAnswers, ""},
      {"same_condition_twice", mesh, brick_with([](std::vector<std::string>& l) {
         // The counterpart of the refused row two_values_for_one_unknown: the same node and code
         // again, but with the value 0 that record 1 already gives, so there is no contradiction.
         l[2] = "    8    1    3    1";
         l.push_back("    1    1    0.0000");
       }),
       kAnswers, ""},
      {"no_pressure_prescribed_is_a_warning", mesh, brick_with([](std::vector<std::string>& l) {
         // The count drops to 1 together with the last record, the only one of code 4. Lowering
         // just one of them would test a count mismatch instead of a missing pressure.
         l[2] = "    8    1    1    1";
         l.pop_back();
       }),
       kAnswers,
       "warning: no pressure is prescribed in case.dat (no constraint of code 4): the pressure level is "
       "free"},
      {"skipped_velocity_lines_are_counted",
       mesh + "VND       1VX           0.0\nVND       1 VX         0.0\n", data, kAnswers,
       "warning: 1 VND line of tiny.msh skipped (component in columns 12-13 not VX, VY or VZ), at line 11"},
  };
}

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class Accepted : public ::testing::TestWithParam<ControlCase> {};

// The mirror of the refusals: these inputs look odd but are valid, so a check that becomes too
// strict fails here. Status 0 alone would not do, hence the tests for a completed first step and
// for both graphics files.
TEST_P(Accepted, RunsToTheEnd) {
  const ControlCase& k = GetParam();
  TempDir dir;
  write_file(dir / "tiny.msh", k.meshgen);
  write_file(dir / "case.dat", k.data);
  const RunResult r = run_program(dir.path(), k.answers);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, " iter= 1\n")) << r.out;
  // The warning is matched as a complete line, and the run must still have succeeded: it informs
  // and does not refuse.
  if (*k.words != '\0') {
    EXPECT_TRUE(contains(r.out, std::string(" ") + k.words + "\n")) << r.out;
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "cosmGraph"));
  EXPECT_TRUE(fs::is_regular_file(dir / "tecpGraph.dat"));
}

INSTANTIATE_TEST_SUITE_P(Input, Accepted, ::testing::ValuesIn(control_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults of the file system: a full working directory, a full scratch
// directory, a file size limit with its signal or without it.
struct FaultCase {
  const char* name;
  // In kilobytes, unlike the file size limit in `setting`, which is in bytes.
  int work_kb;     // tmpfs for the working directory (0: none)
  int scratch_kb;  // tmpfs for TMPDIR (0: none)
  RunSetting setting;
  // Looked for anywhere in the console without a line end, because some messages continue with
  // details that the row leaves out.
  const char* words;
  std::vector<const char*> absent;  // files the run must not leave
  // Files that a failed write must not have damaged: the earlier content has to stay even though
  // the program was in the middle of producing a new version.
  std::vector<const char*> intact;  // written as "earlier" first; must stay so
};

RunSetting scratch_in(const char* dir) {
  RunSetting s;
  s.tmpdir = dir;
  return s;
}

// With `ignore_signal` the process does not receive the limit's signal and the write simply fails.
// Both forms must lead to the same message, so the table runs 16384 bytes each way.
RunSetting size_limit(long long bytes, bool ignore_signal) {
  RunSetting s;
  s.file_size_limit = bytes;
  s.ignore_file_size_signal = ignore_signal;
  return s;
}

std::vector<FaultCase> fault_cases() {
  // The sizes pick the point of failure. 60 kB hold the 44 kB mesh but not a second file of that
  // size. 160 kB hold the mesh and both converted files, 132 kB, and leave 28 kB, too little for
  // the listing. A limit of 16384 bytes already stops the first converted file, while 200000 bytes
  // let those through and stop the larger scratch files. If the example mesh changes size, these
  // numbers have to be chosen again.
  return {
      // the mesh file takes 44 kB, and so does each converted file
      {"working_directory_full_at_the_converter",
       60,
       0,
       RunSetting{},
       "cannot write MESH.FEM: No space left on device",
       {"MESH.FEM", "input.dat", "res.txt"},
       {}},
      {"working_directory_full_at_the_listing",
       160,
       0,
       RunSetting{},
       "cannot write res.txt: No space left on device",
       {"cosmGraph", "tecpGraph.dat"},
       {}},
      {"scratch_directory_full",
       0,
       512,
       RunSetting{},
       "the shape-function cache could not be written in the scratch directory",
       {"cosmGraph", "tecpGraph.dat"},
       {}},
      {"scratch_directory_missing",
       0,
       0,
       scratch_in("/nonexistent-uvwp-scratch"),
       "files not opened: the equation buffer could not be opened in the scratch directory "
       "/nonexistent-uvwp-scratch: No such file or directory",
       {"cosmGraph", "tecpGraph.dat"},
       {}},
      // The signal of the limit no longer stops the run unnamed: the write
      // fails and its file is named.
      {"file_size_limit_signal_at_the_converter",
       0,
       0,
       size_limit(16384, false),
       "cannot write MESH.FEM: File too large",
       {"res.txt"},
       {"MESH.FEM", "input.dat"}},
      {"file_size_limit_without_its_signal",
       0,
       0,
       size_limit(16384, true),
       "cannot write MESH.FEM: File too large",
       {"res.txt"},
       {"MESH.FEM", "input.dat"}},
      {"file_size_limit_at_the_scratch_files",
       0,
       0,
       size_limit(200000, false),
       "the shape-function cache could not be written in the scratch directory",
       {"cosmGraph", "tecpGraph.dat"},
       {}},
  };
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, StopsNamingTheFileAndTheReasonAndLeavesNoTemporaryFile) {
  const FaultCase& k = GetParam();
  // Mounting needs rights that the machine may not grant, so just the rows with a tmpfs are
  // skipped and the size limit and missing directory rows still run.
  if ((k.work_kb > 0 || k.scratch_kb > 0) && !can_mount_tmpfs())
    GTEST_SKIP() << "no tmpfs in a mount namespace";
  TempDir dir;
  write_file(dir / "channel.msh", read_file(source_path("examples/channel.msh")));
  for (const char* f : k.intact) write_file(dir / f, kEarlier);
  // The data file named here is input.dat, which the converter writes from channel.msh in the same
  // run, so no data file has to be planted.
  const std::string answers = "channel.msh\n1\ninput.dat\n3\n1.0\n1\n3\n";
  RunResult r;
  // The directory in which the run's leftovers are inspected. It is the working directory itself
  // unless the run took place on a tmpfs.
  fs::path after = dir.path();
  if (k.work_kb > 0 || k.scratch_kb > 0) {
    // Without its own tmpfs the working directory is large enough.
    r = run_on_tmpfs(dir.path(), answers, k.work_kb > 0 ? k.work_kb : 65536, k.scratch_kb);
    // The leftovers of a tmpfs run are looked up here and not in the directory it was started
    // from, where the absence checks would pass without having seen the run's files.
    after = dir / "after";
  } else {
    r = run_program(dir.path(), answers, k.setting);
  }
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(contains(r.out, k.words)) << r.out;
  // The scratch file row's own words do not include the reason, so it is asked for separately in
  // each row with a limit. A negative limit means that none is set.
  if (k.setting.file_size_limit >= 0) {
    EXPECT_TRUE(contains(r.out, ": File too large\n")) << "the limit unnamed:\n" << r.out;
  }
  EXPECT_FALSE(contains(r.out, "internal error")) << r.out;
  for (const char* f : k.absent) EXPECT_FALSE(fs::exists(after / f)) << f;
  for (const char* f : k.intact) EXPECT_EQ(read_file(after / f), kEarlier) << f;
  EXPECT_FALSE(temporary_left(after));
}

INSTANTIATE_TEST_SUITE_P(Files, Fault, ::testing::ValuesIn(fault_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A long run in the background: a second run in its directory is refused at
// once, a signal ends the first with its listing saying so, and the
// directory takes a new run afterwards.
class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, SecondRunIsRefusedAndTheSignalEndsTheFirst) {
  TempDir dir;
  write_file(dir / "channel.msh", read_file(source_path("examples/channel.msh")));
  // So many steps that the run cannot end by itself while the second run is tried and the signal
  // is sent.
  BackgroundRun first(dir.path(), "channel.msh\n1\ninput.dat\n99999\n1.0\n1\n3\n");
  // The text of iteration 2 in the listing shows that the first run holds the lock and is
  // computing. Starting the second run or sending the signal earlier would race with the start-up.
  // ASSERT stops here because the rest means nothing without a live first run.
  ASSERT_TRUE(first.wait_for(dir / "res.txt", "     iteration no.    2"))
      << "the first run did not get going";

  TempDir other;  // the second run's answers and console live elsewhere
  // The second run gets no answers at all: it must be refused before it reads any.
  const std::string second = "cd '" + dir.path().string() + "' && '" + program_path() + "' < /dev/null > '" +
                             (other / "console").string() + "' 2>&1";
  // The result is a wait status, not an exit code, so it has to be unpacked. A run ended by a
  // signal becomes -1 and cannot be mistaken for the expected 1.
  const int rc = run_shell(second);
  EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1);
  // The whole console is compared, so not even a prompt may come before the refusal, and the
  // process id must be that of the run in the background.
  EXPECT_EQ(read_file(other / "console"),
            " another run is going in this directory (the lock file .uvwp.lock is held "
            "by process " +
                std::to_string(first.pid()) + "): this run is refused\n");

  first.signal(GetParam());
  const RunResult r = first.finish();
  // Status 1 means that the program handled the signal and left by its own exit, instead of being
  // killed by it.
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string why = GetParam() == SIGINT ? "an interrupt (SIGINT)" : "a termination request (SIGTERM)";
  EXPECT_TRUE(contains(r.out, "the run was interrupted by " + why + ", the program is aborted\n")) << r.out;
  const std::vector<std::string> res = read_lines(dir / "res.txt");
  // back() on an empty vector is undefined, so an empty listing has to stop the test here.
  ASSERT_FALSE(res.empty());
  // The notice must be the last line, so that someone who opens the end of a cut-off listing sees
  // that it is incomplete.
  EXPECT_EQ(res.back(), "  the run was interrupted by " + why + ": the results of this run are incomplete");
  EXPECT_FALSE(fs::exists(dir / "cosmGraph"));
  EXPECT_FALSE(temporary_left(dir.path()));

  // The lock went with the process.
  const RunResult again = run_program(dir.path(), "channel.msh\n1\ninput.dat\n1\n1.0\n1\n3\n");
  EXPECT_EQ(again.status, 0) << again.out;
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM), [](const auto& info) {
  return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
});

}  // namespace
}  // namespace uvwp::testing

namespace uvwp::testing {
namespace {

// Every file the run writes, planted as a symbolic link to a file of the
// user's or as a dangling link: the run is refused before its first step,
// naming the file, and neither the link's target nor a dangling link's is
// written or created. A directory of a later step's VTK name is refused
// before the first step as well.
TEST(PlantedLink, EveryOutputNameIsRefusedBeforeTheFirstStep) {
  // `arguments` is for outputs that need an option: mumps.log belongs to the sparse solver, so its
  // row selects that solver.
  struct Case {
    const char* file;
    const char* words;
    const char* arguments = "";
  } cases[] = {
      {".uvwp.lock", "cannot create the lock file .uvwp.lock: a symbolic link, which is not followed"},
      {"MESH.FEM", "cannot write MESH.FEM: a symbolic link, which is not followed"},
      {"input.dat", "cannot write input.dat: a symbolic link, which is not followed"},
      {"res.txt", "files not opened: cannot open res.txt: a symbolic link, which is not followed"},
      {"stress.txt", "files not opened: cannot open stress.txt: a symbolic link, which is not followed"},
      {"stiffmat", "files not opened: cannot open stiffmat: a symbolic link, which is not followed"},
      {"mumps.log",
       "files not opened: the sparse solver's log mumps.log cannot be opened: a symbolic link, which is not "
       "followed",
       "--solver=sparse"},
      {"cosmGraph", "files not opened: cannot write cosmGraph: a symbolic link, which is not followed"},
      {"tecpGraph.dat",
       "files not opened: cannot write tecpGraph.dat: a symbolic link, which is not followed"},
      {"result.pvd", "cannot write result.pvd: a symbolic link, which is not followed"},
      {"result_0002.vtu", "cannot write result_0002.vtu: a symbolic link, which is not followed"},
  };
  // Two steps, so that result_0002.vtu is among the names this run would write and can be refused
  // before step 1.
  const std::string answers = "tiny.msh\n1\ncase.dat\n2\n1.0\n1\n3\n";
  for (const Case& c : cases) {
    // The two forms catch different mistakes: following a live link overwrites the target,
    // following a dangling one creates it.
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (dangling ? " (dangling)" : ""));
      // A new directory for each combination, so no lock, listing or target from the previous one
      // can influence the result.
      TempDir dir;
      write_file(dir / "tiny.msh", kOneBrickMeshgen);
      write_file(dir / "case.dat", join(brick_lines()));
      if (!dangling) write_file(dir / "victim", kEarlier);
      // The relative target is resolved from the link's own directory, so it is the victim file
      // planted above or, in the dangling form, a name that does not exist.
      fs::create_symlink("victim", dir / c.file);
      const RunResult r = run_program(dir.path(), answers, c.arguments);
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_TRUE(contains(r.out, std::string(" ") + c.words + "\n")) << r.out;
      EXPECT_FALSE(contains(r.out, "iter= 1\n")) << r.out;
      if (dangling)
        EXPECT_FALSE(fs::exists(dir / "victim")) << "the dangling link's target was created";
      else
        EXPECT_EQ(read_file(dir / "victim"), kEarlier);
      // The link must still be a link: renaming a finished temporary file over it would spare the
      // target but destroy what the user had there.
      EXPECT_TRUE(fs::is_symlink(dir / c.file));
      EXPECT_FALSE(temporary_left(dir.path()));
    }
  }

  TempDir dir;
  write_file(dir / "tiny.msh", kOneBrickMeshgen);
  write_file(dir / "case.dat", join(brick_lines()));
  // The name belongs to step 2, so a program that looked at names only when writing them would
  // already have finished step 1.
  fs::create_directory(dir / "result_0002.vtu");
  const RunResult r = run_program(dir.path(), answers);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(contains(r.out, " cannot write result_0002.vtu: Is a directory\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "iter= 1\n")) << r.out;
  EXPECT_FALSE(fs::exists(dir / "result_0001.vtu"));
}

// An address-space limit: each solver ends the run at once, exit 1, naming
// what could not be had and what to try; no thread is left to hang the exit.
TEST(MemoryLimit, EachSolverStopsInWordsAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
  struct Case {
    const char* solver;
    // In the units of ulimit -v, 1024 bytes each. The limit covers address space, so it also
    // counts memory that is reserved but not used.
    int kb;
    const char* words;
    // Kept apart from `words` because the size between the two texts is not fixed. It is empty
    // where `words` already holds the whole message.
    const char* more;  // after the size of an allocation that nothing named
  } cases[] = {
      {"sparse", 150000,
       "files not opened: the memory for the work buffers of the BLAS's 1 thread (134 MB) cannot be had: run "
       "where more memory is free or with a larger memory limit",
       ""},
      {"frontal", 60000,
       "files not opened: the memory for the frontal solver's tables (a front of up to 5000 equations) "
       "cannot be had (an allocation of ",
       " MB was refused): run where more memory is free or with a larger memory limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.solver);
    TempDir dir;
    write_file(dir / "channel.msh", read_file(source_path("examples/channel.msh")));
    // A hang would end by the timeout's SIGKILL, not with status 1.
    const RunResult r = run_command(dir.path(),
                                    "ulimit -v " + std::to_string(c.kb) + " && exec timeout -s KILL 120 '" +
                                        program_path() + "' --solver=" + c.solver,
                                    "channel.msh\n1\ninput.dat\n3\n1.0\n1\n3\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, c.words)) << r.out;
    EXPECT_TRUE(contains(r.out, c.more)) << r.out;
    EXPECT_FALSE(contains(r.out, "internal error")) << r.out;
    // The library's own complaint about a failed allocation must not appear: the program has to
    // notice the shortage before the library does.
    EXPECT_FALSE(contains(r.out, "OpenBLAS")) << r.out;
    EXPECT_FALSE(fs::exists(dir / "cosmGraph"));
    EXPECT_FALSE(temporary_left(dir.path()));
  }
}

// The BLAS's kernels are those of the processor's vector instructions, as
// the library itself reports them as it starts, unless the user names others.
TEST(BlasKernels, ThoseOfTheProcessorsInstructionsUnlessNamed) {
  // Grows into the line the library should print. The line end appended with the name makes the
  // match exact, so a longer name with the same beginning does not count.
  std::string expected = "Core: ";
#if defined(__x86_64__)
  __builtin_cpu_init();
  // The widest set is tried first, since processors with these five AVX-512 parts normally have
  // AVX2 too and would otherwise be expected to use the Haswell kernels.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl"))
    expected += "SkylakeX\n";
  else if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    expected += "Haswell\n";
  else
    GTEST_SKIP() << "a processor without AVX2: the library's own choice stands";
#else
  GTEST_SKIP() << "not an x86-64 processor";
#endif
  TempDir dir;
  // Asking for the version is enough to load the library and have it report its kernels, without a
  // mesh or any answers.
  const std::string program = "'" + program_path() + "' --version";
  RunResult r = run_command(dir.path(), "OPENBLAS_VERBOSE=2 " + program, "");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, expected)) << r.out;
  // Prescott is neither of the two names expected above, so seeing it shows that the user's choice
  // won over the automatic one.
  r = run_command(dir.path(), "OPENBLAS_VERBOSE=2 OPENBLAS_CORETYPE=Prescott " + program, "");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Core: Prescott\n")) << r.out;
}

// The console piped into a reader that ends (uvwp ... | head): the run
// stops at once, says so on standard error, exit 1, and a listing begun
// says it was interrupted.
TEST(ClosedOutput, AReaderThatEndsStopsTheRunInWords) {
  TempDir dir;
  write_file(dir / "channel.msh", read_file(source_path("examples/channel.msh")));
  write_file(dir / "answers", "channel.msh\n1\ninput.dat\n20\n1.0\n1\n3\n");
  // The exit status goes to a file from inside the parentheses because the pipeline itself returns
  // that of head. head leaves after one byte, and the program's next write then meets a pipe
  // without a reader.
  const std::string command =
      "( '" + program_path() + "' < answers 2> err; echo $? > status ) | head -c 1 > /dev/null";
  ASSERT_EQ(run_shell("cd '" + dir.path().string() + "' && " + command), 0);
  // A process killed by SIGPIPE would be recorded by the shell as 128 + 13 = 141, so 1 shows an
  // orderly end.
  EXPECT_EQ(read_file(dir / "status"), "1\n");
  // Standard error is compared in full: with standard output closed it is the one stream on which
  // the reason can still be read.
  EXPECT_EQ(
      read_file(dir / "err"),
      "\n the run was interrupted by a closed standard output (SIGPIPE: its reader ended, as with | head), "
      "the program is aborted\n");
  // The converter's prompt is the first write: the run may end before the listing.
  const std::vector<std::string> res =
      fs::exists(dir / "res.txt") ? read_lines(dir / "res.txt") : std::vector<std::string>{};
  // How far the run gets before a write fails depends on timing, so a missing or empty listing is
  // accepted, but one that has been begun must end with the notice.
  if (!res.empty()) {
    EXPECT_EQ(
        res.back(),
        "  the run was interrupted by a closed standard output (SIGPIPE: its reader ended, as with | head): "
        "the results of this run are incomplete");
  }
  EXPECT_FALSE(fs::exists(dir / "cosmGraph"));
  EXPECT_FALSE(temporary_left(dir.path()));
}

}  // namespace
}  // namespace uvwp::testing
