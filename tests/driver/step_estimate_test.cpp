#include "driver/step_estimate.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "element/shape_cache.hpp"
#include "frontal/front.hpp"
#include "model/capacities.hpp"
#include "model/stop.hpp"
#include "platform/available_memory.hpp"
#include "sparse/sparse_solver.hpp"
#include "support/flow_harness.hpp"
#include "support/test_support.hpp"

namespace uvwp::driver {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The estimates are checked against what the step then used, within these
// factors: its peak memory (the whole process's) and its scratch files.
constexpr double kMemoryFactor = 1.5;
constexpr double kScratchFactor = 1.25;

// TMPDIR set to a directory of the test's own while it lives.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  ~ScratchDirectory() {
    if (old_)
      ::setenv("TMPDIR", old_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  const fs::path& path() const { return dir_.path(); }

  // The bytes of this process's open files in the directory: its scratch
  // files, which have no name.
  double open_file_bytes() const {
    double bytes = 0.0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const fs::path target = fs::read_symlink(fd.path(), ec);
      if (ec || target.parent_path() != path()) continue;
      struct stat st {};
      if (::fstat(std::stoi(fd.path().filename().string()), &st) == 0)
        bytes += 512.0 * static_cast<double>(st.st_blocks);
    }
    return bytes;
  }

 private:
  TempDir dir_;
  std::optional<std::string> old_;
};

// A free-space probe of the test's own while it lives.
struct LyingFileSystem {
  explicit LyingFileSystem(std::optional<double> free) {
    set_free_space_probe([free](const std::string&) { return free; });
  }
  ~LyingFileSystem() { set_free_space_probe({}); }
};

// The number before `unit` that ends just before `what` in `text`, e.g.
// 90 of "90 MB of scratch files", in bytes; -1 when not there.
double bytes_before(const std::string& text, const std::string& what) {
  const std::size_t at = text.find(what);
  if (at == std::string::npos || at < 4) return -1.0;
  const std::size_t unit = text.rfind(' ', at - 1);
  const std::size_t number = text.rfind(' ', unit - 1);
  const double value = std::stod(text.substr(number + 1, unit - number - 1));
  return value * (text.compare(unit + 1, 2, "GB") == 0 ? 1e9 : 1e6);
}

// The frontal solver's step 1 on a duct, run in this process with its
// scratch files in a directory of its own: what its files hold after the
// step against the estimate. On the small duct the records stay in memory
// and no line is written; on the medium one they go beyond 64 MB each.
TEST(StepEstimate, FrontalScratchFilesAsEstimatedAndTheLineOnlyAboveItsSize) {
  struct Case {
    const char* name;
    int nx, ny, nz;
    bool said;
  };
  for (const Case& c : {Case{"small duct", 8, 6, 6, false}, Case{"medium duct", 24, 16, 8, true}}) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    testing::InProcessRun run(testing::duct(c.nx, c.ny, c.nz, 0.5), 3.0, 10.0, 1.0, SolverChoice::Frontal, 2);
    run.run(1);
    const double used = scratch.open_file_bytes();
    const double cache = element::ShapeCache::file_bytes(c.nx * c.ny * c.nz, 8);
    const std::string listing = run.listing();
    const std::size_t line = listing.find("  step 1 with the frontal solver: about ");
    if (!c.said) {
      EXPECT_EQ(line, std::string::npos) << listing;
      auto& frontal = dynamic_cast<frontal::FrontalSolver&>(run.solver());
      const testing::BoxMesh mesh = testing::duct(c.nx, c.ny, c.nz, 0.5).mesh;
      StepLoad load;
      load.threads = 2;
      load.cache_bytes = cache;
      const StepFigures f = frontal_figures(frontal.profile(), testing::box_pattern(mesh), NMAX, load);
      EXPECT_FALSE(worth_saying(f, load));
      // Only the shape-function cache: the records fit in memory.
      EXPECT_DOUBLE_EQ(f.scratch, load.cache_bytes);
      EXPECT_GE(used, f.scratch / kScratchFactor);
      EXPECT_LE(used, f.scratch * kScratchFactor);
      continue;
    }
    ASSERT_NE(line, std::string::npos) << listing;
    const std::string said = listing.substr(line, listing.find('\n', line) - line);
    EXPECT_NE(said.find(" of scratch files in " + scratch.path().string() + " ($TMPDIR)"), std::string::npos)
        << said;
    const double estimate = bytes_before(said, " of scratch files");
    ASSERT_GT(estimate, 0.0) << said;
    EXPECT_GT(used, cache + 32e6) << "the records are meant to go beyond their memory";
    EXPECT_GE(used, estimate / kScratchFactor) << said;
    EXPECT_LE(used, estimate * kScratchFactor) << said;
  }
}

