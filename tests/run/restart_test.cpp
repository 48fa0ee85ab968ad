// The restart file: a run stopped after some steps and restarted for the
// rest gives the uninterrupted run's results bit for bit where the factors
// allow it, and within the lagged solve's reach where they do not; a file of
// another mesh or coordinate system, or one that is not whole, is refused in
// words before any step; another scheme, solver or fluid is named; and the
// continuation in the power-law index.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/restart_file.hpp"
#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

const std::string kRun = "--mesh channel.msh --scale 1 --data input.dat --alpha 1 --scheme 3";

void copy_channel(const TempDir& dir) {
  fs::copy_file(source_path("examples/channel.msh"), dir / "channel.msh");
}

RunResult run(const TempDir& dir, const std::string& options) {
  return run_program(dir.path(), "", kRun + " " + options);
}

// The console's relative changes of the steps from `first` on.
std::string changes_from(const std::string& console, int first) {
  const auto at = console.find(" iter= " + std::to_string(first) + "\n");
  return at == std::string::npos ? "" : console.substr(at);
}

// The file with value i (0: u of node 1) replaced, sealed again.
std::string with_value(const std::string& file, std::size_t i, double v) {
  std::string c = content_of(file);
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (int b = 0; b < 8; ++b) c[values_at(c) + 8 * i + b] = static_cast<char>((bits >> (8 * b)) & 0xffu);
  return sealed(c);
}

std::vector<double> values_of(const std::string& file) {
  std::vector<double> v;
  for (std::size_t at = values_at(file); at + 8 <= file.rfind("end\n"); at += 8) {
    std::uint64_t bits = 0;
    for (int b = 7; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>(file[at + b]);
    v.push_back(std::bit_cast<double>(bits));
  }
  return v;
}

// The largest difference of the unknowns in [from, to) of two states against
// the largest magnitude of the first's.
double relative_difference(const std::vector<double>& a, const std::vector<double>& b, std::size_t from,
                           std::size_t to) {
  double most = 0.0, diff = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    most = std::max(most, std::fabs(a[i]));
    diff = std::max(diff, std::fabs(a[i] - b[i]));
  }
  return diff / most;
}

constexpr std::size_t kChannelNodes = 275;

