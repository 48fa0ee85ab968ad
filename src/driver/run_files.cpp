#include "driver/run_files.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "driver/solver_advice.hpp"
#include "frontal/front.hpp"
#include "frontal/thread_pool.hpp"
#include "post/boundary_report.hpp"
#include "post/vtk.hpp"
#include "records/replaced_file.hpp"
#include "sparse/sparse_solver.hpp"

namespace uvwp::driver {

namespace {

std::string reason(int error) { return std::strerror(error != 0 ? error : EIO); }

}  // namespace

bool RunFiles::open(const std::string& data_name, int nmax, const Options& options) {
  namespace fs = std::filesystem;
  failure.clear();
  if (data_name.empty()) {
    failure = "no data file name was given";
    return false;
  }
  std::error_code ec;
  const auto status = fs::status(data_name, ec);
  if (!fs::exists(status) || fs::is_directory(status)) {
    failure = "cannot open the data file " + data_name + ": " + reason(fs::exists(status) ? EISDIR : ENOENT);
    return false;
  }
  errno = 0;
  data.open(data_name);
  if (!data) {
    failure = "cannot open the data file " + data_name + ": " + reason(errno);
    return false;
  }
  struct Output {
    records::OutputFile& stream;
    const char* name;
  };
  for (const Output& o :
       {Output{res, "res.txt"}, Output{stress, "stress.txt"}, Output{stiffmat, "stiffmat"}}) {
    errno = 0;
    o.stream.open(o.name);
    if (!o.stream) {
      failure = std::string("cannot open ") + o.name + ": " + reason(errno);
      return false;
    }
  }
  // A signal appends its interruption line to the listing.
  records::register_listing("res.txt");
  // Graphics files of an earlier run would look like results of this one
  // until the last step writes them again; a name that cannot take a file
  // would fail only after the last step.
  for (const char* graphics : kGraphicsFiles) {
    std::string why;
    if (records::cannot_replace(graphics, why)) {
      failure = std::string("cannot write ") + graphics + ": " + why;
      return false;
    }
    if (fs::is_regular_file(graphics, ec)) fs::remove(graphics, ec);
  }
  post::VtkSeries::remove_earlier();
  post::BoundaryReport::remove_earlier();
  nmax_ = nmax;
  options_ = options;
  try {
    // --solver=auto chooses once the mesh is known (choose_solver).
    if (options.solver != SolverChoice::Automatic) make_solver(options.solver);
    cache = std::make_unique<element::ShapeCache>();
  } catch (const records::FileError& e) {
    failure = e.what();
    return false;
  } catch (const std::bad_alloc&) {
    failure = "the memory for the frontal solver's tables cannot be allocated";
    return false;
  }
  return true;
}

void RunFiles::make_solver(SolverChoice choice) {
  sparse_ = nullptr;
  if (choice == SolverChoice::Sparse) {
    auto s = std::make_unique<sparse::SparseSolver>(res, "mumps.log", frontal::threads_for(options_.threads));
    sparse_ = s.get();
    solver = std::move(s);
  } else {
    frontal::FrontalSettings settings;
    settings.threads = frontal::threads_for(options_.threads);
    settings.reorder = options_.element_order == ElementOrder::Automatic;
    solver = std::make_unique<frontal::FrontalSolver>(nmax_, res, settings);
  }
}

void RunFiles::give_pattern(const solver::ElementPattern& pattern, std::ostream& console) {
  std::optional<SolverCosts> costs;
  if (!solver) {
    // --solver=auto: the cheaper of the two.
    costs = estimate_costs(pattern, nmax_, options_.element_order);
    const SolverChoice choice = cheaper(*costs);
    make_solver(choice);
    res << "  --solver=auto: the " << (choice == SolverChoice::Sparse ? "sparse" : "frontal")
        << " solver, whose factorisation needs fewer operations\n";
  }
  solver->set_pattern(pattern);
  // The sparse solver's own analysis gives its estimate.
  if (!costs)
    costs = sparse_ ? estimate_costs(pattern, nmax_, options_.element_order,
                                     sparse_->statistics().estimated_flops)
                    : estimate_costs(pattern, nmax_, options_.element_order);
  const std::string words = advice(*costs, sparse_ ? SolverChoice::Sparse : SolverChoice::Frontal);
  if (!words.empty()) {
    res << words;
    console << words;
  }
}

}  // namespace uvwp::driver
