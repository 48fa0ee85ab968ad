// The sparse solver on the frontal solver's table of problems: against a
// dense solve and against the frontal solver, with prescribed rows,
// zero-pressure blocks, equations that no element holds, singular matrices
// and the reuse of the factor when the element matrices do not change.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "driver/solver_failure.hpp"
#include "frontal/front_fixture.hpp"
#include "model/stop.hpp"
#include "records/replaced_file.hpp"
#include "sparse/sparse_solver.hpp"
#include "support/model_suite.hpp"
#include "support/test_support.hpp"

namespace uvwp::sparse {
namespace {

using namespace uvwp::frontal::test;

const std::string kError4 =
    "\n  nerror=    4\n\n"
    "  no usable pivot is left among the fully summed equations:\n"
    "  the matrix is singular and this step cannot be solved\n\n";

// One solve of a problem whose pattern the solver has: the elements in the
// solver's order.
// `unchanged(e)`: element e is given as unchanged (add_unchanged_element).
void solve_again(
    solver::LinearSystem& s, Model& m, const Problem& pb,
    const std::function<bool(int)>& unchanged = [](int) { return false; }) {
  load(m, pb);  // the prescribed values; the pattern is the solver's already
  s.start(m.NCOD, m.BC);
  ElementTables t;
  const std::vector<int>& order = s.element_order();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int e = order[i];
    load_element(t, pb, e);
    if (!(unchanged(e) ? s.add_unchanged_element(e, t.A, t.r) : s.add_element(e, t.A, t.r)))
      i = static_cast<std::size_t>(-1);  // every element again, from the first
  }
  s.finish(m.VEL);
}

void solve_with(solver::LinearSystem& s, Model& m, const Problem& pb) {
  s.set_pattern(load(m, pb));
  solve_again(s, m, pb);
}

class SparseSolve : public uvwp::testing::ModelSuite {
 protected:
  uvwp::testing::TempDir dir_;
  std::string log() const { return (dir_ / "mumps.log").string(); }
};

TEST_F(SparseSolve, AgreesWithDenseAndFrontalSolvesOnBrickMeshes) {
  for (std::size_t i = 0; i < brick_cases().size(); ++i) {
    const BrickCase& c = brick_cases()[i];
    SCOPED_TRACE(c.name);
    SetUp();
    const Problem pb = brick_problem(i);
    const std::vector<double> dense = dense_solve(pb);

    std::ostringstream res;
    frontal::FrontalSolver front(600, res);
    solve_with(front, m(), pb);
    const std::vector<double> frontal = solution(m(), pb.neq);

    SparseSolver sparse(res, log());
    solve_with(sparse, m(), pb);
    const std::vector<double> got = solution(m(), pb.neq);
    EXPECT_LT(relative_difference(got, dense), c.tol);
    EXPECT_LT(relative_difference(got, frontal), c.tol);
    for (const auto& [eq, value] : pb.prescribed) EXPECT_EQ(m().VEL(eq), value) << "equation " << eq;
    EXPECT_EQ(sparse.factorisations(), 1);
    EXPECT_EQ(sparse.statistics().equations, pb.neq);
    EXPECT_GE(sparse.statistics().entries, static_cast<double>(pb.neq));
    // SCOTCH, METIS or the approximate minimum fill, not MUMPS's fallback.
    const int ordering = sparse.statistics().ordering;
    EXPECT_TRUE(ordering == 3 || ordering == 5 || ordering == 2) << ordering;
    EXPECT_NE(res.str().find("  sparse direct solver MUMPS 5."), std::string::npos) << res.str();
  }
}

TEST_F(SparseSolve, EquationsNoElementHoldsKeepTheirStartValue) {
  // Two equations beyond the mesh's: one prescribed, one free. The frontal
  // solver leaves them at the value and at 0.
  const Mesh mesh = brick_mesh(2, 2, 1, Numbering::Natural, false, 41);
  Problem pb = flow_problem(mesh, Kind::Flow, 42);
  prescribe_velocities(pb, mesh.nnp, 3, 43);
  const std::vector<double> dense = dense_solve(pb);
  pb.neq += 2;
  pb.prescribed[pb.neq - 1] = 2.5;

  std::ostringstream res;
  SparseSolver sparse(res, log());
  solve_with(sparse, m(), pb);
  std::vector<double> got = solution(m(), pb.neq);
  EXPECT_EQ(got[pb.neq - 2], 2.5);
  EXPECT_EQ(got[pb.neq - 1], 0.0);
  got.resize(dense.size());
  EXPECT_LT(relative_difference(got, dense), 1e-10);

  frontal::FrontalSolver front(300, res);
  solve_with(front, m(), pb);
  EXPECT_EQ(m().VEL(pb.neq - 1), 2.5);
  EXPECT_EQ(m().VEL(pb.neq), 0.0);
}

// One element holding the whole n x n system, given by rows.
Problem one_element(const std::vector<std::vector<double>>& rows) {
  Problem pb;
  const int n = static_cast<int>(rows.size());
  pb.neq = n;
  std::vector<int> vars;
  for (int i = 1; i <= n; ++i) vars.push_back(i);
  pb.add_element(vars);
  for (int i = 1; i <= n; ++i) {
    pb.rhs[0][i - 1] = 1.0;
    for (int j = 1; j <= n; ++j) pb.a(1, i, j) = rows[i - 1][j - 1];
  }
  return pb;
}

TEST_F(SparseSolve, SingularMatrixFailsAsTheFrontalSolverDoes) {
  // Equation 7 of a brick problem coupled to nothing: a zero row and column.
  Problem decoupled = flow_problem(brick_mesh(2, 1, 1, Numbering::Natural, false, 51), Kind::Dominant, 52);
  for (int e = 1; e <= decoupled.nel(); ++e) {
    const auto& v = decoupled.vars[e - 1];
    for (std::size_t i = 0; i < v.size(); ++i)
      if (v[i] == 7)
        for (std::size_t j = 1; j <= v.size(); ++j)
          decoupled.a(e, static_cast<int>(i) + 1, static_cast<int>(j)) =
              decoupled.a(e, static_cast<int>(j), static_cast<int>(i) + 1) = 0.0;
  }
  struct Case {
    const char* name;
    Problem pb;
  };
  const Case cases[] = {
      {"exactly singular", one_element({{1, 1}, {1, 1}})},
      {"dependent rows of three", one_element({{1, 2, 3}, {2, 4, 6}, {0, 1, 1}})},
      {"an equation coupled to nothing", decoupled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::ostringstream res;
    SparseSolver sparse(res, log());
    try {
      solve_with(sparse, m(), c.pb);
      ADD_FAILURE() << "no stop";
    } catch (const solver::SolveFailed& failed) {
      EXPECT_EQ(failed.failure().kind, solver::Failure::Kind::Singular);
      EXPECT_EQ(res.str(), "");  // the solver writes no words: the driver does
      driver::write_failure(res, failed.failure());
    }
    EXPECT_FALSE(sparse.has_kept_factors());
    EXPECT_EQ(res.str(), kError4);
  }
}

TEST_F(SparseSolve, SolvesRegularMatricesTheFrontalSolverCallsSingular) {
  // Regular, with both diagonals zero; and regular with a pivot of 1e-29
  // against entries of 1, which MUMPS's scaling of rows and columns solves
  // exactly. The frontal solver stops with error 4 on both.
  struct Case {
    const char* name;
    Problem pb;
    double x1, x2;
  };
  const Case cases[] = {
      {"zero diagonals", one_element({{0, 1}, {1, 0}}), 1.0, 1.0},
      {"pivot of 1e-29", one_element({{1, 0}, {0, 1e-29}}), 1.0, 1e29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::ostringstream res;
    SparseSolver sparse(res, log());
    solve_with(sparse, m(), c.pb);
    EXPECT_EQ(m().VEL(1), c.x1);
    EXPECT_NEAR(m().VEL(2), c.x2, 1e-15 * c.x2);
  }
}

TEST_F(SparseSolve, FactorIsReusedExactlyWhenEveryElementMatrixIsUnchanged) {
  const Mesh mesh = brick_mesh(3, 2, 2, Numbering::Shuffled, true, 61);
  Problem pb = flow_problem(mesh, Kind::Flow, 62);
  prescribe_velocities(pb, mesh.nnp, 3, 63);
  std::ostringstream res;
  SparseSolver sparse(res, log());
  solve_with(sparse, m(), pb);
  const std::vector<double> first = solution(m(), pb.neq);
  ASSERT_TRUE(sparse.factorised_last());
  const int analyses = sparse.statistics().analyses;
  ASSERT_GE(analyses, 1);

  // The same matrices: the factor is reused, with the same bits.
  for (int eq = 1; eq <= pb.neq; ++eq) m().VEL(eq) = -1.0;
  solve_again(sparse, m(), pb);
  EXPECT_FALSE(sparse.factorised_last());
  const std::vector<double> second = solution(m(), pb.neq);
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
  EXPECT_NE(res.str().find("the factor is reused"), std::string::npos);

  // New right-hand sides and prescribed values alone keep the factor.
  for (auto& [eq, value] : pb.prescribed) value = value * 3.0 - 1.0;
  pb.rhs[4][7] += 1.0;
  solve_again(sparse, m(), pb);
  EXPECT_FALSE(sparse.factorised_last());
  EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(pb)), 1e-10);

  // Every element given as unchanged: the factor reused without the matrix
  // summed, with the bits of the summed solve.
  const std::vector<double> summed = solution(m(), pb.neq);
  solve_again(sparse, m(), pb, [](int) { return true; });
  EXPECT_FALSE(sparse.factorised_last());
  const std::vector<double> vouched = solution(m(), pb.neq);
  EXPECT_EQ(std::memcmp(summed.data(), vouched.data(), summed.size() * sizeof(double)), 0);
  // A changed element among ones given as unchanged, early or late in the
  // order: every element summed again, and factorised.
  for (const std::size_t at : {std::size_t{0}, sparse.element_order().size() - 1}) {
    Problem changed = pb;
    const int e = sparse.element_order()[at];
    for (double& v : changed.matrix[static_cast<std::size_t>(e - 1)]) v *= 1.01;
    solve_again(sparse, m(), changed, [e](int f) { return f != e; });
    EXPECT_TRUE(sparse.factorised_last());
    EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(changed)), 1e-10);
    solve_again(sparse, m(), pb);  // back to the problem's own factor
  }

  // A zero entry turned into minus zero leaves the assembled matrix as it was,
  // bit for bit: its factors serve.
  bool turned = false;
  for (double& x : pb.matrix[2])
    if (x == 0.0 && !turned) {
      x = -0.0;
      turned = true;
    }
  ASSERT_TRUE(turned) << "no zero entry";
  solve_again(sparse, m(), pb);
  EXPECT_FALSE(sparse.factorised_last());

  struct Change {
    const char* name;
    void (*apply)(Problem&);
  };
  const Change changes[] = {
      {"one entry by one unit in the last place",
       [](Problem& p) { p.a(5, 3, 9) = std::nextafter(p.a(5, 3, 9), 1e300); }},
      {"one more prescribed equation", [](Problem& p) { p.prescribed[2] = 0.5; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.apply(pb);
    const int before = sparse.factorisations();
    solve_again(sparse, m(), pb);
    EXPECT_TRUE(sparse.factorised_last());
    EXPECT_EQ(sparse.factorisations(), before + 1);
    EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(pb)), 1e-10);
  }
  // The analysis, with its choice of ordering, ran at the first solve only.
  EXPECT_EQ(sparse.statistics().analyses, analyses);
}