// A run of before + after steps against a run of `before` steps restarted
// for `after` more: the same bits in every result file.
TEST(Restart, GoesOnBitForBit) {
  struct Case {
    const char* run;
    int before, after;
  } cases[] = {
      // Newtonian: a reused step has a factorisation's bits.
      {"--dt 1", 5, 5},
      // A power law whose every step factorises.
      {"--dt 1 --material n=0.5 --reuse=exact", 3, 5},
      // Exact: where the reuse is lagged, step 2 iterates.
      {"--dt 10 --material n=0.5 --reuse=exact", 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    TempDir whole, parts;
    copy_channel(whole);
    copy_channel(parts);
    const RunResult w = run(whole, std::string(c.run) + " --steps " + std::to_string(c.before + c.after));
    ASSERT_EQ(w.status, 0) << w.out;
    ASSERT_EQ(run(parts, std::string(c.run) + " --steps " + std::to_string(c.before)).status, 0);
    const std::string step = "step " + std::to_string(c.before) + "\n";
    ASSERT_NE(read_file(parts / "restart.uvwp").find(step), std::string::npos);
    const RunResult p =
        run(parts, std::string(c.run) + " --steps " + std::to_string(c.after) + " --restart=restart.uvwp");
    ASSERT_EQ(p.status, 0) << p.out;
    EXPECT_NE(
        p.out.find("restart from restart.uvwp: the state after step " + std::to_string(c.before) + "\n"),
        std::string::npos)
        << p.out;
    char vtu[32];
    std::snprintf(vtu, sizeof vtu, "result_%04d.vtu", c.before + c.after);
    for (const char* file : {"restart.uvwp", "tecpGraph.dat", "cosmGraph", static_cast<const char*>(vtu)})
      EXPECT_TRUE(read_file(whole / file) == read_file(parts / file)) << file;
    // The steps after the restart measure their changes from its state.
    EXPECT_EQ(changes_from(p.out, c.before + 1), changes_from(w.out, c.before + 1));
    EXPECT_NE(changes_from(p.out, c.before + 1), "");
  }
}

// With lagged factors the file holds no factors: the restarted run's first
// step factorises, where the uninterrupted run's step 2 is solved by 18
// iterations on the factors of step 1. That step is the one a run without
// lagged factors makes, bit for bit, and the fields stay within what the
// lagged solve leaves against a factorisation (measured 3e-8 of the largest
// velocity, 5e-7 of the largest pressure).
TEST(Restart, WithLaggedFactorsGoesOnWithinTheLaggedSolvesReach) {
  const std::string fluid = "--dt 10 --material n=0.5 ";
  TempDir whole, lagged, exact;
  for (const TempDir* d : {&whole, &lagged, &exact}) copy_channel(*d);
  ASSERT_EQ(run(whole, fluid + "--steps 3").status, 0);
  ASSERT_NE(read_file(whole / "res.txt").find("solved with the kept factors in"), std::string::npos);
  ASSERT_EQ(run(lagged, fluid + "--steps 1").status, 0);
  fs::copy_file(lagged / "restart.uvwp", exact / "step1.uvwp");
  fs::copy_file(lagged / "restart.uvwp", lagged / "step1.uvwp");

  ASSERT_EQ(run(lagged, fluid + "--steps 1 --restart=step1.uvwp").status, 0);
  ASSERT_EQ(run(exact, fluid + "--steps 1 --restart=step1.uvwp --reuse=exact").status, 0);
  EXPECT_EQ(values_of(read_file(lagged / "restart.uvwp")), values_of(read_file(exact / "restart.uvwp")));

  ASSERT_EQ(run(lagged, fluid + "--steps 2 --restart=step1.uvwp").status, 0);
  const std::vector<double> w = values_of(read_file(whole / "restart.uvwp"));
  const std::vector<double> p = values_of(read_file(lagged / "restart.uvwp"));
  ASSERT_EQ(w.size(), p.size());
  EXPECT_LE(relative_difference(w, p, 0, 3 * kChannelNodes), 1e-6);
  EXPECT_LE(relative_difference(w, p, 3 * kChannelNodes, 4 * kChannelNodes), 1e-5);
}

TEST(Restart, ForeignOrDamagedFilesAreRefused) {
  TempDir source;
  copy_channel(source);
  ASSERT_EQ(run(source, "--dt 1 --steps 1").status, 0);
  const std::string good = read_file(source / "restart.uvwp");
  std::string flipped = good;
  flipped[values_at(good) + 8 * 300 + 2] ^= 0x10;
  std::string counts_flipped = good;
  counts_flipped[good.find("nodes 275") + 8] ^= 0x01;  // 275 nodes read as 274
  std::string format1 = content_of(good);
  format1.replace(0, 14, "uvwp restart 1");
  format1.erase(format1.find("\nicoord") + 1, format1.find("\ndata\n") - format1.find("\nicoord"));
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  std::string format1_nan = format1;
  for (int b = 0; b < 8; ++b) format1_nan[values_at(format1) + 8 * 5 + b] = b >= 6 ? '\xff' : '\0';
  struct Case {
    const char* name;
    std::string text;  // the restart file's ("" : none)
    std::string run;   // the restarted run's own options
    const char* words;
    const char* file = "old.uvwp";  // the file restarted from
  } cases[] = {
      {"other mesh", good, "--mesh tiny.msh",
       "the restart file old.uvwp is of another mesh: it was written for nodes 275 elements 160"},
      {"other coordinates", good, "--scale 2",
       "the restart file old.uvwp is of another mesh: the same counts, but other coordinates or elements"},
      {"other rule", good, "--ngaus 2", "is of another mesh"},
      {"other icoord", with_line(good, "icoord ", "icoord 1"), "",
       "the restart file old.uvwp was written with icoord 1 (axisymmetric), and this run has icoord 0 "
       "(Cartesian): its velocities are other components"},
      {"truncated", good.substr(0, good.size() - 100), "",
       "the restart file old.uvwp is incomplete or damaged: it holds"},
      {"longer", good + "x", "", "the restart file old.uvwp is incomplete or damaged"},
      {"a bit flipped in a value", flipped, "",
       "the restart file old.uvwp is damaged: its content does not match its checksum"},
      {"a bit flipped in the counts", counts_flipped, "",
       "the restart file old.uvwp is incomplete or damaged: it holds"},
      {"another checksum", content_of(good) + "checksum 0123456789abcdef\n", "",
       "the restart file old.uvwp is damaged: its content does not match its checksum"},
      {"NaN", with_value(good, 2 * kChannelNodes + 6, nan), "",
       "the restart file old.uvwp holds a value that is not finite: w of node 7"},
      {"Inf", with_value(good, 4 * kChannelNodes + 27 + 4, -inf), "",
       "holds a value that is not finite: the shear-rate invariant of element 2, point 5"},
      {"format 1 NaN", format1_nan, "", "holds a value that is not finite: u of node 6"},
      {"step 2^31 - 1", with_line(good, "step ", "step 2147483647"), "",
       "the restart file old.uvwp is of step 2147483647: no step can follow it, the last step a run "
       "numbers is 99999"},
      {"step 2^32 + 1", with_line(good, "step ", "step 4294967297"), "", "is of step 4294967297: no step"},
      {"step 99999999999", with_line(good, "step ", "step 99999999999"), "",
       "is of step 99999999999: no step"},
      {"step beyond 64 bits", with_line(good, "step ", "step 99999999999999999999999"), "",
       "is of step 99999999999999999999999: no step"},
      {"last step beyond", with_line(good, "step ", "step 99995"), "",
       "number of time steps 10 after step 99995 of the restart: the last step would be 100005, beyond "
       "99999"},
      {"step line", with_line(good, "step ", "step -3"), "",
       "the restart file old.uvwp is incomplete or damaged: its step line is \"step -3\""},
      {"not one", "ND 1 0 0 0\n", "", "the restart file old.uvwp is not a restart file of this program"},
      {"missing", "", "", "the restart file old.uvwp cannot be opened: No such file or directory"},
      {"a device", "", "", "the restart file /dev/zero is not a regular file but a character device",
       "/dev/zero"},
      {"a FIFO", "", "", "the restart file fifo is not a regular file but a FIFO", "fifo"},
      {"a directory", "", "", "the restart file . is not a regular file but a directory", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    copy_channel(dir);
    write_file(dir / "tiny.msh", std::string(kOneBrickMeshgen) + "NPRND     1       0.0\n");
    if (!c.text.empty()) write_file(dir / c.file, c.text);
    if (std::string(c.file) == "fifo") {
      ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    }
    const RunResult r = run(dir, std::string("--dt 1 --steps 10 --restart=") + c.file + " " + c.run);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.words), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("iter="), std::string::npos) << r.out;
    EXPECT_NE(read_file(dir / "res.txt").find(c.words), std::string::npos);
  }
}

