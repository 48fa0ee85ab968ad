// Time to the answer of a whole job: a pressure-driven duct of a power-law
// fluid stepped to its steady state (du below a tolerance), or a fixed number
// of steps, in configurations that differ in the solver's reuse of its
// factors and in the threads. Every configuration runs in a child process of
// its own, so that its CPU time and peak memory are its own; the ratios are of
// times measured in this run, on this machine, which other work may share.
//
//   build/bench_job [--n=INDEX] [--steps=N] [--steady=TOL] [--threads=N] [--one-thread] [--sparse]
//                   [--only=K] [MESH ...]
//                   (--only=K: configuration K alone, for a profiler: 0 exact, 1 lagged, then the
//                   one-thread ones with --one-thread, then the sparse solver's with --sparse, and
//                   its one-thread ones with both)
//
// A MESH is NXxNYxNZ (elements, numbered with x fastest). Without MESH the
// meshes of the table in bench/README.md. The fields of every configuration are compared
// with those of the first (the factors of a changed matrix never reused).
// Each configuration also gives the median of its later steps' wall times
// over its first step's: with --n=1 every later step reuses the factors, so
// that this is what a reused step costs against a factorising one.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/available_cpus.hpp"
#include "support/flow_harness.hpp"

namespace {

using uvwp::testing::FlowCase;
using uvwp::testing::InProcessRun;

struct MeshSize {
  int nx, ny, nz;
  std::string name() const {
    return std::to_string(nx) + "x" + std::to_string(ny) + "x" + std::to_string(nz);
  }
  // Each element direction has one more node than elements, and each node counts four equations:
  // 24x16x8 gives 4 * 25 * 17 * 9 = 15300.
  int equations() const { return 4 * (nx + 1) * (ny + 1) * (nz + 1); }
};

struct Config {
  const char* name;
  uvwp::driver::Reuse reuse;
  bool one_thread;
  uvwp::driver::SolverChoice solver = uvwp::driver::SolverChoice::Frontal;
};

struct Settings {
  double n = 0.5;
  int steps = 40;
  double steady = 1e-10;
  int threads = 0;
};

struct Result {
  bool ok = false;
  int steps = 0;
  double wall = 0.0, cpu = 0.0, step1 = 0.0, later = 0.0;  // seconds; later: the mean after step 1
  double median = 0.0;                                     // the median of the steps after the first
  long peak_kb = 0;
  double du = 0.0;
  std::vector<double> fields;
};

// User and system time added together, so a run on several threads can use more CPU seconds than
// wall seconds.
double cpu_seconds(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

void run_here(const MeshSize& mesh, const Config& config, const Settings& s, int fd) {
  using Clock = std::chrono::steady_clock;
  InProcessRun run(uvwp::testing::duct(mesh.nx, mesh.ny, mesh.nz, s.n), 3.0, 10.0, 1.0, config.solver,
                   config.one_thread ? 1 : s.threads, config.reuse);
  const auto t0 = Clock::now();
  run.run(1);
  const auto t1 = Clock::now();
  int steps = 1;
  std::vector<double> later;  // each later step's seconds
  for (auto start = t1; steps < s.steps && !(run.last_change().du < s.steady); ++steps) {
    run.run(1);
    const auto end = Clock::now();
    later.push_back(std::chrono::duration<double>(end - start).count());
    start = end;
  }
  const auto t2 = Clock::now();
  std::sort(later.begin(), later.end());
  const std::size_t half = later.size() / 2;
  const double median = later.empty()           ? 0.0
                        : later.size() % 2 == 1 ? later[half]
                                                : 0.5 * (later[half - 1] + later[half]);
  double head[6] = {double(steps),
                    std::chrono::duration<double>(t2 - t0).count(),
                    std::chrono::duration<double>(t1 - t0).count(),
                    steps > 1 ? std::chrono::duration<double>(t2 - t1).count() / (steps - 1) : 0.0,
                    run.last_change().du,
                    median};
  if (std::getenv("UVWP_BENCH_LISTING") != nullptr) std::fputs(run.listing().c_str(), stderr);
  const uvwp::Model& m = run.model();
  std::vector<double> fields(m.VEL.data(), m.VEL.data() + m.neq);
  const long count = static_cast<long>(fields.size());
  if (write(fd, head, sizeof head) != static_cast<ssize_t>(sizeof head) ||
      write(fd, &count, sizeof count) != static_cast<ssize_t>(sizeof count))
    _exit(2);
  const char* p = reinterpret_cast<const char*>(fields.data());
  std::size_t left = fields.size() * sizeof(double);
  while (left > 0) {
    const ssize_t w = write(fd, p, left);
    if (w <= 0) _exit(2);
    p += w;
    left -= static_cast<std::size_t>(w);
  }
}

// A read from a pipe may return fewer bytes than asked, so it is repeated until all have come. An
// error and an early end of the pipe, as when the child dies, both give false.
bool read_all(int fd, void* to, std::size_t bytes) {
  char* p = static_cast<char*>(to);
  while (bytes > 0) {
    const ssize_t r = read(fd, p, bytes);
    if (r <= 0) return false;
    p += r;
    bytes -= static_cast<std::size_t>(r);
  }
  return true;
}

Result measure(const MeshSize& mesh, const Config& config, const Settings& s) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    run_here(mesh, config, s, fd[1]);
    close(fd[1]);
    _exit(0);
  }
  close(fd[1]);
  Result r;
  double head[6];
  long count = 0;
  bool got = read_all(fd[0], head, sizeof head) && read_all(fd[0], &count, sizeof count);
  if (got) {
    r.fields.resize(static_cast<std::size_t>(count));
    got = read_all(fd[0], r.fields.data(), r.fields.size() * sizeof(double));
  }
  close(fd[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  r.ok = true;
  r.steps = static_cast<int>(head[0]);
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.step1 = head[2];
  r.later = head[3];
  r.du = head[4];
  r.median = head[5];
  r.cpu = cpu_seconds(usage);
  r.peak_kb = usage.ru_maxrss;
  return r;
}

// Largest absolute difference over the largest magnitude in b: {1, 2} against {1, 4} gives 2 / 4 =
// 0.5. If b is all zeros, the absolute difference is returned.
double relative_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0, n = 0.0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    d = std::max(d, std::fabs(a[i] - b[i]));
    n = std::max(n, std::fabs(b[i]));
  }
  return n > 0.0 ? d / n : d;
}

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  // rfind with position 0 tests for a prefix; the + 2 skips the colon and the blank after it.
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown processor";
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  bool one_thread = false, sparse = false;
  int only = -1;  // --only=K: the K-th configuration alone (0 exact, 1 lagged, 2, 3 the same on one thread)
  std::vector<MeshSize> meshes;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    MeshSize m{};
    if (arg.rfind("--n=", 0) == 0) {
      s.n = std::stod(arg.substr(4));
    } else if (arg.rfind("--steps=", 0) == 0) {
      s.steps = std::stoi(arg.substr(8));
    } else if (arg.rfind("--steady=", 0) == 0) {
      s.steady = std::stod(arg.substr(9));
    } else if (arg.rfind("--threads=", 0) == 0) {
      s.threads = std::stoi(arg.substr(10));
    } else if (arg.rfind("--only=", 0) == 0) {
      only = std::stoi(arg.substr(7));
    } else if (arg == "--one-thread") {
      one_thread = true;
    } else if (arg == "--sparse") {
      sparse = true;
    } else if (std::sscanf(arg.c_str(), "%dx%dx%d", &m.nx, &m.ny, &m.nz) == 3 && m.nx > 0 && m.ny > 0 &&
               m.nz > 0) {
      meshes.push_back(m);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--n=INDEX] [--steps=N] [--steady=TOL] [--threads=N] [--one-thread] [--sparse] "
                   "[--only=K] [NXxNYxNZ ...]\n",
                   argv[0]);
      return 2;
    }
  }
  if (meshes.empty()) meshes = {{24, 16, 8}, {30, 20, 12}};
  const int threads = uvwp::platform::threads_for(s.threads);
  std::printf("machine: %s, %u cores (shared with other work); load average at the start: %s\n",
              cpu_model().c_str(), std::thread::hardware_concurrency(), load_average().c_str());
  std::printf(
      "power-law duct, n = %g, scheme 3, dt 10, frontal solver%s, %d threads; to du < %g or %d steps\n", s.n,
      sparse ? " (and the sparse one)" : "", threads, s.steady, s.steps);
  std::vector<Config> configs = {{"exact reuse", uvwp::driver::Reuse::Exact, false},
                                 {"lagged factors", uvwp::driver::Reuse::Lagged, false}};
  if (one_thread) {
    configs.push_back({"exact reuse, 1 thread", uvwp::driver::Reuse::Exact, true});
    configs.push_back({"lagged factors, 1 thread", uvwp::driver::Reuse::Lagged, true});
  }
  const std::size_t first_sparse = configs.size();
  if (sparse) {
    configs.push_back(
        {"sparse, exact reuse", uvwp::driver::Reuse::Exact, false, uvwp::driver::SolverChoice::Sparse});
    configs.push_back(
        {"sparse, lagged factors", uvwp::driver::Reuse::Lagged, false, uvwp::driver::SolverChoice::Sparse});
    if (one_thread) {
      configs.push_back({"sparse, exact reuse, 1 thread", uvwp::driver::Reuse::Exact, true,
                         uvwp::driver::SolverChoice::Sparse});
      configs.push_back({"sparse, lagged factors, 1 thread", uvwp::driver::Reuse::Lagged, true,
                         uvwp::driver::SolverChoice::Sparse});
    }
  }
  for (const MeshSize& mesh : meshes) {
    std::printf("\n%s (%d equations)\n", mesh.name().c_str(), mesh.equations());
    std::printf("  %-30s %6s %9s %9s %8s %9s %9s %9s %10s %10s %11s %10s\n", "configuration", "steps",
                "wall s", "CPU s", "CPU/wall", "step 1 s", "later s", "median s", "median/1st", "peak MB",
                "final du", "fields");
    std::vector<Result> results;
    for (std::size_t k = 0; k < configs.size(); ++k) {
      const Config& c = configs[k];
      if (only >= 0 && static_cast<int>(k) != only) {
        results.emplace_back();
        continue;
      }
      const Result r = measure(mesh, c, s);
      results.push_back(r);
      if (!r.ok) {
        std::printf("  %-30s failed\n", c.name);
        continue;
      }
      const double diff = results.front().ok ? relative_difference(r.fields, results.front().fields) : 0.0;
      std::printf("  %-30s %6d %9.2f %9.2f %8.2f %9.3f %9.3f %9.4f %4.3f 1/%-4.0f %10.0f %11.3e %10.1e\n",
                  c.name, r.steps, r.wall, r.cpu, r.cpu / r.wall, r.step1, r.later, r.median,
                  r.median / r.step1, r.median > 0.0 ? r.step1 / r.median : 0.0,
                  static_cast<double>(r.peak_kb) / 1024.0, r.du, diff);
      std::fflush(stdout);
    }
    if (results[0].ok && results[1].ok)
      std::printf("  exact / lagged: %.2f in wall time, %.2f in CPU time\n",
                  results[0].wall / results[1].wall, results[0].cpu / results[1].cpu);
    // One thread against all of them, for a reuse: configurations `one` and `all`.
    const auto threads_ratio = [&](const char* reuse, std::size_t one, std::size_t all) {
      if (!one_thread || !results[one].ok || !results[all].ok) return;
      std::printf(
          "  %s, 1 thread / %d threads: %.2f in wall time, %.2f in a later step; CPU time %.2f of one "
          "thread's\n",
          reuse, threads, results[one].wall / results[all].wall, results[one].later / results[all].later,
          results[all].cpu / results[one].cpu);
    };
    threads_ratio("exact reuse", 2, 0);
    threads_ratio("lagged factors", 3, 1);
    if (sparse && results[first_sparse].ok && results[first_sparse + 1].ok)
      std::printf("  sparse, exact / lagged: %.2f in wall time, %.2f in CPU time\n",
                  results[first_sparse].wall / results[first_sparse + 1].wall,
                  results[first_sparse].cpu / results[first_sparse + 1].cpu);
  }
  return 0;
}
