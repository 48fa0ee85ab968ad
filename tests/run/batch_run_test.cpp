// Runs from the command line: the dialogue's answers and the data file's
// controls as options, checked like the dialogue and the data file's reader,
// and the converter keeping a user's edited input.dat.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAnswers = "channel.msh\n1\ninput.dat\n3\n10\n1\n3\n";
const std::string kAnswerOptions =
    "--mesh channel.msh --scale 1 --data=input.dat --steps 3 --dt 10 --alpha=1 --scheme 3";

void copy_channel(const TempDir& dir) {
  fs::copy_file(source_path("examples/channel.msh"), dir / "channel.msh");
}

// With every answer given, nothing is read from standard input (it is empty
// here, so any read would stop the run), the console shows each answer after
// its prompt, and the run is the dialogue's to the byte.
TEST(BatchRun, AllAnswersAsOptionsGiveTheDialoguesRun) {
  TempDir typed, batch;
  copy_channel(typed);
  copy_channel(batch);
  const RunResult t = run_program(typed.path(), kAnswers);
  const RunResult b = run_program(batch.path(), "", kAnswerOptions);
  ASSERT_EQ(t.status, 0) << t.out;
  ASSERT_EQ(b.status, 0) << b.out;
  for (const char* file : {"res.txt", "input.dat", "MESH.FEM", "tecpGraph.dat", "cosmGraph"})
    EXPECT_EQ(read_file(typed / file), read_file(batch / file)) << file;
  for (const char* shown :
       {" Enter MESHGEN file name    channel.msh\n", "between 0.5 and 2 \n1\n", "your data file\ninput.dat\n",
        "time steps desired\n3\n", "delta t desired\n10\n", "between 0 and 1 \n1\n alpha= 1.0\n",
        "reduced integration of the wave-speed terms\n3\n iter= 1\n"})
    EXPECT_NE(b.out.find(shown), std::string::npos) << shown << "\n" << b.out;
}

// Some answers given, the rest typed: the typed ones are read in order.
TEST(BatchRun, GivenAnswersAreNotAsked) {
  TempDir dir;
  copy_channel(dir);
  const RunResult r =
      run_program(dir.path(), "1\n3\n3\n", "--mesh channel.msh --data input.dat --dt 10 --alpha 1");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(read_file(dir / "res.txt").find("Total number of time steps  =    3"), std::string::npos);
}

// Every control of input.dat through a whole run: the records written, and
// the reader's echo of them in the listing.
TEST(BatchRun, DataFileControlsReachTheRun) {
  TempDir dir;
  copy_channel(dir);
  const RunResult r = run_program(
      dir.path(), "",
      kAnswerOptions +
          " --material K=10,n=0.5,rho=900,tref=300,b=0.02,a=0.3,dispersion=0.1,pref=100000,shear=2"
          " --gravity 0,-9.81,0 --nprint 2 --ngaus 2 --icoord 0 --tolerances 0.001,0.002,0.003"
          " --title 'duct, shear-thinning'");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> data = read_lines(dir / "input.dat");
  ASSERT_GE(data.size(), 7u);
  EXPECT_EQ(data[0], " duct, shear-thinning");
  EXPECT_EQ(data[1], "    8    2");
  EXPECT_EQ(data[3], "    2    0");
  EXPECT_EQ(data[4], "     0.000    -9.810     0.000");
  EXPECT_EQ(data[5], "   0.00100   0.00200   0.00300");
  EXPECT_EQ(data[6],
            ".10000D+02.50000D+00.30000D+03.20000D-01.30000D+00.10000D+00.10000D+06.90000D+03.20000D+01");
  const std::string res = read_file(dir / "res.txt");
  for (const char* echoed : {"duct, shear-thinning", "no.of integration points                 =         2",
                             "grav2                                    =        -9.8100"})
    EXPECT_NE(res.find(echoed), std::string::npos) << echoed;
  EXPECT_NE(res.find("10.000     "), std::string::npos);
  EXPECT_NE(res.find(".50000    "), std::string::npos);
  // nprint 2: listings after steps 1 and 2 only, VTK files after 1, 2 and the last.
  EXPECT_TRUE(fs::exists(dir / "result_0002.vtu"));
  EXPECT_TRUE(fs::exists(dir / "result_0003.vtu"));
  EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
  // The columns the flow never reads are named once on the console and after the material's listing.
  const std::string unused =
      " the material's tref, b, a, dispersion, pref, shear are not used by this program: they are kept in "
      "the "
      "data file only\n";
  EXPECT_EQ(r.out.find(unused), r.out.rfind(unused)) << r.out;
  EXPECT_NE(r.out.find(unused), std::string::npos) << r.out;
  EXPECT_NE(res.find("Shear rate\n\n    0.100                   0.9E+03            2.0000    \n" + unused),
            std::string::npos)
      << res;
}

