// Seconds per time step of the frontal solver on box meshes, the reference
// kernel against the fast store, one thread and all, the given and the
// front-reducing element order, and a step that reuses the factors. Every
// configuration runs in a child process of its own, so that its peak memory is
// its own; the ratios are of times measured in this run, on this machine.
//
//   build/bench_step [--full] [--skip-one-thread-above=EQUATIONS] [--panel=N] [MESH ...]
//   build/bench_step [--panel=N] [--steps=N] [--threads=N] [--isa=plain|avx2|avx512] --only=CONFIG MESH
//                        (one configuration, 0..5, in this process, for a profiler; "all threads" =
//                        N threads; the update's instruction set at most the processor's)
//
// A MESH is NXxNYxNZ (elements; numbered with x fastest, so the front is an
// x-y plane: "across" a mesh whose z side is its shortest). Without MESH the
// meshes of the table in bench/README.md. The reference kernel takes minutes to hours on
// the big meshes: it is measured where its operation count is below 3e10
// (all meshes with --full) and elsewhere estimated from the operation count at
// the rate it reached on the largest mesh measured.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontal/block_update.hpp"
#include "frontal/front.hpp"
#include "model/capacities.hpp"
#include "support/flow_harness.hpp"

namespace {

using uvwp::frontal::FrontalSettings;
using uvwp::frontal::FrontalSolver;
using uvwp::testing::FlowCase;
using uvwp::testing::InProcessRun;

struct MeshSize {
  int nx, ny, nz;
  std::string name() const {
    return std::to_string(nx) + "x" + std::to_string(ny) + "x" + std::to_string(nz);
  }
  int equations() const { return 4 * (nx + 1) * (ny + 1) * (nz + 1); }
};

// A lid-driven box of a Newtonian fluid: the top face moves along x, the other
// faces hold still, one pressure is prescribed.
FlowCase box(const MeshSize& s) {
  FlowCase c;
  c.mesh.nx = s.nx;
  c.mesh.ny = s.ny;
  c.mesh.nz = s.nz;
  c.mesh.map = [=](int i, int j, int k, double& x, double& y, double& z) {
    x = double(i) / s.nx;
    y = double(j) / s.ny;
    z = double(k) / s.nz;
  };
  for (int k = 0; k <= s.nz; ++k)
    for (int j = 0; j <= s.ny; ++j)
      for (int i = 0; i <= s.nx; ++i) {
        const bool wall = i == 0 || i == s.nx || j == 0 || j == s.ny || k == 0 || k == s.nz;
        if (!wall) continue;
        const int n = c.mesh.node(i, j, k);
        c.constraints.push_back({n, 1, (k == s.nz) ? 1.0 : 0.0});
        c.constraints.push_back({n, 2, 0.0});
        c.constraints.push_back({n, 3, 0.0});
      }
  c.constraints.push_back({c.mesh.node(0, 0, 0), 4, 0.0});
  return c;
}

struct Config {
  const char* name;
  bool fast;
  bool all_threads;
  bool reorder;
  bool reuse;
};

const Config kReference{"reference kernel", false, false, false, false};
const Config kFastOne{"fast, 1 thread", true, false, false, false};
const Config kFastAll{"fast, all threads", true, true, false, false};
const Config kFastOrdered{"fast, all threads, front-reducing order", true, true, true, false};
const Config kReused{"fast, all threads, reused factors", true, true, false, true};
const Config kReusedOne{"fast, 1 thread, reused factors", true, false, false, true};

int g_panel = 0;    // --panel=N: eliminations per panel of the fast store (0: its default)
int g_steps = 2;    // --steps=N: steps of an --only run
int g_threads = 0;  // --threads=N: the threads of "all threads" in an --only run (0: the cores)

struct Result {
  bool ok = false;
  double step1 = 0.0, step2 = 0.0;  // seconds
  double operations = 0.0;
  int largest = 0, given_largest = 0;
  bool reused = false;
  long peak_kb = 0;
  char order[200] = {};  // the solver's line for res.txt
};

// Runs `steps` steps (at least 2) of the mesh with the configuration; step2
// is the fastest of the steps after the first.
Result run_here(const MeshSize& mesh, const Config& config, int threads, int steps = 2) {
  Result r;
  {
    // The element systems are built on the solver's threads.
    InProcessRun run(box(mesh), 3.0, 1.0, 1.0, uvwp::driver::SolverChoice::Frontal,
                     config.all_threads ? threads : 1);
    FrontalSettings s;
    s.fast = config.fast;
    s.threads = config.all_threads ? threads : 1;
    s.reorder = config.reorder;
    s.reuse = config.reuse;
    s.panel = g_panel;
    auto solver = std::make_unique<FrontalSolver>(uvwp::NMAX, run.files().res, s);
    FrontalSolver& fs = *solver;
    run.use_solver(std::move(solver));
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    run.run(1);
    const auto t1 = Clock::now();
    r.step1 = std::chrono::duration<double>(t1 - t0).count();
    r.step2 = 1e300;
    for (int s = 2; s <= steps; ++s) {
      const auto a = Clock::now();
      run.run(1);
      const double t = std::chrono::duration<double>(Clock::now() - a).count();
      if (t < r.step2) r.step2 = t;
    }
    r.operations = fs.profile().operations;
    r.largest = fs.profile().largest;
    r.given_largest = fs.given_profile().largest;
    r.reused = fs.reused();
    std::snprintf(r.order, sizeof r.order, "%s", fs.description().c_str());
    r.ok = true;
  }
  return r;
}

// The same in a child process, with its peak memory.
Result measure(const MeshSize& mesh, const Config& config, int threads, int steps = 2) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    const Result r = run_here(mesh, config, threads, steps);
    if (write(fd[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(2);
    _exit(0);
  }
  close(fd[1]);
  Result r;
  const bool got = read(fd[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  close(fd[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  r.peak_kb = usage.ru_maxrss;
  return r;
}

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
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

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  bool full = false;
  int one_thread_limit = 1 << 30;
  std::vector<MeshSize> meshes;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    MeshSize m{};
    if (arg.rfind("--panel=", 0) == 0) {
      g_panel = std::stoi(arg.substr(8));
      continue;
    }
    if (arg.rfind("--isa=", 0) == 0) {
      // The update's instruction set, at most the processor's: plain, avx2, avx512.
      const std::string isa = arg.substr(6);
      using uvwp::frontal::UpdateIsa;
      uvwp::frontal::use_update(isa == "plain"  ? UpdateIsa::plain
                                : isa == "avx2" ? UpdateIsa::avx2
                                                : UpdateIsa::avx512,
                                true);
      continue;
    }
    if (arg.rfind("--threads=", 0) == 0) {
      g_threads = std::max(1, std::stoi(arg.substr(10)));
      continue;
    }
    if (arg.rfind("--steps=", 0) == 0) {
      g_steps = std::max(2, std::stoi(arg.substr(8)));
      continue;
    }
    if (arg.rfind("--only=", 0) == 0) {
      // One configuration of one mesh, in this process (for a profiler).
      const int which = std::stoi(arg.substr(7));
      const Config* configs[] = {&kReference, &kFastOne, &kFastAll, &kFastOrdered, &kReused, &kReusedOne};
      MeshSize only{};
      if (a + 1 >= argc || which < 0 || which > 5 ||
          std::sscanf(argv[a + 1], "%dx%dx%d", &only.nx, &only.ny, &only.nz) != 3)
        return 2;
      const Result r = run_here(
          only, *configs[which],
          g_threads > 0 ? g_threads : static_cast<int>(std::thread::hardware_concurrency()), g_steps);
      std::printf("%s %s: step 1 %.3f s, step 2 %.3f s%s\n%s\n", only.name().c_str(), configs[which]->name,
                  r.step1, r.step2, r.reused ? " (reused)" : "", r.order);
      return 0;
    }
    if (arg == "--full") {
      full = true;
    } else if (arg.rfind("--skip-one-thread-above=", 0) == 0) {
      one_thread_limit = std::stoi(arg.substr(24));
    } else if (std::sscanf(arg.c_str(), "%dx%dx%d", &m.nx, &m.ny, &m.nz) == 3) {
      meshes.push_back(m);
    } else {
      std::cerr << "usage: bench_step [--full] [--skip-one-thread-above=EQUATIONS] [NXxNYxNZ ...]\n";
      return 2;
    }
  }
  if (meshes.empty())
    meshes = {{20, 10, 4}, {4, 10, 20}, {12, 12, 12}, {24, 16, 8}, {16, 16, 16}, {30, 20, 12}, {32, 32, 32}};

  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  std::printf("machine: %s, %d cores; update: %s; load average at the start: %s\n", cpu_model().c_str(),
              cores, uvwp::frontal::isa_name(uvwp::frontal::update_isa()), load_average().c_str());
  std::printf(
      "one step = a Newtonian lid-driven box, scheme 3; seconds of a step after the first (which also "
      "writes\n"
      "the shape-function cache), the fastest of three on meshes up to 40000 equations; GFlop/s =\n"
      "2 sum (w-1)^2 of the front profile / step seconds; the reference on the big meshes is estimated\n"
      "from their operation count at the rate it reached on the largest mesh it ran\n\n");
  std::printf(
      "| mesh | equations | largest front (given / reordered) | reference s | fast 1 thread s | fast %d "
      "threads s |"
      " reordered s | reused s: 1, %d threads | ref/fast-1 | ref/fast-%d | factorise/reuse: 1, %d threads | "
      "GFlop/s ref, 1, %d | peak MB: factorising, reusing "
      "|\n",
      cores, cores, cores, cores, cores);
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);

  const double kReferenceLimit = 3e10;
  double ref_rate = 0.0;  // operations per second of the reference, from the largest mesh measured
  for (const MeshSize& mesh : meshes) {
    // Small meshes: the fastest of three steps after the first, against the machine's other load.
    const int steps = mesh.equations() <= 40000 ? 4 : 2;
    const Result all = measure(mesh, kFastAll, cores, steps);
    if (!all.ok) {
      std::printf("| %s | %d | the run failed |\n", mesh.name().c_str(), mesh.equations());
      continue;
    }
    Result one, reused_one;
    if (mesh.equations() <= one_thread_limit) {
      one = measure(mesh, kFastOne, cores, steps);
      reused_one = measure(mesh, kReusedOne, cores, steps);
    }
    const Result ordered = measure(mesh, kFastOrdered, cores, steps);
    const Result reused = measure(mesh, kReused, cores, steps);
    Result ref;
    bool estimated = false;
    double ref_s = 0.0;
    if (full || all.operations <= kReferenceLimit) {
      ref = measure(mesh, kReference, cores);
      ref_s = ref.step2;
      if (ref.ok) ref_rate = all.operations / ref.step2;
    } else if (ref_rate > 0.0) {
      ref_s = all.operations / ref_rate;
      estimated = true;
    }
    auto secs = [](double s) { return s < 10 ? fmt("%.3f", s) : fmt("%.1f", s); };
    const std::string ref_text =
        ref_s > 0 ? (estimated ? "≈ " : "") + secs(ref_s) + (estimated ? " (est.)" : "") : "—";
    const std::string one_text = one.ok ? secs(one.step2) : "—";
    const std::string r1 = one.ok && ref_s > 0 ? fmt("%.1f", ref_s / one.step2) : "—";
    const std::string ra = ref_s > 0 ? fmt("%.1f", ref_s / all.step2) : "—";
    const std::string reuse_ratio =
        (one.ok && reused_one.ok && reused_one.reused ? fmt("%.0f", one.step2 / reused_one.step2) : "—") +
        ", " + (reused.ok && reused.reused ? fmt("%.0f", all.step2 / reused.step2) : "—");
    const std::string gf = (ref.ok ? fmt("%.2f", all.operations / ref.step2 * 1e-9) : std::string("—")) +
                           ", " +
                           (one.ok ? fmt("%.1f", all.operations / one.step2 * 1e-9) : std::string("—")) +
                           ", " + fmt("%.1f", all.operations / all.step2 * 1e-9);
    const std::string reused_text = (reused_one.ok ? secs(reused_one.step2) : std::string("—")) + ", " +
                                    (reused.ok ? secs(reused.step2) : std::string("—"));
    std::printf("| %s | %d | %d / %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %.0f, %.0f |\n",
                mesh.name().c_str(), mesh.equations(), all.largest, ordered.largest, ref_text.c_str(),
                one_text.c_str(), secs(all.step2).c_str(), ordered.ok ? secs(ordered.step2).c_str() : "—",
                reused_text.c_str(), r1.c_str(), ra.c_str(), reuse_ratio.c_str(), gf.c_str(),
                static_cast<double>(all.peak_kb) / 1024.0, static_cast<double>(reused.peak_kb) / 1024.0);
    std::fflush(stdout);
  }
  std::printf("\nload average at the end: %s\n", load_average().c_str());
  return 0;
}