// A whole run of the program in `dir`: its console and the peak memory of
// its process.
struct Measured {
  int status = -1;
  std::string out;
  double peak = 0.0;  // bytes
};

Measured run_measured(const fs::path& dir, const std::string& answers, const std::vector<std::string>& args) {
  testing::write_file(dir / ".answers", answers);
  const std::string program = testing::program_path();
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The program's environment of its own, not the caller's.
  std::vector<std::string> environment = testing::child_environment();
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string in = (dir / ".answers").string(), out = (dir / ".console").string();
  const std::string where = dir.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int i = ::open(in.c_str(), O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (i < 0 || o < 0 || ::chdir(where.c_str()) != 0) ::_exit(127);
    ::dup2(i, 0);
    ::dup2(o, 1);
    ::dup2(o, 2);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  Measured m;
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return m;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m.out = testing::read_file(dir / ".console");
  m.peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return m;
}

// One step of the program on ducts with each solver, of sizes that get the
// line (the sparse solver's factorisation of 24 x 16 x 8 is below it): the
// memory the line says against the process's peak, and the same line in
// res.txt.
TEST(StepEstimate, MemoryAsTheRunThenUsed) {
  struct Case {
    const char* solver;
    int nx, ny, nz;
  };
  for (const Case& c : {Case{"frontal", 24, 16, 8}, Case{"sparse", 30, 20, 12}}) {
    const std::string solver = c.solver;
    SCOPED_TRACE(solver);
    TempDir dir;
    testing::write_file(dir / "tiny.msh", testing::kOneBrickMeshgen);
    testing::write_file(dir / "case.dat", testing::data_file_text(testing::duct(c.nx, c.ny, c.nz, 0.5)));
    const Measured r = run_measured(dir.path(), "tiny.msh\n1\ncase.dat\n1\n10\n1\n3\n",
                                    {"--solver=" + solver, "--threads=2"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string head = "  step 1 with the " + solver + " solver: about ";
    const std::size_t line = r.out.find(head);
    ASSERT_NE(line, std::string::npos) << r.out;
    const std::string said = r.out.substr(line, r.out.find('\n', line) - line);
    EXPECT_NE(testing::read_file(dir / "res.txt").find(said + "\n"), std::string::npos);
    const double estimate = bytes_before(said, " of memory");
    ASSERT_GT(estimate, 0.0) << said;
    EXPECT_GE(estimate, r.peak / kMemoryFactor) << said << "; peak " << r.peak / 1e6 << " MB";
    EXPECT_LE(estimate, r.peak * kMemoryFactor) << said << "; peak " << r.peak / 1e6 << " MB";
  }
}

// Scratch files beyond the free space of their file system are said before
// step 1, in res.txt and on the console, however small the run; nothing is
// said when they fit or the free space is unknown.
TEST(StepEstimate, WarnsWhenTheScratchFilesExceedTheFreeSpace) {
  struct Case {
    const char* name;
    std::optional<double> free;
    bool warned;
  };
  for (const Case& c :
       {Case{"1 MB free", 1e6, true}, Case{"1 TB free", 1e12, false}, Case{"unknown", std::nullopt, false}}) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    LyingFileSystem fs(c.free);
    testing::InProcessRun run(testing::duct(8, 6, 6, 0.5), 3.0, 10.0, 1.0, SolverChoice::Frontal, 1);
    run.run(1);
    const std::string listing = run.listing();
    const std::string warning = "  warning: step 1 writes about 3 MB of scratch files in " +
                                scratch.path().string() +
                                " ($TMPDIR), whose file system has 1 MB free: set TMPDIR to a directory "
                                "with room\n";
    EXPECT_EQ(listing.find(warning) != std::string::npos, c.warned) << listing;
    EXPECT_EQ(listing.find("warning: step 1") != std::string::npos, c.warned) << listing;
  }
}

// The advice on a cheaper solver keeps its words and adds that solver's
// figures; the chosen solver's line comes first.
TEST(StepEstimate, TheAdviceGivesTheOtherSolversFigures) {
  CostAnalysis costs;
  costs.frontal = 5e12;
  costs.frontal_profile.operations = 5e12;
  costs.frontal_profile.largest = 3000;
  costs.frontal_profile.entries = 1e9;
  costs.sparse = 1e12;
  costs.sparse_known = true;
  costs.sparse_estimate = {true, 1e12, 2e8, 3, 2500.0, 3e7};
  testing::BoxMesh mesh;
  mesh.nx = mesh.ny = mesh.nz = 4;
  const solver::ElementPattern pattern = testing::box_pattern(mesh);
  StepLoad load;
  load.threads = 1;
  load.resident = 50e6;
  load.scratch = "/nowhere";
  LyingFileSystem fs(1e15);
  const std::string words = estimate_words(costs, SolverChoice::Frontal, pattern, NMAX, load);
  const std::size_t mine = words.find("  step 1 with the frontal solver: about ");
  const std::size_t advice = words.find(
      "  the sparse solver would need about 5 times fewer operations on this mesh (1.00E+12 against "
      "5.00E+12): try --solver=sparse; it would take about ");
  ASSERT_NE(mine, std::string::npos) << words;
  ASSERT_NE(advice, std::string::npos) << words;
  EXPECT_LT(mine, advice);
  // MUMPS's 2 500 MB, and no scratch of the equation records.
  const std::string theirs = words.substr(advice);
  EXPECT_GE(bytes_before(theirs, " of memory"), 2.5e9) << theirs;
  EXPECT_LT(bytes_before(theirs, " of scratch files"), bytes_before(words, " of scratch files")) << words;
  // The sparse solver chosen: no advice, its own line alone.
  const std::string sparse = estimate_words(costs, SolverChoice::Sparse, pattern, NMAX, load);
  EXPECT_EQ(sparse.find("  step 1 with the sparse solver: about "), 0u) << sparse;
  EXPECT_EQ(sparse.find("try --solver"), std::string::npos) << sparse;
}

// Whether `text` holds `words`, in which each '#' stands for a figure of
// bytes_words ("12 MB", "3.4 GB").
bool says(const std::string& text, const std::string& words) {
  const std::string first = words.substr(0, words.find('#'));
  for (std::size_t at = text.find(first); at != std::string::npos; at = text.find(first, at + 1)) {
    std::size_t t = at, w = 0;
    bool ok = true;
    while (ok && w < words.size()) {
      if (words[w] != '#') {
        ok = t < text.size() && text[t] == words[w];
        ++t, ++w;
        continue;
      }
      const std::size_t digits = t;
      while (t < text.size() && (std::isdigit(static_cast<unsigned char>(text[t])) != 0 || text[t] == '.'))
        ++t;
      ok = t > digits && (text.compare(t, 3, " MB") == 0 || text.compare(t, 3, " GB") == 0);
      t += 3, ++w;
    }
    if (ok) return true;
  }
  return false;
}

// A memory figure of the test's own while it lives.
struct LyingMemory {
  explicit LyingMemory(std::optional<double> bytes) {
    platform::set_memory_probe([bytes] { return bytes; });
  }
  ~LyingMemory() { platform::set_memory_probe({}); }
};

// The step's element systems the residual check keeps: 8-node bricks, 32
// equations each, 8 bytes an entry of a matrix and its right-hand side.
double element_system_bytes(int elements) { return 8.0 * (32.0 * 32.0 + 32.0) * elements; }

// The run before step 1 against the memory available, on a small duct: a
// factorisation that fits says nothing; the sparse solver's that fits only
// with its factors on disk keeps them there and gives the same step; one that
// fits nowhere, or the frontal solver's front, is refused before the step
// with the figures and the advice; --solver=auto then takes the iterative
// solver.
TEST(StepEstimate, TheMemoryAvailableDecidesBeforeStep1) {
  const testing::FlowCase duct = testing::duct(8, 6, 6, 0.5);
  // MUMPS's own figures for the duct, in memory and with its factors on disk.
  double in_core = 0.0, on_disk = 0.0, fitted_u = 0.0;
  {
    ScratchDirectory scratch;
    LyingMemory memory(1e15);
    testing::InProcessRun run(duct, 3.0, 10.0, 1.0, SolverChoice::Sparse, 1);
    run.run(1);
    const auto& s = dynamic_cast<const sparse::SparseSolver&>(run.solver()).statistics();
    EXPECT_FALSE(s.on_disk);
    in_core = s.estimated_mb * 1e6;
    on_disk = s.estimated_ooc_mb * 1e6;
    fitted_u = run.vel(1, run.model().nnp / 2);
    EXPECT_EQ(run.listing().find("available"), std::string::npos) << run.listing();
  }
  ASSERT_GT(in_core, 1.2 * on_disk) << on_disk;
  const double between =
      (in_core + on_disk) / 2 + element_system_bytes(duct.mesh.nx * duct.mesh.ny * duct.mesh.nz);
  const std::string refusal =
      ": the run is refused before step 1; take a coarser mesh, --solver=iterative, or more memory\n";
  const std::string number = "#";
  struct Case {
    const char* name;
    SolverChoice solver;
    double available;
    std::string words;  // a regular expression of the lines, "" for none
    bool refused;
  } cases[] = {
      {"frontal, fits", SolverChoice::Frontal, 1e12, "", false},
      {"sparse, on disk", SolverChoice::Sparse, between,
       "  step 1 with the sparse solver needs about " + number + " of memory, more than the " + number +
           " available: its factors are kept on disk, about " + number +
           " of files in SCRATCH ($TMPDIR), "
           "and it needs " +
           number + " of memory\n",
       false},
      {"sparse, refused", SolverChoice::Sparse, 1e6,
       "  step 1 with the sparse solver needs about " + number +
           " of memory, more than the 1 MB available, "
           "and " +
           number + " with its factors on disk" + refusal,
       true},
      {"frontal, refused", SolverChoice::Frontal, 1e6,
       "  step 1 with the frontal solver needs about " + number +
           " of memory for its front, more than the 1 MB available" + refusal,
       true},
      {"auto, iterative", SolverChoice::Automatic, 1e6,
       "  --solver=auto: the iterative solver, since the frontal solver's factorisation needs about " +
           number + " of memory, more than the 1 MB available (where it fits, a factorisation is faster)\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    LyingMemory memory(c.available);
    testing::InProcessRun run(duct, 3.0, 10.0, 1.0, c.solver, 1);
    if (c.refused) {
      EXPECT_THROW(run.run(1), RunStop);
    } else {
      EXPECT_EQ(run.run(1), 1);
    }
    std::string expected = c.words;  // '#': a figure
    const std::size_t at = expected.find("SCRATCH");
    if (at != std::string::npos) expected.replace(at, 7, scratch.path().string());
    // The console of a step taken is cleared after it: only a refused run's keeps the words.
    std::vector<std::string> texts{run.listing()};
    if (c.refused) texts.push_back(run.console());
    for (const std::string& text : texts) {
      if (expected.empty()) {
        EXPECT_EQ(text.find("available"), std::string::npos) << text;
      } else {
        EXPECT_TRUE(says(text, expected)) << expected << "\n---\n" << text;
      }
    }
    const bool step_taken = run.listing().find("refused") == std::string::npos;
    EXPECT_EQ(step_taken, !c.refused);
    if (c.solver == SolverChoice::Sparse && !c.refused) {
      const auto& s = dynamic_cast<const sparse::SparseSolver&>(run.solver()).statistics();
      EXPECT_TRUE(s.on_disk);
      EXPECT_NEAR(run.vel(1, run.model().nnp / 2), fitted_u, 1e-12 * std::abs(fitted_u) + 1e-300);
    }
    if (c.solver == SolverChoice::Automatic) {
      EXPECT_EQ(dynamic_cast<const sparse::SparseSolver*>(&run.solver()), nullptr);
    }
  }
}

}  // namespace
}  // namespace uvwp::driver
