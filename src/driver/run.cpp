#include "driver/run.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "driver/convergence.hpp"
#include "driver/setup.hpp"
#include "frontal/front.hpp"
#include "input/data_file.hpp"
#include "meshconv/mgnfem.hpp"
#include "model/model.hpp"
#include "model/stop.hpp"
#include "post/listing.hpp"
#include "post/recovery.hpp"
#include "records/console.hpp"
#include "records/fields.hpp"
#include "schemes/flow.hpp"
#include "schemes/shape_cache.hpp"

namespace uvwp::driver {

using records::Layout;
using records::put;
using records::say;

namespace {

const Layout steps_record("///' Total number of time steps  =', I5//");
const Layout dt_record("///' Deltat                      =', F15.4//");
const Layout step_header("///'     iteration no.', I5//");
const Layout change_record("5X, 'relative change: unknowns', E13.4, '  velocity', E13.4, '  pressure', E13.4");

// The run's files, opened in this order: the data file (51), "res.txt" (60),
// "stress.txt" (17), "stiffmat" (20), the equation buffer (14) and the
// shape-function cache (15). The two scratch files are unnamed, so that no
// run, not even a stopped one, leaves them behind.
struct RunFiles {
  std::ifstream data;
  std::ofstream res;
  std::ofstream stress;
  std::ofstream stiffmat;
  std::unique_ptr<frontal::FrontalSolver> front;
  std::unique_ptr<schemes::ShapeCache> cache;
};

// Opens the six files; false when any of them cannot be opened.
bool open_files(RunFiles& f, const std::string& data_name) {
  namespace fs = std::filesystem;
  if (data_name.empty()) return false;
  std::error_code ec;
  if (!fs::exists(data_name, ec)) {
    // A data file that does not exist is created empty.
    std::ofstream create(data_name);
    if (!create) return false;
  }
  if (fs::is_directory(data_name, ec)) return false;
  f.data.open(data_name);
  if (!f.data) return false;
  f.res.open("res.txt", std::ios::out | std::ios::trunc);
  if (!f.res) return false;
  f.stress.open("stress.txt", std::ios::out | std::ios::trunc);
  if (!f.stress) return false;
  f.stiffmat.open("stiffmat", std::ios::out | std::ios::trunc);
  if (!f.stiffmat) return false;
  try {
    f.front = std::make_unique<frontal::FrontalSolver>(NMAX, f.res);
    f.cache = std::make_unique<schemes::ShapeCache>();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The data-file name: the first 20 characters of the typed line, without
// leading or trailing blanks.
std::string data_file_name(const std::string& line) {
  std::string name = line.substr(0, std::min<std::size_t>(line.size(), 20));
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = name.find_last_not_of(" \t");
  return name.substr(first, last - first + 1);
}

void ask_time_stepping(Model& m, Console& con, std::ostream& res) {
  say(con.out, " ");
  say(con.out, "Enter the number of time steps desired");
  con.in.read(&m.nsteps);
  put(res, steps_record, m.nsteps);

  say(con.out, "Enter the delta t desired");
  con.in.read(&m.dt);
  put(res, dt_record, m.dt);

  for (;;) {
    say(con.out, " Enter the value of alpha: any number between 0 and 1 ");
    con.in.read(&m.alpha);
    if (m.alpha >= 0.0 && m.alpha <= 1.0) break;
    say(con.out, " Invalid alpha value entered, type in another value");
  }
  say(con.out, "alpha=", m.alpha);

  m.scheme = 0.0;
  say(con.out, "          ");
  say(con.out, " Select a scheme ");
  say(con.out, "1: UVW-P scheme with Taylor-Galerkin method");
  say(con.out, "2: Modified UVW-P scheme with Taylor-Galerkin method");
  say(con.out, "3: UVW-P scheme with Taylor-Galerkin method and reduced integration of the wave-speed terms");
  con.in.read(&m.scheme);
}

// The element routine of the selected scheme, or none for an unknown scheme.
using SchemeRoutine = void (*)(Model&, frontal::FrontalSolver&, schemes::ShapeCache&,
                               schemes::SchemeOutputs);
SchemeRoutine scheme_routine(double scheme) {
  if (scheme == 1.0) return schemes::FLOWSTOKES;
  if (scheme == 2.0) return schemes::FLOWSTOKES2;
  if (scheme == 3.0) return schemes::FLOWSTOKES3;
  return nullptr;
}

bool solution_is_finite(const Model& m) {
  for (int i = 1; i <= m.neq; ++i)
    if (!std::isfinite(m.VEL(i))) return false;
  for (int i = 1; i <= m.nnp; ++i)
    if (!std::isfinite(m.PRESS(i))) return false;
  return true;
}

// One time step: header, set-up, assembly and solve, recovery, report.
void time_step(Model& m, RunFiles& f, Console& con, ConvergenceMonitor& monitor) {
  say(con.out, "iter=", m.istep);
  put(f.res, step_header, m.istep);

  m.ifirst = 1;
  f.front->rewind();
  f.cache->rewind();

  m.ndf = 4;
  m.neq = 4 * m.nnp;
  const int nvel = 4 * m.ncn;

  CLEAN(m);
  SETPRM(m, nvel);
  PUTBCV(m);

  // Element loop: each call builds one element and hands it to the front; the
  // call for the last element completes the solve.
  for (int iel = 1; iel <= m.nel; ++iel) {
    m.iel = iel;
    SchemeRoutine routine = scheme_routine(m.scheme);
    if (routine == nullptr) {
      say(con.out, " Invalid scheme selected, the program is aborted");
      throw RunStop(RunStop::Reported::Console, "invalid scheme");
    }
    routine(m, *f.front, *f.cache, schemes::SchemeOutputs{f.stiffmat, f.res});
  }

  if (!solution_is_finite(m)) {
    f.res << "  the solution is not finite after this step: the run has diverged\n";
    f.res.flush();
    throw RunStop(RunStop::Reported::Listing, "diverged");
  }

  post::SECINV(m, *f.cache);
  post::LUMPM(m, *f.cache);
  post::STRESS(m, *f.cache);

  const RelativeChange c = monitor.update(m);
  say(con.out, " dv=", c.dv, " du=", c.du, " dp=", c.dp);
  put(f.res, change_record, c.dv, c.du, c.dp);

  if (m.istep == 1 || m.istep % m.nprint == 0) post::OUTPUT(m, f.res);
  if (m.istep == m.nsteps) {
    post::COSMOS(m, con.out);
    post::TECPLOT(m, con.out);
  }
}

int run_program(std::istream& in, std::ostream& out) {
  Console con(in, out);

  // 1. Mesh conversion: writes "MESH.FEM" and "input.dat".
  meshconv::MGNFEM(con);

  // 2. The data file to solve.
  say(con.out, "enter the name of your data file");
  const std::string name = data_file_name(con.in.read_line());

  // 3. The run files.
  RunFiles files;
  if (!open_files(files, name)) {
    say(con.out, "files not opened");
    throw RunStop(RunStop::Reported::Console, "files not opened");
  }
  say(con.out, "files opened");

  // 4. The model, zeroed over its full capacity.
  auto model = std::make_unique<Model>();
  Model& m = *model;
  m.zero();

  // 5. Read and echo the data file.
  records::LineSource data(files.data, name);
  input::read_data_file(m, data, files.res, con.out);

  // 6. No shear rates and no solution before the first step.
  m.SINV.zero();
  m.VEL.zero();

  // 7. Time-stepping parameters and scheme.
  ask_time_stepping(m, con, files.res);

  // 8. The time steps, which are also the nonlinear iteration.
  ConvergenceMonitor monitor;
  for (m.istep = 1; m.istep <= m.nsteps; ++m.istep) time_step(m, files, con, monitor);

  // 9. Close the run files; the scratch files disappear with them.
  files.res.close();
  files.stiffmat.close();
  if (files.res.fail() || files.stiffmat.fail()) {
    say(con.out, "the result files could not be written completely");
    return 1;
  }
  return 0;
}

}  // namespace

int run(std::istream& in, std::ostream& out) {
  try {
    return run_program(in, out);
  } catch (const RunStop& stop) {
    if (stop.how() == RunStop::Reported::Listing) say(out, "the program is aborted, see res.txt");
  } catch (const records::ReadError& e) {
    say(out, e.what());
    say(out, "the program is aborted");
  } catch (const std::exception& e) {
    say(out, std::string("internal error: ") + e.what());
    say(out, "the program is aborted");
  }
  out.flush();
  return 1;
}

}  // namespace uvwp::driver