TEST_F(SparseSolve, KeptFactorsSolveNewRightHandSidesAsAFreshSolveDoes) {
  const Mesh mesh = brick_mesh(3, 2, 2, Numbering::Shuffled, true, 101);
  Problem pb = flow_problem(mesh, Kind::Saddle, 102);
  prescribe_velocities(pb, mesh.nnp, 3, 103);
  std::ostringstream res;
  SparseSolver sparse(res, log());
  EXPECT_FALSE(sparse.has_kept_factors());
  solve_with(sparse, m(), pb);
  ASSERT_TRUE(sparse.has_kept_factors());

  // A right-hand side of its own: r at the free equations, and values at the
  // prescribed ones, which the kept factors' unit rows give back unchanged.
  std::mt19937 rng(104);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  const auto n = static_cast<std::size_t>(pb.neq);
  std::vector<double> r(n), z(n, 0.0);
  for (double& x : r) x = U(rng);
  sparse.solve_with_kept_factors(r, z);
  EXPECT_EQ(sparse.factorisations(), 1);

  // The same system solved afresh: r given as the first holder's right-hand
  // side of each free equation, the prescribed values zero (their columns are
  // cleared in the kept factors' matrix).
  Problem fresh = pb;
  for (auto& rhs : fresh.rhs) std::fill(rhs.begin(), rhs.end(), 0.0);
  std::vector<bool> given(n, false);
  for (int e = 1; e <= fresh.nel(); ++e)
    for (std::size_t i = 0; i < fresh.vars[e - 1].size(); ++i) {
      const int eq = fresh.vars[e - 1][i];
      if (!given[eq - 1]) fresh.rhs[e - 1][i] = r[eq - 1];
      given[eq - 1] = true;
    }
  for (auto& [eq, value] : fresh.prescribed) value = 0.0;
  std::vector<double> expected = dense_solve(fresh);
  for (const auto& [eq, value] : pb.prescribed) expected[eq - 1] = r[eq - 1];
  EXPECT_LT(relative_difference(z, expected), 1e-10);
  for (const auto& [eq, value] : pb.prescribed) EXPECT_EQ(z[eq - 1], r[eq - 1]) << "equation " << eq;

  // After a new factorisation, the solve uses its factors.
  for (double& x : pb.matrix[1]) x *= 1.5;
  solve_again(sparse, m(), pb);
  ASSERT_TRUE(sparse.factorised_last());
  for (double& x : fresh.matrix[1]) x *= 1.5;
  expected = dense_solve(fresh);
  for (const auto& [eq, value] : pb.prescribed) expected[eq - 1] = r[eq - 1];
  sparse.solve_with_kept_factors(r, z);
  EXPECT_LT(relative_difference(z, expected), 1e-10);
  EXPECT_EQ(sparse.factorisations(), 2);

  std::vector<double> short_z(n - 1);
  EXPECT_THROW(sparse.solve_with_kept_factors(r, short_z), std::invalid_argument);
}

