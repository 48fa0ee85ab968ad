#include "driver/time_step.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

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

// The element routine of the selected scheme, or none for an unknown scheme.
using SchemeRoutine = void (*)(Model&, frontal::FrontalSolver&, schemes::ShapeCache&,
                               schemes::SchemeOutputs);
SchemeRoutine scheme_routine(double scheme) {
  if (scheme == 1.0) return schemes::FLOWSTOKES;
  if (scheme == 2.0) return schemes::FLOWSTOKES2;
  if (scheme == 3.0) return schemes::FLOWSTOKES3;
  return nullptr;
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
  check_finite();

  // Convergence report: the change since the previous step.
  change_ = monitor_.update(m_);
  say(console_, " dv=", change_.dv, " du=", change_.du, " dp=", change_.dp);
  put(files_.res, change_record, change_.dv, change_.du, change_.dp);

  // 7. Listing on the first and every nprint-th step; 8. graphics at the end.
  if (m_.istep == 1 || m_.istep % m_.nprint == 0) post::OUTPUT(m_, files_.res);
  if (m_.istep == m_.nsteps) {
    post::COSMOS(m_, console_);
    post::TECPLOT(m_, console_);
  }
  check_written();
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
// Checked after the solve and again after the stress recovery, over every
// value that the listing or the graphics files show: the velocities, the
// pressures, the first stress, the speed and the pressure times density.
void TimeStepper::check_finite() {
  const int nnp = m_.nnp;
  const double rho = m_.nel >= 1 ? m_.PMAT(1, 8) : 1.0;
  const char* field = nullptr;
  int node = 0;
  for (int i = 1; i <= nnp && field == nullptr; ++i) {
    const double u = m_.VEL(i), v = m_.VEL(nnp + i), w = m_.VEL(2 * nnp + i);
    node = i;
    if (!std::isfinite(u)) field = "u";
    else if (!std::isfinite(v)) field = "v";
    else if (!std::isfinite(w)) field = "w";
    else if (!std::isfinite(m_.VEL(3 * nnp + i)) || !std::isfinite(m_.PRESS(i))) field = "p";
    else if (!std::isfinite(std::sqrt(u * u + v * v + w * w))) field = "the speed";
    else if (!std::isfinite(m_.PRESS(i) * rho)) field = "the pressure times the density";
    else if (!std::isfinite(m_.STRES(i, 1))) field = "the first stress";
  }
  if (field == nullptr) return;
  files_.res << "  the solution is not finite after this step: the run has diverged\n";
  files_.res << "  the first value that is not finite: " << field << " at node " << node << '\n';
  files_.res.flush();
  throw RunStop(RunStop::Reported::Listing, "diverged");
}

// A result file that has stopped taking what the step writes is not a
// listing of the run: stop at once, naming the file and the reason.
void TimeStepper::check_written() {
  for (records::OutputFile* file : {&files_.res, &files_.stiffmat}) {
    file->flush();
    if (file->good() && file->error() == 0) continue;
    const std::string name = file == &files_.res ? "res.txt" : "stiffmat";
    const std::string message = "cannot write " + name + ": " + std::strerror(file->error() != 0 ? file->error() : EIO);
    say(console_, message);
    say(console_, "the program is aborted");
    throw RunStop(RunStop::Reported::Console, message);
  }
}

}  // namespace uvwp::driver