// A file of the earlier format, without a checksum, is still taken, and
// says so; its state is the same as that of the file of today.
TEST(Restart, TakesTheEarlierFormatAndSaysItHasNoChecksum) {
  TempDir now, before;
  copy_channel(now);
  copy_channel(before);
  ASSERT_EQ(run(now, "--dt 1 --steps 2 --material n=0.5").status, 0);
  std::string format1 = content_of(read_file(now / "restart.uvwp"));
  format1.replace(0, 14, "uvwp restart 1");
  format1.erase(format1.find("\nicoord") + 1, format1.find("\ndata\n") - format1.find("\nicoord"));
  write_file(before / "restart.uvwp", format1);
  const RunResult b = run(before, "--dt 1 --steps 2 --material n=0.5 --restart=restart.uvwp");
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_NE(b.out.find("restart from restart.uvwp: the state after step 2 (a file of format 1, without a "
                       "checksum: only its size and that its values are finite are checked)"),
            std::string::npos)
      << b.out;
  ASSERT_EQ(run(now, "--dt 1 --steps 2 --material n=0.5 --restart=restart.uvwp").status, 0);
  EXPECT_TRUE(read_file(now / "restart.uvwp") == read_file(before / "restart.uvwp"));
}

// Another scheme, solver or fluid is a continuation the user may want, and
// the restart line names it; the same run names nothing.
TEST(Restart, NamesWhatDiffersFromTheFilesRun) {
  TempDir source;
  copy_channel(source);
  ASSERT_EQ(run(source, "--dt 1 --steps 1 --material n=0.5").status, 0);
  const std::string file = read_file(source / "restart.uvwp");
  ASSERT_NE(file.find("\nsolver frontal lagged\nmaterials 1\nmaterial K 80 n 0.5 density 1000\n"),
            std::string::npos);
  struct Case {
    const char* run;
    const char* line;  // after "restart from old.uvwp: the state after step 1"
  } cases[] = {
      {"--material n=0.5", "; this run's steps are 2 to 2"},
      {"--material n=0.5 --scheme 2", "; written with scheme 3, this run has scheme 2; this run's"},
      {"--material n=0.5 --reuse=exact",
       "; written with --solver=frontal --reuse=lagged, this run has --solver=frontal --reuse=exact; this"},
      {"--material n=0.7,rho=2",
       "; written for the fluid K = 80, n = 0.5, density = 1000, this run has K = 80, n = 0.7, density = 2; "
       "this"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    TempDir dir;
    copy_channel(dir);
    write_file(dir / "old.uvwp", file);
    const RunResult r = run(dir, std::string("--dt 1 --steps 1 --restart=old.uvwp ") + c.run);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string line = std::string("  restart from old.uvwp: the state after step 1") + c.line;
    EXPECT_NE(read_file(dir / "res.txt").find(line), std::string::npos) << read_file(dir / "res.txt");
  }
}

// The VTK results of a directory, by step.
std::map<std::int64_t, std::string> vtu_files(const TempDir& dir) {
  std::map<std::int64_t, std::string> files;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name.size() == 15 && name.rfind("result_", 0) == 0 && name.substr(11) == ".vtu")
      files[std::stoll(name.substr(7, 4))] = read_file(e.path());
  }
  return files;
}