// Everything under `dir`, recursively, as paths relative to it.
std::vector<std::string> files_under(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir))
    names.push_back(std::filesystem::relative(f.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

// TMPDIR set to `dir` while it lives.
class ScratchIn {
 public:
  explicit ScratchIn(const std::filesystem::path& dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScratchIn() {
    if (old_)
      setenv("TMPDIR", old_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

TEST_F(SparseSolve, FactorsKeptOnDiskGiveTheSameSolutionAndLeaveNoFile) {
  const Mesh mesh = brick_mesh(3, 3, 2, Numbering::Shuffled, false, 81);
  Problem pb = flow_problem(mesh, Kind::Saddle, 82);
  prescribe_velocities(pb, mesh.nnp, 3, 83);
  uvwp::testing::TempDir scratch;
  ScratchIn in_scratch(scratch.path());
  std::ostringstream res;
  {
    SparseSolver sparse(res, log(), 0, FactorStore::Disk);
    solve_with(sparse, m(), pb);
    EXPECT_TRUE(sparse.statistics().on_disk);
    EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(pb)), 1e-9);
    pb.prescribed[3 * mesh.nnp + 1] += 1.0;  // a new right-hand side, the same factor
    solve_again(sparse, m(), pb);
    EXPECT_FALSE(sparse.factorised_last());
    EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(pb)), 1e-9);
    // The factor files, in a directory of their own in the scratch directory.
    const std::vector<std::string> during = files_under(scratch.path());
    ASSERT_GE(during.size(), 2u);
    EXPECT_EQ(during[0].rfind("uvwp-factor-", 0), 0u) << during[0];
    EXPECT_EQ(during[1].rfind(during[0] + "/uvwp-factor", 0), 0u) << during[1];
  }
  EXPECT_EQ(files_under(scratch.path()), std::vector<std::string>{});
  EXPECT_EQ(files_under(dir_.path()), std::vector<std::string>{"mumps.log"});
  EXPECT_NE(res.str().find(" entries on disk, "), std::string::npos) << res.str();
}

// The child of the next test: factorises with the factors on disk, a new
// matrix each time, until a signal ends it (or a minute has passed). After
// the first factorisation it writes a byte to `progress` and waits for one
// on `go` (its factor files stay as they are meanwhile); then it writes a
// byte as each later factorisation begins (which replaces those files).
[[noreturn]] void factorise_on_disk_until_signalled(Model& m, const std::string& log, int progress, int go) {
  records::install_interrupt_handlers();
  const Mesh mesh = brick_mesh(4, 4, 3, Numbering::Natural, false, 91);
  Problem pb = flow_problem(mesh, Kind::Flow, 92);
  prescribe_velocities(pb, mesh.nnp, 4, 93);
  std::ostringstream res;
  SparseSolver sparse(res, log, 0, FactorStore::Disk);
  solve_with(sparse, m, pb);
  char byte = 0;
  if (::write(progress, "f", 1) != 1 || ::read(go, &byte, 1) != 1) std::_Exit(4);
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < std::chrono::minutes(1)) {
    pb.a(1, 1, 1) *= 1.0 + 1e-6;
    if (::write(progress, "f", 1) != 1) std::_Exit(4);
    solve_again(sparse, m, pb);
  }
  std::_Exit(3);
}

// Reads `count` bytes from `fd`: false at its end, or when nothing came for
// two minutes (a child that hangs).
bool read_bytes(int fd, int count) {
  for (int got = 0; got < count;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 120000) <= 0) return false;
    char byte = 0;
    if (::read(fd, &byte, 1) != 1) return false;
    ++got;
  }
  return true;
}