// A mesh drawn in millimetres with --scale 1000 gives the run of the same
// mesh in metres with --scale 1, to the byte (its coordinates are multiples
// of 0.25 m, which both divisions give exactly).
TEST(BatchRun, AMeshInMillimetresWithScale1000IsTheMeshInMetres) {
  TempDir metres, millimetres;
  copy_channel(metres);
  std::string mm;
  for (const std::string& line : read_lines(source_path("examples/channel.msh"))) {
    int n = 0;
    double x = 0, y = 0, z = 0;
    if (std::sscanf(line.c_str(), "ND %d %lf %lf %lf", &n, &x, &y, &z) == 4) {
      char text[96];
      std::snprintf(text, sizeof text, "ND %6d %14.3f %14.3f %14.3f", n, 1000 * x, 1000 * y, 1000 * z);
      mm += std::string(text) + "\n";
    } else {
      mm += line + "\n";
    }
  }
  ASSERT_NE(mm.find("ND    275      10000.000"), std::string::npos) << mm.substr(mm.size() - 400);
  write_file(millimetres / "channel.msh", mm);
  const std::string answers = "--mesh channel.msh --data=input.dat --steps 2 --dt 10 --alpha=1 --scheme 3";
  const RunResult m = run_program(metres.path(), "", answers + " --scale 1");
  const RunResult mm_run = run_program(millimetres.path(), "", answers + " --scale 1000");
  ASSERT_EQ(m.status, 0) << m.out;
  ASSERT_EQ(mm_run.status, 0) << mm_run.out;
  for (const char* file : {"input.dat", "MESH.FEM", "res.txt", "report.csv"})
    EXPECT_EQ(read_file(metres / file), read_file(millimetres / file)) << file;
}

// A value the field rounds is said once on the console.
TEST(BatchRun, RoundedControlIsReported) {
  TempDir dir;
  copy_channel(dir);
  const RunResult r = run_program(dir.path(), "", kAnswerOptions + " --material K=12345.678");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(
      r.out.find("warning: --material K=12345.7 is written as .12346D+05 (the data file's D10.5 field)"),
      std::string::npos)
      << r.out;
}

// An answer the dialogue would ask again for, or refuse, stops the run in the
// dialogue's words, naming the option; nothing is read from the console.
TEST(BatchRun, BadAnswersStopWithTheDialoguesWords) {
  struct Case {
    const char* option;
    const char* words;
  } cases[] = {
      {"--scale 0", "Invalid scale factor 0 (option --scale): any number greater than 0"},
      {"--scale x", "read error in option --scale, line 1"},
      {"--mesh nothere.msh", "cannot open the MESHGEN file nothere.msh"},
      {"--data nothere.dat", "files not opened: cannot open the data file nothere.dat"},
      {"--steps 0", "number of time steps 0: at least 1 step is needed (option --steps)"},
      {"--dt -1", "delta t -1: must be greater than 0 (option --dt)"},
      {"--alpha 1.5", "Invalid alpha value entered: 1.5, any number between 0 and 1 (option --alpha)"},
      {"--scheme 4", "Invalid scheme selected: 4, the scheme is 1, 2 or 3 (option --scheme)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    copy_channel(dir);
    // The given option comes last and so overrides the good one.
    const RunResult r = run_program(dir.path(), "", kAnswerOptions + " " + c.option);
    EXPECT_EQ(r.status, 1) << c.option << "\n" << r.out;
    EXPECT_NE(r.out.find(c.words), std::string::npos) << c.option << "\n" << r.out;
    EXPECT_EQ(r.out.find("console"), std::string::npos) << c.option << "\n" << r.out;
  }
}

// An input.dat or MESH.FEM of the user's that differs from the converted one
// is kept as name~, said once; an unchanged one is left alone.
TEST(BatchRun, EditedInputDatIsKept) {
  TempDir dir;
  copy_channel(dir);
  ASSERT_EQ(run_program(dir.path(), "", kAnswerOptions).status, 0);
  const std::string converted = read_file(dir / "input.dat");
  std::string edited = converted;
  ASSERT_NE(edited.find(".80000D+02.10000D+01"), std::string::npos);
  edited.replace(edited.find(".80000D+02.10000D+01"), 20, ".80000D+02.50000D+00");  // n = 0.5
  write_file(dir / "input.dat", edited);

  const RunResult r = run_program(dir.path(), "", kAnswerOptions);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(dir / "input.dat~"), edited);
  EXPECT_EQ(read_file(dir / "input.dat"), converted);
  const std::string notice = "the earlier input.dat differs from the converted one and is kept as input.dat~";
  ASSERT_NE(r.out.find(notice), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(notice), r.out.rfind(notice));
  EXPECT_EQ(r.out.find("MESH.FEM~"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "MESH.FEM~"));

  // Unchanged: no notice, the backup stays the user's.
  const RunResult again = run_program(dir.path(), "", kAnswerOptions);
  EXPECT_EQ(again.out.find("kept as"), std::string::npos) << again.out;
  EXPECT_EQ(read_file(dir / "input.dat~"), edited);
}

}  // namespace
}  // namespace uvwp::testing
