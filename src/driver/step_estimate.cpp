#include "driver/step_estimate.hpp"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "frontal/equation_buffer.hpp"
#include "model/capacities.hpp"

namespace uvwp::driver {

namespace {

// The rates of the factorisations, in operations per second on one thread,
// and how they grow with the threads (one thread's rate times
// threads^gain, threads counted up to kMostThreads): from the first steps of
// power-law ducts of 1e10 to 1e11 operations on 1 and 4 threads and the
// factorisations of 1e11 to 5e12 operations on 15 threads of the benchmarks
// (bench/README.md). Small fronts run slower, wide ones faster; the times
// measured against these are in doc/solvers.md.
constexpr double kFrontalRate = 40e9, kFrontalGain = 0.45;
constexpr double kSparseRate = 30e9, kSparseGain = 0.35;
constexpr int kMostThreads = 16;
// The element systems of a step, seconds per element on one thread (scheme
// 3, 8 points; the 27-node brick's 97 µs measured), and their threads' gain.
constexpr double kElementSeconds = 60e-6, kElementGain = 0.8;
constexpr double kTaylorHoodElementSeconds = 100e-6;

// A step worth a line: some seconds of factorisation, or a gigabyte.
constexpr double kWorthOperations = 1e10, kWorthBytes = 1e9;

// The frontal solver's panel of eliminations (its fast store's default) and
// the slots its store keeps beyond the widest front.
constexpr int kPanel = 32, kSpareSlots = 64;

double rate(double one_thread, double gain, int threads) {
  return one_thread * std::pow(static_cast<double>(std::clamp(threads, 1, kMostThreads)), gain);
}

// The elements' build: the 27-node brick's elements have 4 x 27 equations.
double element_seconds(const solver::ElementPattern& pattern, int threads) {
  const int elements = pattern.nel();
  const bool taylor_hood = elements > 0 && pattern.equations.size() == static_cast<std::size_t>(MXED27) *
                                                                           static_cast<std::size_t>(elements);
  return elements * (taylor_hood ? kTaylorHoodElementSeconds : kElementSeconds) /
         rate(1.0, kElementGain, threads);
}

FreeSpaceProbe& probe() {
  static FreeSpaceProbe p;
  return p;
}

std::string time_words(double seconds) {
  char s[40];
  if (seconds < 10.0)
    std::snprintf(s, sizeof s, "%.1f s", seconds);
  else if (seconds < 300.0)
    std::snprintf(s, sizeof s, "%.0f s", seconds);
  else if (seconds < 7200.0)
    std::snprintf(s, sizeof s, "%.0f min", seconds / 60.0);
  else
    std::snprintf(s, sizeof s, "%.1f h", seconds / 3600.0);
  return s;
}

// "in /scratch ($TMPDIR)", or "in /tmp" when TMPDIR does not name it.
std::string where_words(const std::string& directory) {
  const char* tmpdir = std::getenv("TMPDIR");
  const bool from_env = tmpdir != nullptr && directory == tmpdir;
  return "in " + directory + (from_env ? " ($TMPDIR)" : "");
}

std::string figures_words(const StepFigures& f, const StepLoad& load) {
  char ops[80];
  std::snprintf(ops, sizeof ops, "%.2E operations at %.0f GFlop/s", f.operations, f.rate / 1e9);
  return "about " + time_words(f.seconds) + " (" + ops + "), " + bytes_words(f.memory) + " of memory, " +
         bytes_words(f.scratch) + " of scratch files " + where_words(load.scratch);
}

const char* name(SolverChoice s) { return s == SolverChoice::Sparse ? "sparse" : "frontal"; }

// The entries of the element matrices and right-hand sides.
double element_entries(const solver::ElementPattern& pattern) {
  double entries = 0.0;
  for (int e = 1; e <= pattern.nel(); ++e) {
    const double k = static_cast<double>(pattern.of(e).size());
    entries += k * k + k;
  }
  return entries;
}

// The bytes of the step that either solver needs: the element systems the
// residual check keeps (solver/checked_solve.hpp), their matrices AA and AK
// kept for the next step's builds within an eighth of the memory available
// (schemes/kept_systems.hpp), and the shape-function cache, read into memory
// once written when it takes at most an eighth of it (element/shape_cache.hpp).
double step_bytes(const solver::ElementPattern& pattern, const StepLoad& load) {
  const double available = load.available.value_or(0.0);
  const double kept = std::min(16.0 * element_entries(pattern), available / 8.0);
  const double cache = load.cache_bytes <= available / 8.0 ? load.cache_bytes : 0.0;
  return 8.0 * element_entries(pattern) + kept + cache;
}

// The sparse solver's assembled matrix (its rows, columns and two sets of
// values), where each element entry goes, and its right-hand sides.
double assembled_bytes(const sparse::SparseEstimate& estimate, const solver::ElementPattern& pattern) {
  return 24.0 * estimate.nonzeros + 4.0 * element_entries(pattern) + 24.0 * pattern.neq;
}

// The advice of a run refused for its memory.
constexpr const char* kRefusal =
    ": the run is refused before step 1; take a coarser mesh, --solver=iterative, or more memory\n";

}  // namespace

std::string bytes_words(double bytes) {
  char s[40];
  if (bytes >= 1e9)
    std::snprintf(s, sizeof s, "%.1f GB", bytes / 1e9);
  else
    std::snprintf(s, sizeof s, "%.0f MB", std::max(1.0, std::round(bytes / 1e6)));
  return s;
}

StepFigures frontal_figures(const frontal::FrontProfile& profile, const solver::ElementPattern& pattern,
                            int nmax, const StepLoad& load) {
  StepFigures f;
  const double eliminations = pattern.neq, entries = profile.entries;
  // The equation records (n, w, p, the w coefficients and headers, w again,
  // padded to 8 bytes) and the multipliers kept after the first step (the
  // same without headers); each buffer keeps its first 64 MB in memory.
  const double records = 26.0 * eliminations + 12.0 * entries;
  const double multipliers = 24.0 * eliminations + 8.0 * entries;
  const auto in_memory = [](double bytes) {
    return std::min(bytes, static_cast<double>(frontal::EquationBuffer::kDefaultMemory));
  };
  const auto in_file = [&](double bytes) { return bytes - in_memory(bytes); };
  f.scratch = in_file(records) + in_file(multipliers) + load.cache_bytes;
  // The slot matrix and its panels; the records in memory; the block buffers
  // between the records and their files (three each with transfer threads);
  // each element's assembly places, hash and events.
  const int width = std::min(profile.largest, nmax);
  const double ld = std::ceil((width + kPanel + kSpareSlots) / 8.0) * 8.0;
  const double store = 8.0 * ld * ld + 8.0 * 5.0 * kPanel * ld;
  const double blocks = (load.threads > 1 ? frontal::EquationBuffer::kBlocks : 1) * 4.0 * (1 << 20);
  const double buffers = in_memory(records) + in_memory(multipliers) + (in_file(records) > 0 ? blocks : 0.0) +
                         (in_file(multipliers) > 0 ? blocks : 0.0);
  const double per_element = 4.0 * static_cast<double>(pattern.equations.size()) + 32.0 * pattern.nel();
  f.solver_memory = store + buffers + per_element + 8.0 * eliminations;
  f.memory = load.resident + f.solver_memory + step_bytes(pattern, load);
  f.operations = profile.operations;
  f.rate = rate(kFrontalRate, kFrontalGain, load.threads);
  f.seconds = f.operations / f.rate + element_seconds(pattern, load.threads);
  return f;
}

StepFigures sparse_figures(const sparse::SparseEstimate& estimate, const solver::ElementPattern& pattern,
                           bool made, const StepLoad& load, bool on_disk) {
  StepFigures f;
  f.scratch = load.cache_bytes + (on_disk ? 8.0 * estimate.entries : 0.0);
  // MUMPS's own estimate of its factorisation in memory (or with its factors
  // on disk); a solver not yet made also needs its assembled matrix.
  f.solver_memory = (on_disk ? estimate.ooc_memory_mb : estimate.memory_mb) * 1e6 +
                    (made ? 0.0 : assembled_bytes(estimate, pattern));
  f.memory = load.resident + f.solver_memory + step_bytes(pattern, load);
  f.operations = estimate.operations;
  f.rate = rate(kSparseRate, kSparseGain, load.threads);
  f.seconds = f.operations / f.rate + element_seconds(pattern, load.threads);
  return f;
}

double resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  double size = 0.0, resident = 0.0;
  if (!(statm >> size >> resident)) return 0.0;
  const long page = sysconf(_SC_PAGESIZE);
  return resident * static_cast<double>(page > 0 ? page : 4096);
}

