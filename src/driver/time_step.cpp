#include "driver/time_step.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "driver/restart.hpp"
#include "driver/setup.hpp"
#include "driver/solver_factory.hpp"
#include "driver/solver_failure.hpp"
#include "model/element_kind.hpp"
#include "model/stop.hpp"
#include "platform/available_cpus.hpp"
#include "platform/parallel_ranges.hpp"
#include "post/listing.hpp"
#include "post/nodal_fields.hpp"
#include "post/pressure.hpp"
#include "post/pressure_check.hpp"
#include "post/recovery.hpp"
#include "post/report_summary.hpp"
#include "post/steady_residual.hpp"
#include "records/fields.hpp"
#include "schemes/flow.hpp"
#include "schemes/shear_rates.hpp"
#include "schemes/taylor_hood_fields.hpp"
#include "solver/checked_solve.hpp"
#include "solver/lagged_solve.hpp"

namespace uvwp::driver {

using records::Layout;
using records::put;
using records::say;

namespace {

const Layout step_header("///'     iteration no.', I5//");
const Layout change_record(
    "5X, 'relative change: unknowns', E13.4, '  velocity', E13.4, '  pressure', E13.4");
const Layout steady_record(
    "/5X, 'steady after step', I6, ': the velocity change du =', E13.4, ' is below the tolerance',"
    " E13.4/");

// A step that runs longer than two seconds shows, on a terminal's standard
// error, the share of its elements eliminated and the time left, on one line
// rewritten in place; the line is cleared when the step ends.
class StepProgress {
 public:
  StepProgress(std::int64_t step, int nel)
      : step_(step), nel_(nel), shown_(isatty(STDERR_FILENO) == 1), begin_(Clock::now()), last_(begin_) {}
  ~StepProgress() {
    if (written_) std::fprintf(stderr, "\r%*s\r", 72, "");
  }
  void update(int done) {
    if (!shown_ || (done & 15) != 0) return;
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - begin_).count();
    if (elapsed < 2.0 || now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double left = elapsed * (nel_ - done) / done;
    std::fprintf(stderr, "\r  step %lld: %3d %% of the elements eliminated, about %.0f s left   ",
                 static_cast<long long>(step_), static_cast<int>(100.0 * done / nel_), left);
    std::fflush(stderr);
    written_ = true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::int64_t step_;
  int nel_;
  bool shown_;
  bool written_ = false;
  Clock::time_point begin_, last_;
};

}  // namespace

void TimeStepper::prepare() {
  try {
    set_up_equations();
  } catch (const solver::SolveFailed& failed) {
    stop_on_failure(files_.res, failed.failure());
  }
  const std::string line = solver_.system().description();
  if (!line.empty()) files_.res << line << '\n';
  // The threads of the solver (and its BLAS) and of the element systems' build.
  files_.res << "threads: " << threads_
             << " (processors available to this run: " << platform::available_cpus() << ")\n";
  if (taylor_hood(m_)) {
    files_.res
        << "  27-node Taylor-Hood bricks: each step is the element's own backward-Euler step; alpha and "
           "the scheme are not used\n";
    if (tractions_->faces() > 0 || tractions_->prescribed() > 0)
      files_.res << "  prescribed pressures: " << tractions_->faces()
                 << " boundary faces take the traction of their pressure, " << tractions_->prescribed()
                 << " pressure values stay prescribed\n";
  }
  check_written();
}

void TimeStepper::step() {
  say(console_, "iter=", m_.istep);
  put(files_.res, step_header, m_.istep);

  platform::set_pass_threads(threads_);  // of the residual check and the passes over the elements
  continue_index();
  try {
    set_up_equations();
    assemble_and_solve();
  } catch (solver::SolveFailed& failed) {
    failed.failure().step = m_.istep;
    stop_on_failure(files_.res, failed.failure());
  }
  check_finite();
  recover();
  check_finite();
  report();
  check_written();
}

// The equation numbering, the element equation lists and the prescribed
// values; the solver takes the pattern once, before the first solve.
void TimeStepper::set_up_equations() {
  m_.ndf = 4;
  m_.neq = 4 * m_.nnp;
  clear_prescribed_values(m_);
  build_equation_lists(m_, m_);
  prescribe_values(m_, m_, m_);
  if (taylor_hood(m_) && !tractions_) tractions_.emplace(m_, m_, m_);
  if (!pattern_given_) {
    const solver::ElementPattern pattern = element_pattern(m_, m_);
    // The 27-node brick keeps no geometry in the cache.
    solver_.give_pattern(
        pattern, console_,
        taylor_hood(m_) ? 0.0 : element::ShapeCache::file_bytes(m_.nel, m_.ngaus * m_.ngaus * m_.ngaus));
    if (lag_) {
      lagged_.emplace(solver_.system(), files_.res);
      lagged_->adopt_pattern(pattern);
      system_.emplace(*lagged_, lagged_->systems());
    } else {
      system_.emplace(solver_.system());
    }
    system_->adopt_pattern(pattern);
    pattern_given_ = true;
  }
}

// Each element's system, built by the selected scheme (after the first step
// on the threads asked for), goes to the solver in the order the solver asks
// for; finishing the solve gives the unknowns.
void TimeStepper::assemble_and_solve() {
  solver::LinearSystem& system = *system_;
  cache_.rewind();
  system.start(m_.NCOD, m_.BC);
  if (m_.nel >= 1) {
    const auto scheme = schemes::scheme_from_answer(m_.scheme);
    if (!scheme) {
      say(console_, "Invalid scheme selected, the program is aborted");
      throw RunStop(RunStop::Reported::Console, "invalid scheme");
    }
    constants_ = &schemes::constants_of(*scheme);
    if (!builders_) builders_.emplace(*constants_, threads_);
    StepProgress progress(m_.istep, m_.nel);
    int done = 0;
    bool dumped = false;  // element 14's matrix is in "stiffmat" once a step, however often taken
    builders_->build(schemes::FlowInputs{m_, m_, m_}, system.element_order(), cache_,
                     schemes::SchemeOutputs{files_.res},
                     [&](int e, const Table2<double>& AA, const Table1<double>& RR) {
                       if (e == kStiffmatElement && !dumped) {
                         stiffmat_.write(files_.stiffmat, m_.istep, AA, m_.ndf * m_.ncn);
                         dumped = true;
                       }
                       const Table1<double>* rhs = &RR;
                       if (tractions_ && tractions_->acts_on(e)) {
                         loaded_rhs_ = RR;
                         tractions_->add_to(e, loaded_rhs_);
                         rhs = &loaded_rhs_;
                       }
                       if (!(builders_->unchanged(e) ? system.add_unchanged_element(e, AA, *rhs)
                                                     : system.add_element(e, AA, *rhs))) {
                         done = 0;  // the solver needs every element again, from the first
                         return false;
                       }
                       progress.update(++done);
                       return true;
                     });
  }
  system.finish(m_.VEL);
  // The pressure block of the unknowns (of a 27-node model with the
  // element's pressure at the nodes that are no corner).
  if (m_.nel >= 1 && taylor_hood(m_))
    schemes::interpolate_mid_node_pressures(m_, m_);
  else if (m_.nel >= 1)
    for (int n = 1; n <= m_.nnp; ++n) m_.PRESS(n) = m_.VEL(3 * m_.nnp + n);
}

// A diverged step is not a result: stop before any listing or graphics file.
// Checked after the solve and again after the stress recovery, over every
// value that the listing or the graphics files show: the velocities, the
// pressures, the first stress, the speed and the pressure times density.
void TimeStepper::check_finite() {
  const int nnp = m_.nnp;
  const char* field = nullptr;
  int node = 0;
  for (int i = 1; i <= nnp && field == nullptr; ++i) {
    const double u = m_.VEL(i), v = m_.VEL(nnp + i), w = m_.VEL(2 * nnp + i);
    node = i;
    if (!std::isfinite(u))
      field = "u";
    else if (!std::isfinite(v))
      field = "v";
    else if (!std::isfinite(w))
      field = "w";
    else if (!std::isfinite(m_.VEL(3 * nnp + i)) || !std::isfinite(m_.PRESS(i)))
      field = "p";
    else if (!std::isfinite(m_.PPHYS(i)))
      field = "the physical pressure";
    else if (!std::isfinite(std::sqrt(u * u + v * v + w * w)))
      field = "the speed";
    else if (!std::isfinite(m_.ACTPRESS(i)))
      field = "the pressure times the density";
    else if (!std::isfinite(m_.STRES(i, 1)))
      field = "the first stress";
  }
  if (field == nullptr) return;
  files_.res << "  the solution is not finite after this step: the run has diverged\n";
  files_.res << "  the first value that is not finite: " << field << " at node " << node << '\n';
  files_.res.flush();
  throw RunStop(RunStop::Reported::Listing, "diverged");
}

// The physical pressure and the shear rates of the new velocities, which the
// next step's viscosity takes; then the lumped weights, the nodal stresses and
// the pressure times density of the result files.
void TimeStepper::recover() {
  if (constants_ != nullptr) post::recover_physical_pressure(m_, m_, m_, m_, cache_, *constants_, files_.res);
  schemes::update_shear_rates(m_, m_, m_, cache_);
  post::recover_stresses(m_, m_, m_, cache_);
  post::form_pressure_times_density(m_, m_);
}

// The change since the previous step; the listing on the first and every
// nprint-th step, and on a step found steady, which is the last; the graphics
// files after the last; the results of the nodal fields and the state to go
// on from on the listing's steps and the last.
void TimeStepper::report() {
  measure_change();
  const bool listed = listed_step();
  const bool last = last_step();
  if (listed) post::write_listing(m_, m_, m_, files_.res);
  if (last) write_graphics_files();
  if (listed || last) {
    write_field_results(last);
    write_restart(m_, solver_in_use(solver_, lag_));
  }
}

// The relative change on the console and in res.txt; with --steady, the
// first step whose du is below the tolerance is found steady, and said so.
void TimeStepper::measure_change() {
  change_ = monitor_.update(m_);
  say(console_, " dv=", change_.dv, " du=", change_.du, " dp=", change_.dp);
  put(files_.res, change_record, change_.dv, change_.du, change_.dp);
  steady_ = tolerance_ && change_.du < *tolerance_;
  if (steady_) {
    say(console_, " steady after step ", m_.istep);
    put(files_.res, steady_record, m_.istep, change_.du, *tolerance_);
  }
}

bool TimeStepper::last_step() const { return m_.istep == m_.first_step + m_.nsteps - 1 || steady_; }

bool TimeStepper::listed_step() const {
  return m_.istep == m_.first_step || m_.istep % m_.nprint == 0 || steady_;
}

void TimeStepper::write_graphics_files() {
  post::write_cosmos_file(m_, m_, console_);
  post::write_tecplot_file(m_, m_, console_);
}

// The boundary report and the VTK results of the nodal fields; after the last
// step also the pressure's balance and the report's summary on the console.
void TimeStepper::write_field_results(bool last) {
  const post::NodalFields fields = post::recover_nodal_fields(m_, m_, m_, cache_);
  if (boundary_) {
    // The report's forces and fluxes are the steady equations' residual, of
    // the scheme this step took.
    const post::SteadyResidual residual = constants_ != nullptr
                                              ? post::steady_residual(m_, m_, m_, m_, cache_, *constants_)
                                              : post::SteadyResidual{};
    boundary_->write(m_, fields, residual, files_.res, console_);
  }
  vtk_.write(m_, m_, m_, fields, console_);
  if (last) warn_of_pressure(fields);
  if (last && boundary_)
    for (const std::string& line : post::report_summary(m_.istep, boundary_->last_rows()))
      say(console_, line);
}

void TimeStepper::set_continuation(int steps) {
  continuation_ = steps;
  material_n_.clear();
  for (int e = 1; e <= m_.nel; ++e) material_n_.push_back(m_.MATERIAL(e).n);
}

// Continuation in the power-law index: step k of the first N gives element e
// n = 1 + (n_e - 1)·(k - 1)/N, with n_e the index of its own material, so the
// first step is Newtonian and every element has its own index from step N + 1.
void TimeStepper::continue_index() {
  if (continuation_ <= 0 || m_.istep > continuation_ + 1) return;
  const auto newtonian = [](double n) { return n == 1.0; };
  if (std::all_of(material_n_.begin(), material_n_.end(), newtonian)) return;
  const auto index_of = [&](double own) {
    return m_.istep > continuation_ ? own
                                    : 1.0 + (own - 1.0) * static_cast<double>(m_.istep - 1) / continuation_;
  };
  for (int e = 1; e <= m_.nel; ++e) m_.MATERIAL(e).n = index_of(material_n_[static_cast<std::size_t>(e - 1)]);
  if (m_.istep > continuation_) return;
  const bool one_index =
      std::adjacent_find(material_n_.begin(), material_n_.end(), std::not_equal_to<>()) == material_n_.end();
  if (one_index)
    files_.res << "  continuation: the power-law index of this step is " << index_of(material_n_.front())
               << '\n';
  else
    files_.res << "  continuation: each element's power-law index of this step is 1 + "
               << static_cast<double>(m_.istep - 1) / continuation_ << " (n - 1), n that of its material\n";
}

// After the last step: a warning on the console and in res.txt when the
// pressure does not balance the flow.
void TimeStepper::warn_of_pressure(const post::NodalFields& fields) {
  const std::string warning =
      post::pressure_warning(m_, post::check_pressure(m_, fields, post::boundary_faces(m_)));
  if (warning.empty()) return;
  say(console_, warning);
  files_.res << "\n  " << warning << "\n";
}

// A result file that has stopped taking what the step writes is not a
// listing of the run: stop at once, naming the file and the reason.
void TimeStepper::check_written() {
  for (records::OutputFile* file : {&files_.res, &files_.stiffmat}) {
    file->flush();
    if (file->good() && file->error() == 0) continue;
    const std::string name = file == &files_.res ? "res.txt" : "stiffmat";
    const std::string message =
        "cannot write " + name + ": " + std::strerror(file->error() != 0 ? file->error() : EIO);
    say(console_, message);
    say(console_, "the program is aborted");
    throw RunStop(RunStop::Reported::Console, message);
  }
}

}  // namespace uvwp::driver
