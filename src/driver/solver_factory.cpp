/*
 * Makes the linear solver of a run and readies it before the first step. RunSolver owns the solver
 * through one base pointer and keeps beside it the solver's kind, a typed pointer for the sparse
 * case and a callback that prices the factorisation; the take functions set these together. When
 * the choice is known the constructor builds the solver, otherwise give_pattern estimates both
 * factorisations and builds one. After that give_pattern hands over the pattern, weighs the
 * memory, and may stop the run or move the factors to disk.
 */
#include "driver/solver_factory.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>

#include "driver/step_estimate.hpp"
#include "frontal/front.hpp"
#include "iterative/entry.hpp"
#include "model/stop.hpp"
#include "platform/available_cpus.hpp"
#include "platform/available_memory.hpp"
#include "records/replaced_file.hpp"
#include "records/scratch_file.hpp"
#include "sparse/sparse_solver.hpp"

namespace uvwp::driver {

SolverSettings solver_settings(const Options& options, int nmax) {
  SolverSettings s;
  s.choice = options.solver;
  s.threads = options.threads;
  s.element_order = options.element_order;
  s.keep_factors = options.reuse == Reuse::Lagged;
  s.nmax = nmax;
  s.petsc = options.petsc;
  return s;
}

std::string solver_tables(const SolverSettings& settings) {
  if (settings.choice == SolverChoice::Sparse) return "the sparse solver's tables";
  if (settings.choice == SolverChoice::Iterative) return "the iterative solver's tables";
  return "the frontal solver's tables (a front of up to " + std::to_string(settings.nmax) + " equations)";
}

namespace {

std::unique_ptr<sparse::SparseSolver> make_sparse(const SolverSettings& settings, std::ostream& res) {
  // Without --threads, an OPENBLAS_NUM_THREADS of the environment (or the
  // one set under a memory limit, see main) is left to rule the BLAS.
  const int threads = settings.threads > 0 || std::getenv("OPENBLAS_NUM_THREADS") == nullptr
                          ? platform::threads_for(settings.threads)
                          : 0;
  return std::make_unique<sparse::SparseSolver>(res, "mumps.log", threads);
}

std::unique_ptr<frontal::FrontalSolver> make_frontal(const SolverSettings& settings, std::ostream& res) {
  frontal::FrontalSettings frontal;
  frontal.threads = platform::threads_for(settings.threads);
  frontal.reorder = settings.element_order == ElementOrder::Automatic;
  frontal.keep_factors = settings.keep_factors;
  return std::make_unique<frontal::FrontalSolver>(settings.nmax, res, frontal);
}

// The iterative solver's library, loaded once, from the program's own
// directory or else where the loader looks; a library that cannot be loaded
// (not built, or no address space for PETSc) is said in words.
iterative::MakeSolver iterative_entry() {
  // Set only once the lookup succeeds, so a call after a failed load tries again. The library is
  // not closed here, which keeps the stored pointer valid for later calls.
  static iterative::MakeSolver entry = nullptr;
  if (entry != nullptr) return entry;
  std::string here(4096, '\0');
  // readlink adds no terminating zero and returns the length, or -1 on failure, hence the resize.
  // Of "/opt/run/prog" the last slash is at index 8, so the first 9 characters, "/opt/run/", are
  // kept. With an empty path rfind gives npos, npos + 1 wraps to 0 and the prefix is empty.
  const ssize_t n = ::readlink("/proc/self/exe", here.data(), here.size());
  here.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  here = here.substr(0, here.rfind('/') + 1);
  // RTLD_GLOBAL: OpenMPI's own plug-ins, which PETSc's MPI loads, find MPI there.
  const std::string beside = here + iterative::kLibraryName;
  // The file is tested first so that a library which is there but cannot be loaded reports its own
  // error instead of falling back to the loader's search. RTLD_NOW resolves the functions at once,
  // so a missing one also shows up here and not in the middle of a step.
  void* library = ::access(beside.c_str(), F_OK) == 0
                      ? ::dlopen(beside.c_str(), RTLD_NOW | RTLD_GLOBAL)
                      : ::dlopen(iterative::kLibraryName, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr)
    throw records::FileError(std::string("the iterative solver's library ") + iterative::kLibraryName +
                             " cannot be loaded: " + ::dlerror());
  entry = reinterpret_cast<iterative::MakeSolver>(::dlsym(library, iterative::kEntryName));
  if (entry == nullptr)
    throw records::FileError(std::string("the iterative solver's library ") + iterative::kLibraryName +
                             " has no entry point " + iterative::kEntryName);
  return entry;
}

std::unique_ptr<solver::LinearSystem> make_iterative(const SolverSettings& settings, std::ostream& res) {
  return std::unique_ptr<solver::LinearSystem>(iterative_entry()(res, settings.petsc));
}

}  // namespace

// An automatic choice matches no branch: system_ stays empty until give_pattern fills it. The
// stream is kept as a pointer, so `res` must outlive this object.
RunSolver::RunSolver(const SolverSettings& settings, std::ostream& res) : settings_(settings), res_(&res) {
  if (settings.choice == SolverChoice::Sparse)
    take(make_sparse(settings, res));
  else if (settings.choice == SolverChoice::Iterative)
    take_iterative(make_iterative(settings, res));
  else if (settings.choice == SolverChoice::Frontal)
    take(make_frontal(settings, res));
}

// The kind comes from the type of the solver passed in, not from settings.choice. The settings
// still count, since give_pattern takes nmax and the thread count from them for its estimates.
RunSolver::RunSolver(std::unique_ptr<frontal::FrontalSolver> solver, const SolverSettings& settings,
                     std::ostream& res)
    : settings_(settings), res_(&res) {
  take(std::move(solver));
}

RunSolver::RunSolver(std::unique_ptr<sparse::SparseSolver> solver, const SolverSettings& settings,
                     std::ostream& res)
    : settings_(settings), res_(&res) {
  take(std::move(solver));
}

RunSolver::RunSolver(std::unique_ptr<solver::LinearSystem> iterative, const SolverSettings& settings,
                     std::ostream& res)
    : settings_(settings), res_(&res) {
  take_iterative(std::move(iterative));
}

// The raw pointers in sparse_ and own_costs_ stay right after a move, because the solver itself
// stays at its place on the heap and only its ownership passes on.
RunSolver::RunSolver(RunSolver&&) noexcept = default;
RunSolver& RunSolver::operator=(RunSolver&&) noexcept = default;
RunSolver::~RunSolver() = default;

// Each solver's own analysis gives its cost: the frontal solver's front
// profile, the sparse solver's estimate.
void RunSolver::take(std::unique_ptr<frontal::FrontalSolver> solver) {
  // Taken before the move below, which leaves `solver` null. The profile is read when the callback
  // runs, not here, because the solver has no pattern yet.
  const frontal::FrontalSolver* frontal = solver.get();
  own_costs_ = [frontal](const solver::ElementPattern& pattern) {
    return frontal_run_costs(frontal->profile(), pattern);
  };
  sparse_ = nullptr;
  kind_ = SolverChoice::Frontal;
  system_ = std::move(solver);
}

void RunSolver::take(std::unique_ptr<sparse::SparseSolver> solver) {
  const sparse::SparseSolver* sparse = solver.get();
  // Copied into the callback: a captured `this` would dangle once the RunSolver is moved.
  const SolverSettings settings = settings_;
  own_costs_ = [sparse, settings](const solver::ElementPattern& pattern) {
    const sparse::FactorStatistics& s = sparse->statistics();
    // The values go by position, so they must keep the order of SparseEstimate's fields; the
    // leading `true` marks the estimate as known. Passing it to estimate_costs spares a second
    // MUMPS analysis, while the front profiles are still computed there.
    sparse::SparseEstimate analysis{true,
                                    s.estimated_flops,
                                    s.estimated_entries,
                                    s.ordering,
                                    s.estimated_mb,
                                    static_cast<double>(s.nonzeros),
                                    s.estimated_ooc_mb};
    return estimate_costs(pattern, settings.nmax, settings.element_order, analysis);
  };
  kind_ = SolverChoice::Sparse;
  sparse_ = solver.get();
  system_ = std::move(solver);
}

// The iterative solver factorises nothing: no advice on the factorisations'
// costs is given for it.
void RunSolver::take_iterative(std::unique_ptr<solver::LinearSystem> solver) {
  // An empty callback must not be called; give_pattern returns for this kind before it would be.
  own_costs_ = nullptr;
  sparse_ = nullptr;
  kind_ = SolverChoice::Iterative;
  system_ = std::move(solver);
}

solver::LinearSystem& RunSolver::system() const {
  if (!system_) throw std::logic_error("the run's solver is made once it has its pattern");
  return *system_;
}

void RunSolver::give_pattern(const solver::ElementPattern& pattern, std::ostream& console,
                             double cache_bytes) {
  const auto say = [&](const std::string& words) {
    *res_ << words;
    console << words;
  };
  StepLoad load{platform::threads_for(settings_.threads), cache_bytes, resident_bytes(),
                records::scratch_directory(), platform::available_memory()};
  // Filled at once when the solver is still to be chosen, and then reused below. Otherwise it
  // stays empty until the solver has its pattern and own_costs_ can read the solver's analysis.
  std::optional<CostAnalysis> costs;
  if (!system_) {
    costs = estimate_costs(pattern, settings_.nmax, settings_.element_order);
    const SolverChoice chosen = cheaper(*costs);
    // The iterative solver only where the cheaper factorisation cannot be
    // held in memory: it was measured slower wherever one can.
    const StepFigures direct = chosen == SolverChoice::Sparse
                                   ? sparse_figures(costs->sparse_estimate, pattern, false, load)
                                   : frontal_figures(costs->frontal_profile, pattern, settings_.nmax, load);
    // When the available memory is unknown the cheaper factorisation is taken without this test.
    // The sparse figures here assume factors in memory, so a factorisation that would fit only
    // with its factors on disk also gives way to the iterative solver: 20 GB needed against 16 GB
    // available is enough.
    if (load.available && memory_needed(direct, load) > *load.available) {
      take_iterative(make_iterative(settings_, *res_));
      say(std::string("  --solver=auto: the iterative solver, since the ") +
          (chosen == SolverChoice::Sparse ? "sparse" : "frontal") + " solver's factorisation needs about " +
          bytes_words(memory_needed(direct, load)) + " of memory, more than the " +
          bytes_words(*load.available) + " available (where it fits, a factorisation is faster)\n");
    } else if (chosen == SolverChoice::Sparse) {
      take(make_sparse(settings_, *res_));
    } else {
      take(make_frontal(settings_, *res_));
    }
    // The iterative choice has already given its reason above; this note goes to the listing only.
    if (kind_ != SolverChoice::Iterative)
      *res_ << "  --solver=auto: the " << (chosen == SolverChoice::Sparse ? "sparse" : "frontal")
            << " solver, whose factorisation needs fewer operations\n";
  }
  // Has to come before own_costs_, which reads the analysis of this pattern, and before the second
  // reading of the resident memory.
  system_->set_pattern(pattern);
  if (kind_ == SolverChoice::Iterative) return;
  if (!costs) costs = own_costs_(pattern);
  // What the run holds now, the sparse solver's assembled matrix among it.
  load.resident = resident_bytes();
  // With more than one process memory_decision lets the run go on instead of refusing it, as its
  // estimate is the total of them all.
  if (sparse_) load.processes = sparse_->processes();
  const MemoryDecision fit = memory_decision(*costs, kind_, pattern, settings_.nmax, load);
  if (!fit.words.empty()) say(fit.words);
  // The words have already gone to both streams through `say`; the exception carries them along
  // with the note that the console has them.
  if (fit.fit == MemoryFit::Refused) throw RunStop(RunStop::Reported::Console, fit.words);
  // memory_decision sets OnDisk only on its sparse path, so sparse_ is not null here.
  if (fit.fit == MemoryFit::OnDisk) sparse_->keep_factors_on_disk();
  const std::string words =
      estimate_words(*costs, kind_, pattern, settings_.nmax, load, fit.fit == MemoryFit::OnDisk);
  if (!words.empty()) say(words);
}

// The iterative solver has no factors to reuse, so `lagged` is ignored for it.
std::string solver_in_use(const RunSolver& solver, bool lagged) {
  if (solver.kind() == SolverChoice::Iterative) return "iterative";
  return std::string(solver.kind() == SolverChoice::Sparse ? "sparse" : "frontal") +
         (lagged ? " lagged" : " exact");
}

}  // namespace uvwp::driver
