#include "driver/time_step.hpp"

#include <cmath>

#include "driver/setup.hpp"
#include "model/stop.hpp"
#include "post/listing.hpp"
#include "post/recovery.hpp"
#include "post/shear_rate.hpp"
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
const Layout steady_record(
    "/5X, 'steady after step', I6, ': the velocity change du =', E13.4, ' is below the tolerance',"
    " E13.4/");

// The element routine of the selected scheme, or none for an unknown scheme.
using SchemeRoutine = void (*)(Model&, frontal::FrontalSolver&, schemes::ShapeCache&,
                               schemes::SchemeOutputs);
SchemeRoutine scheme_routine(double scheme) {
  if (scheme == 1.0) return schemes::FLOWSTOKES;
  if (scheme == 2.0) return schemes::FLOWSTOKES2;
  if (scheme == 3.0) return schemes::FLOWSTOKES3;
  return nullptr;
}

// The graphics files' pressure·ρ (ρ of element 1, as in the Tecplot file),
// which the last step's graphics set, for the results of earlier steps.
void set_pressure_times_density(Model& m) {
  for (int i = 1; i <= m.nnp; ++i) m.ACTPRESS(i) = m.PRESS(i) * m.PMAT(1, 8);
}

}  // namespace

void TimeStepper::step() {
  // 1. Step header.
  say(console_, "iter=", m_.istep);
  put(files_.res, step_header, m_.istep);

  // 2. Scratch files back to their start.
  m_.ifirst = 1;
  files_.front->rewind();
  files_.cache->rewind();

  // 3.-4. The equation system: numbering, variable lists, prescribed values.
  m_.ndf = 4;
  m_.neq = 4 * m_.nnp;
  const int nvel = 4 * m_.ncn;
  CLEAN(m_);
  SETPRM(m_, nvel);
  PUTBCV(m_);

  // 5. Assembly and solve.
  assemble_and_solve();
  check_finite();

  // 6. New shear rates, lumped weights and nodal stresses.
  post::SECINV(m_, *files_.cache);
  post::LUMPM(m_, *files_.cache);
  post::STRESS(m_, *files_.cache);

  // Convergence report: the change since the previous step.
  change_ = monitor_.update(m_);
  say(console_, " dv=", change_.dv, " du=", change_.du, " dp=", change_.dp);
  put(files_.res, change_record, change_.dv, change_.du, change_.dp);

  // With --steady, the first step whose du is below the tolerance is the last.
  steady_ = tolerance_ && change_.du < *tolerance_;
  if (steady_) {
    say(console_, " steady after step ", m_.istep);
    put(files_.res, steady_record, m_.istep, change_.du, *tolerance_);
  }
  const bool last = m_.istep == m_.nsteps || steady_;

  // 7. Listing on the first and every nprint-th step; 8. graphics at the end.
  if (m_.istep == 1 || m_.istep % m_.nprint == 0) post::OUTPUT(m_, files_.res);
  if (last) {
    post::COSMOS(m_, console_);
    post::TECPLOT(m_, console_);
  }
  // VTK results on the listing's steps and the last.
  if (m_.istep == 1 || m_.istep % m_.nprint == 0 || last) {
    if (!last) set_pressure_times_density(m_);
    vtk_.write(m_, post::nodal_shear_rate(m_, *files_.cache), console_);
  }
}

// Elements 1..nel in ascending order: each call builds one element and hands
// it to the front; the call for the last element completes the solve.
void TimeStepper::assemble_and_solve() {
  for (int iel = 1; iel <= m_.nel; ++iel) {
    m_.iel = iel;
    SchemeRoutine routine = scheme_routine(m_.scheme);
    if (routine == nullptr) {
      say(console_, "Invalid scheme selected, the program is aborted");
      throw RunStop(RunStop::Reported::Console, "invalid scheme");
    }
    routine(m_, *files_.front, *files_.cache, schemes::SchemeOutputs{files_.stiffmat, files_.res});
  }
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

}  // namespace uvwp::driver
