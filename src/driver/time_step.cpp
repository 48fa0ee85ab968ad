#include "driver/time_step.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "driver/setup.hpp"
#include "model/stop.hpp"
#include "post/listing.hpp"
#include "post/recovery.hpp"
#include "records/fields.hpp"
#include "schemes/flow.hpp"

namespace uvwp::driver {

using records::Layout;
using records::put;
using records::say;

namespace {

const Layout step_header("///'     iteration no.', I5//");
const Layout change_record(
    "5X, 'relative change: unknowns', E13.4, '  velocity', E13.4, '  pressure', E13.4");

// A step that runs longer than two seconds shows, on a terminal's standard
// error, the share of its elements eliminated and the time left, on one line
// rewritten in place; the line is cleared when the step ends.
class StepProgress {
 public:
  StepProgress(int step, int nel)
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
    std::fprintf(stderr, "\r  step %d: %3d %% of the elements eliminated, about %.0f s left   ", step_,
                 static_cast<int>(100.0 * done / nel_), left);
    std::fflush(stderr);
    written_ = true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  int step_, nel_;
  bool shown_;
  bool written_ = false;
  Clock::time_point begin_, last_;
};

}  // namespace

void TimeStepper::prepare() {
  set_up_equations();
  const std::string line = files_.solver->description();
  if (!line.empty()) files_.res << line << '\n';
}

void TimeStepper::step() {
  say(console_, "iter=", m_.istep);
  put(files_.res, step_header, m_.istep);

  set_up_equations();
  assemble_and_solve();
  check_finite();
  recover();
  report();
}

// The equation numbering, the element equation lists and the prescribed
// values; the solver takes the pattern once, before the first solve.
void TimeStepper::set_up_equations() {
  m_.ndf = 4;
  m_.neq = 4 * m_.nnp;
  CLEAN(m_);
  SETPRM(m_);
  PUTBCV(m_);
  if (!pattern_given_) {
    files_.solver->set_pattern(element_pattern(m_));
    pattern_given_ = true;
  }
}

// Each element's system, built by the selected scheme, goes to the solver in
// the order the solver asks for; finishing the solve gives the unknowns.
void TimeStepper::assemble_and_solve() {
  solver::LinearSystem& system = *files_.solver;
  files_.cache->rewind();
  system.start(m_.NCOD, m_.BC);
  if (m_.nel >= 1) {
    const auto scheme = schemes::scheme_from_answer(m_.scheme);
    if (!scheme) {
      say(console_, "Invalid scheme selected, the program is aborted");
      throw RunStop(RunStop::Reported::Console, "invalid scheme");
    }
    const schemes::SchemeConstants& constants = schemes::constants_of(*scheme);
    const int points = m_.ngaus * m_.ngaus * m_.ngaus;
    StepProgress progress(m_.istep, m_.nel);
    int done = 0;
    for (const int e : system.element_order()) {
      m_.iel = e;
      // The cache holds each element's records at their own place, whatever the order.
      files_.cache->seek_element(e, points);
      schemes::element_system(m_, *files_.cache, constants, schemes::SchemeOutputs{files_.stiffmat, files_.res});
      system.add_element(e, m_.AA, m_.RR);
      progress.update(++done);
    }
  }
  system.finish(m_.VEL);
  // The pressure block of the unknowns.
  if (m_.nel >= 1)
    for (int n = 1; n <= m_.nnp; ++n) m_.PRESS(n) = m_.VEL(3 * m_.nnp + n);
}

// A diverged step is not a result: stop before any listing or graphics file.
void TimeStepper::check_finite() {
  bool finite = true;
  for (int i = 1; i <= m_.neq && finite; ++i) finite = std::isfinite(m_.VEL(i));
  for (int i = 1; i <= m_.nnp && finite; ++i) finite = std::isfinite(m_.PRESS(i));
  if (finite) return;
  files_.res << "  the solution is not finite after this step: the run has diverged\n";
  files_.res.flush();
  throw RunStop(RunStop::Reported::Listing, "diverged");
}

// New shear rates, lumped weights and nodal stresses.
void TimeStepper::recover() {
  post::SECINV(m_, *files_.cache);
  post::LUMPM(m_, *files_.cache);
  post::STRESS(m_, *files_.cache);
}

// The change since the previous step; the listing on the first and every
// nprint-th step; the graphics files after the last.
void TimeStepper::report() {
  change_ = monitor_.update(m_);
  say(console_, " dv=", change_.dv, " du=", change_.du, " dp=", change_.dp);
  put(files_.res, change_record, change_.dv, change_.du, change_.dp);

  if (m_.istep == 1 || m_.istep % m_.nprint == 0) post::OUTPUT(m_, files_.res);
  if (m_.istep == m_.nsteps) {
    post::COSMOS(m_, console_);
    post::TECPLOT(m_, console_);
  }
}

}  // namespace uvwp::driver