// The steps result.pvd lists, in its order; a data set whose file is not the
// step's is listed as -1.
std::vector<std::int64_t> pvd_steps(const TempDir& dir) {
  std::vector<std::int64_t> steps;
  const std::regex entry("<DataSet timestep=\"([0-9]+)\" part=\"0\" file=\"result_([0-9]+)\\.vtu\"/>");
  for (const std::string& line : read_lines(dir / "result.pvd")) {
    std::smatch m;
    if (std::regex_search(line, m, entry))
      steps.push_back(std::stoll(m[1]) == std::stoll(m[2]) ? std::stoll(m[1]) : -1);
  }
  return steps;
}

// The rows of report.csv (group names without line breaks), after its header.
std::vector<std::string> report_rows(const TempDir& dir) {
  std::vector<std::string> rows = read_lines(dir / "report.csv");
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

std::int64_t row_step(const std::string& row) { return std::stoll(row.substr(0, row.find(','))); }

// A restart keeps the directory's history: the VTK results and the report
// rows of the steps up to its own stay as they were, those of the later steps
// go, and the restarted run's (of another dt, so that they differ) follow;
// result.pvd lists every step left, in order.
TEST(Restart, KeepsTheHistoryUpToItsStepAndReplacesWhatFollows) {
  TempDir earlier;
  copy_channel(earlier);
  ASSERT_EQ(run(earlier, "--dt 1 --nprint 2 --steps 6").status, 0);
  const std::map<std::int64_t, std::string> earlier_vtus = vtu_files(earlier);
  ASSERT_EQ(earlier_vtus.size(), 4u);  // steps 1, 2, 4 and 6
  const std::vector<std::string> earlier_rows = report_rows(earlier);
  const std::string header = read_lines(earlier / "report.csv").at(0);
  struct Case {
    int from, steps;
    std::vector<std::int64_t> written;  // the restarted run's VTK steps
  } cases[] = {
      {4, 3, {5, 6, 7}},  // step 6 replaced, 5 and 7 added
      {2, 1, {3}},        // steps 4 and 6 removed
      {2, 4, {3, 4, 6}},  // steps 4 and 6 replaced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from step " + std::to_string(c.from) + " for " + std::to_string(c.steps));
    TempDir state, dir;
    copy_channel(state);
    ASSERT_EQ(run(state, "--dt 1 --nprint 2 --steps " + std::to_string(c.from)).status, 0);
    fs::copy(earlier.path(), dir.path(), fs::copy_options::recursive);
    fs::copy_file(state / "restart.uvwp", dir / "step.uvwp");
    const RunResult r =
        run(dir, "--dt 2 --nprint 2 --steps " + std::to_string(c.steps) + " --restart=step.uvwp");
    ASSERT_EQ(r.status, 0) << r.out;

    const std::map<std::int64_t, std::string> vtus = vtu_files(dir);
    std::vector<std::int64_t> want;
    for (const auto& [step, bytes] : earlier_vtus)
      if (step <= c.from) {
        want.push_back(step);
        EXPECT_TRUE(vtus.count(step) && vtus.at(step) == bytes) << "step " << step << " not kept as it was";
      }
    for (std::int64_t step : c.written) {
      want.push_back(step);
      ASSERT_TRUE(vtus.count(step)) << "step " << step;
      if (earlier_vtus.count(step)) {
        EXPECT_FALSE(vtus.at(step) == earlier_vtus.at(step)) << "step " << step << " not replaced";
      }
    }
    std::vector<std::int64_t> have;
    have.reserve(vtus.size());
    for (const auto& file : vtus) have.push_back(file.first);
    EXPECT_EQ(have, want);
    EXPECT_EQ(pvd_steps(dir), want);

    EXPECT_EQ(read_lines(dir / "report.csv").at(0), header);
    const std::vector<std::string> rows = report_rows(dir);
    std::vector<std::string> kept;
    std::vector<std::int64_t> later;
    for (const std::string& row : rows) {
      if (row_step(row) <= c.from)
        kept.push_back(row);
      else if (later.empty() || later.back() != row_step(row))
        later.push_back(row_step(row));
    }
    std::vector<std::string> earlier_kept;
    for (const std::string& row : earlier_rows)
      if (row_step(row) <= c.from) earlier_kept.push_back(row);
    EXPECT_EQ(kept, earlier_kept);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + static_cast<long>(kept.size())), kept)
        << "the kept rows come first";
    EXPECT_EQ(later, c.written);
  }
}