void set_free_space_probe(FreeSpaceProbe p) { probe() = std::move(p); }

std::optional<double> free_space(const std::string& directory) {
  if (probe()) return probe()(directory);
  struct statvfs fs {};
  if (::statvfs(directory.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
}

// The step's own needs decide, not what the process holds already (which
// a sanitizer's shadow memory, say, makes far larger).
bool worth_saying(const StepFigures& f, const StepLoad& load) {
  return f.operations >= kWorthOperations || f.memory - load.resident >= kWorthBytes ||
         f.scratch >= kWorthBytes;
}

double memory_needed(const StepFigures& f, const StepLoad& load) { return f.memory - load.resident; }

MemoryDecision memory_decision(const CostAnalysis& costs, SolverChoice chosen,
                               const solver::ElementPattern& pattern, int nmax, const StepLoad& load) {
  MemoryDecision d;
  if (!load.available) return d;
  const double available = *load.available;
  if (chosen == SolverChoice::Frontal) {
    const StepFigures f = frontal_figures(costs.frontal_profile, pattern, nmax, load);
    if (memory_needed(f, load) <= available) return d;
    d.fit = MemoryFit::Refused;
    d.words = "  step 1 with the frontal solver needs about " + bytes_words(memory_needed(f, load)) +
              " of memory for its front, more than the " + bytes_words(available) + " available" + kRefusal;
    return d;
  }
  const StepFigures in_core = sparse_figures(costs.sparse_estimate, pattern, true, load);
  if (memory_needed(in_core, load) <= available) return d;
  const StepFigures ooc = sparse_figures(costs.sparse_estimate, pattern, true, load, true);
  const double files = ooc.scratch - load.cache_bytes;
  std::string words = "  step 1 with the sparse solver needs about " +
                      bytes_words(memory_needed(in_core, load)) + " of memory, more than the " +
                      bytes_words(available) + " available";
  const std::optional<double> room = free_space(load.scratch);
  if (load.processes > 1) {
    // Rank 0 knows its own memory only: ranks on other machines have theirs.
    d.words = words + " to rank 0; the estimate is the " + std::to_string(load.processes) +
              " processes' total, and processes on other machines have memory of their own: the run goes "
              "on\n";
  } else if (memory_needed(ooc, load) > available) {
    d.fit = MemoryFit::Refused;
    d.words =
        words + ", and " + bytes_words(memory_needed(ooc, load)) + " with its factors on disk" + kRefusal;
  } else if (room && ooc.scratch > *room) {
    d.fit = MemoryFit::Refused;
    d.words = words + "; its factors on disk would take " + bytes_words(files) + " of files " +
              where_words(load.scratch) + ", whose file system has " + bytes_words(*room) + " free" +
              kRefusal;
  } else {
    d.fit = MemoryFit::OnDisk;
    d.words = words + ": its factors are kept on disk, about " + bytes_words(files) + " of files " +
              where_words(load.scratch) + ", and it needs " + bytes_words(memory_needed(ooc, load)) +
              " of memory\n";
  }
  return d;
}

std::string estimate_words(const CostAnalysis& costs, SolverChoice chosen,
                           const solver::ElementPattern& pattern, int nmax, const StepLoad& load,
                           bool on_disk) {
  const StepFigures mine = chosen == SolverChoice::Sparse
                               ? sparse_figures(costs.sparse_estimate, pattern, true, load, on_disk)
                               : frontal_figures(costs.frontal_profile, pattern, nmax, load);
  std::string words;
  if (worth_saying(mine, load))
    words +=
        std::string("  step 1 with the ") + name(chosen) + " solver: " + figures_words(mine, load) + "\n";
  std::string other = advice(costs, chosen);
  if (!other.empty()) {
    const SolverChoice s = chosen == SolverChoice::Sparse ? SolverChoice::Frontal : SolverChoice::Sparse;
    // What the run holds now without the chosen sparse solver's matrix.
    StepLoad without = load;
    if (chosen == SolverChoice::Sparse)
      without.resident = std::max(0.0, load.resident - assembled_bytes(costs.sparse_estimate, pattern));
    const StepFigures theirs = s == SolverChoice::Sparse
                                   ? sparse_figures(costs.sparse_estimate, pattern, false, without)
                                   : frontal_figures(costs.frontal_profile, pattern, nmax, without);
    other.pop_back();
    other += "; it would take " + figures_words(theirs, load) + "\n";
    words += other;
  }
  const std::optional<double> room = free_space(load.scratch);
  if (room && mine.scratch > *room)
    words += "  warning: step 1 writes about " + bytes_words(mine.scratch) + " of scratch files " +
             where_words(load.scratch) + ", whose file system has " + bytes_words(*room) +
             " free: set TMPDIR to a directory with room\n";
  return words;
}

}  // namespace uvwp::driver