TEST_F(SparseSolve, SignalDuringTheFactorisationOnDiskLeavesNoFactorFile) {
  // This test's binary, run again with UVWP_FACTOR_CHILD set to the ends of
  // its two pipes ("progress go"), is the child.
  if (const char* fds = std::getenv("UVWP_FACTOR_CHILD")) {
    int progress = -1, go = -1;
    if (std::sscanf(fds, "%d %d", &progress, &go) != 2) std::_Exit(5);
    factorise_on_disk_until_signalled(m(), log(), progress, go);
  }
  for (const int sig : {SIGINT, SIGTERM, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(sig));
    uvwp::testing::TempDir scratch;
    int progress[2], go[2];
    ASSERT_EQ(::pipe(progress), 0);
    ASSERT_EQ(::pipe(go), 0);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string filter =
        "--gtest_filter=SparseSolve.SignalDuringTheFactorisationOnDiskLeavesNoFactorFile";
    std::vector<std::string> environment = uvwp::testing::child_environment();
    for (std::string& e : environment)
      if (e.rfind("TMPDIR=", 0) == 0) e = "TMPDIR=" + scratch.path().string();
    environment.push_back("UVWP_FACTOR_CHILD=" + std::to_string(progress[1]) + " " + std::to_string(go[0]));
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {self.c_str(), filter.c_str(), nullptr};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(progress[0]);
      ::close(go[1]);
      if (::chdir(scratch.path().c_str()) != 0) std::_Exit(126);  // where factor files once went
      ::execve(self.c_str(), const_cast<char* const*>(argv), envp.data());
      std::_Exit(127);
    }
    ::close(progress[1]);
    ::close(go[0]);
    // The factor files are on disk after the first factorisation; the signal
    // comes as a later one begins.
    EXPECT_TRUE(read_bytes(progress[0], 1));
    bool on_disk = false;
    for (const std::string& f : files_under(scratch.path()))
      on_disk = on_disk || f.find("/uvwp-factor") != std::string::npos;
    EXPECT_TRUE(on_disk);
    EXPECT_EQ(::write(go[1], "g", 1), 1);
    EXPECT_TRUE(read_bytes(progress[0], 1));
    ::kill(child, sig);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(progress[0]);
    ::close(go[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // The child's own temporary directory (its mumps.log) stays; no factor file does.
    for (const std::string& f : files_under(scratch.path()))
      EXPECT_EQ(f.find("uvwp-factor"), std::string::npos) << f;
  }
}

TEST_F(SparseSolve, MumpsMessagesGoToTheLogFile) {
  const Problem pb = flow_problem(brick_mesh(1, 1, 2, Numbering::Natural, false, 71), Kind::Dominant, 72);
  std::ostringstream res;
  {
    SparseSolver sparse(res, log());
    solve_with(sparse, m(), pb);
  }
  const std::string text = uvwp::testing::read_file(dir_ / "mumps.log");
  EXPECT_NE(text.find("ANALYSIS STEP"), std::string::npos);
  EXPECT_NE(text.find("FACTORIZATION STEP"), std::string::npos);
  EXPECT_NE(text.find("SOLVE"), std::string::npos);
}

}  // namespace
}  // namespace uvwp::sparse