// The earlier report.csv is taken as text: a quoted group name may hold a
// line break and what looks like a row, and a row's step may pass 64 bits. A
// file of another header, or whose rows cannot be read, is said so in one
// line and starts anew.
TEST(Restart, KeepsTheEarlierReportRowsAsTextOrSaysWhyNot) {
  TempDir state, whole;
  copy_channel(state);
  copy_channel(whole);
  ASSERT_EQ(run(state, "--dt 1 --steps 2").status, 0);
  ASSERT_EQ(run(whole, "--dt 1 --steps 3").status, 0);
  const std::string whole_report = read_file(whole / "report.csv");
  const std::string header = whole_report.substr(0, whole_report.find('\n') + 1);
  const std::string step3 = whole_report.substr(whole_report.find("\n3,") + 1);  // the restarted run's rows
  const std::string quoted = "1,\"in\n3,let \"\"a\"\"\",1,2\n2,wall,3\n";
  const std::string anew = "; its rows are not kept, and report.csv starts anew with this run's steps";
  struct Case {
    const char* name;
    std::string earlier;  // report.csv before the restart
    std::string kept;
    std::string warning;  // after "warning: report.csv of the earlier run "
  } cases[] = {
      {"quoted name, later steps", header + quoted + "3,wall,4\n99999999999999999999999,wall,5\n", quoted,
       ""},
      {"other header", "step,group,area\n1,wall,1\n", "", "has other columns than this run's" + anew},
      {"cut short", header + "1,wall,1\n2,wal", "", "does not end with a whole row" + anew},
      {"an open quote", header + "1,\"wall,1\n2,wall,1\n", "", "does not end with a whole row" + anew},
      {"no step", header + "1,wall,1\nwall,1\n", "", "has a row that does not begin with its step" + anew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    copy_channel(dir);
    fs::copy_file(state / "restart.uvwp", dir / "step.uvwp");
    write_file(dir / "report.csv", c.earlier);
    const RunResult r = run(dir, "--dt 1 --steps 1 --restart=step.uvwp");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(read_file(dir / "report.csv") == header + c.kept + step3) << read_file(dir / "report.csv");
    const std::string line = "warning: report.csv of the earlier run " + c.warning + "\n";
    if (c.warning.empty()) {
      EXPECT_EQ(r.out.find("warning: report.csv"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
      EXPECT_NE(read_file(dir / "res.txt").find("  " + line), std::string::npos);
    }
  }
}

// The first step of a continuation is Newtonian: the same bits as a run of
// index 1; the listing gives each step's index until the material's holds.
TEST(Continuation, RaisesTheIndexFromOne) {
  TempDir newtonian, ramped;
  copy_channel(newtonian);
  copy_channel(ramped);
  ASSERT_EQ(run(newtonian, "--dt 1 --steps 1").status, 0);
  ASSERT_EQ(run(ramped, "--dt 1 --steps 1 --material n=0.5 --continuation=4").status, 0);
  EXPECT_TRUE(read_file(newtonian / "tecpGraph.dat") == read_file(ramped / "tecpGraph.dat"));

  TempDir dir;
  copy_channel(dir);
  ASSERT_EQ(run(dir, "--dt 1 --steps 6 --material n=0.5 --continuation=4").status, 0);
  std::vector<std::string> said;
  for (const std::string& line : read_lines(dir / "res.txt"))
    if (line.find("continuation:") != std::string::npos) said.push_back(line);
  const std::vector<std::string> want = {"  continuation: the power-law index of this step is 1",
                                         "  continuation: the power-law index of this step is 0.875",
                                         "  continuation: the power-law index of this step is 0.75",
                                         "  continuation: the power-law index of this step is 0.625"};
  EXPECT_EQ(said, want);
}

}  // namespace
}  // namespace uvwp::testing
