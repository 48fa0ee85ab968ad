#include "driver/run.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "driver/preflight.hpp"
#include "driver/restart.hpp"
#include "driver/run_files.hpp"
#include "driver/run_lock.hpp"
#include "driver/solver_factory.hpp"
#include "driver/time_step.hpp"
#include "frontal/thread_pool.hpp"
#include "input/data_file.hpp"
#include "meshconv/mgnfem.hpp"
#include "model/memory.hpp"
#include "model/model.hpp"
#include "model/stop.hpp"
#include "post/boundary_report.hpp"
#include "records/console.hpp"
#include "records/fields.hpp"
#include "records/replaced_file.hpp"
#include "schemes/flow.hpp"

namespace uvwp::driver {

using records::Layout;
using records::put;
using records::say;

namespace {

const Layout steps_record("///' Total number of time steps  =', I5//");
const Layout dt_record("///' Deltat                      =', F15.4//");

// The data-file name: the first 20 characters of the typed line, without
// leading or trailing blanks.
std::string data_file_name(const std::string& line) {
  std::string name = line.substr(0, std::min<std::size_t>(line.size(), 20));
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = name.find_last_not_of(" \t");
  return name.substr(first, last - first + 1);
}

// An answer the run cannot use: the reason, naming the answer, to the
// console and the listing, and a stop.
[[noreturn]] void refuse_answer(Console& con, std::ostream& res, const std::string& answer,
                                const std::string& what) {
  const std::string reason = what + " (" + con.source_of(answer) + ")";
  res << "  " << reason << '\n';
  res.flush();
  say(con.out, reason);
  say(con.out, "the program is aborted");
  throw RunStop(RunStop::Reported::Console, reason);
}

void ask_time_stepping(Model& m, Console& con, std::ostream& res) {
  say(con.out, " ");
  say(con.out, "Enter the number of time steps desired");
  con.answer("steps", &m.nsteps);
  put(res, steps_record, m.nsteps);
  if (m.nsteps < 1)
    refuse_answer(con, res, "steps",
                  "number of time steps " + std::to_string(m.nsteps) + ": at least 1 step is needed");

  say(con.out, "Enter the delta t desired");
  con.answer("dt", &m.dt);
  put(res, dt_record, m.dt);
  if (!(m.dt > 0.0)) {
    std::ostringstream dt;
    dt << m.dt;
    refuse_answer(con, res, "dt", "delta t " + dt.str() + ": must be greater than 0");
  }

  for (;;) {
    say(con.out, " Enter the value of alpha: any number between 0 and 1 ");
    con.answer("alpha", &m.alpha);
    if (m.alpha >= 0.0 && m.alpha <= 1.0) break;
    // A value given in advance cannot be typed again.
    if (con.is_given("alpha")) {
      std::ostringstream alpha;
      alpha << m.alpha;
      refuse_answer(con, res, "alpha",
                    " Invalid alpha value entered: " + alpha.str() + ", any number between 0 and 1");
    }
    say(con.out, " Invalid alpha value entered, type in another value");
  }
  say(con.out, "alpha=", m.alpha);

  m.scheme = 0.0;
  say(con.out, "          ");
  say(con.out, " Select a scheme ");
  say(con.out, "1: UVW-P scheme with Taylor-Galerkin method");
  say(con.out, "2: Modified UVW-P scheme with Taylor-Galerkin method");
  say(con.out, "3: UVW-P scheme with Taylor-Galerkin method and reduced integration of the wave-speed terms");
  con.answer("scheme", &m.scheme);
  if (!schemes::scheme_from_answer(m.scheme)) {
    std::ostringstream scheme;
    scheme << m.scheme;
    refuse_answer(con, res, "scheme",
                  "Invalid scheme selected: " + scheme.str() + ", the scheme is 1, 2 or 3");
  }
}

int run_program(std::istream& in, std::ostream& out, const Options& options) {
  Console con(in, out);
  con.given = options.answers;

  // 0. One run per directory: a second run would overwrite this one's files.
  RunLock lock;
  if (!lock.acquire()) {
    say(con.out, lock.failure);
    throw RunStop(RunStop::Reported::Console, lock.failure);
  }
  if (!lock.leftovers.empty()) say(con.out, lock.leftovers);

  // 1. Mesh conversion: writes "MESH.FEM" and "input.dat".
  const std::string meshgen_file = meshconv::convert_meshgen(con, options.controls);

  // 2. The data file to solve: a name given in advance is taken whole.
  say(con.out, "enter the name of your data file");
  const std::string line = con.answer_line("data");
  const std::string name = con.is_given("data") ? line : data_file_name(line);

  // 3. The run files.
  RunFiles files;
  if (!files.open(name) || !make_solver_and_cache(files, NMAX, options)) {
    say(con.out, "files not opened: " + files.failure);
    throw RunStop(RunStop::Reported::Console, "files not opened");
  }
  say(con.out, "files opened");
  if (!lock.leftovers.empty()) files.res << "  " << lock.leftovers << '\n';

  // 4. The model; its tables are sized when the data file gives the counts.
  auto model = std::make_unique<Model>();
  Model& m = *model;
  m.zero();

  // 5. Read and echo the data file.
  records::LineSource data(files.data, name);
  input::read_data_file(m, data, files.res, con.out);

  // 6. No shear rates and no solution before the first step.
  m.SINV.zero();
  m.VEL.zero();

  // 6a. A restart goes on from the state of its file, of this same mesh.
  if (options.restart) {
    try {
      m.first_step = read_restart(m, *options.restart) + 1;
    } catch (const RestartError& e) {
      files.res << "  " << e.what() << '\n';
      files.res.flush();
      say(con.out, e.what());
      say(con.out, "the program is aborted");
      throw RunStop(RunStop::Reported::Console, e.what());
    }
    say(con.out,
        "restart from " + *options.restart + ": the state after step " + std::to_string(m.first_step - 1));
  }

  // 7. Time-stepping parameters and scheme.
  ask_time_stepping(m, con, files.res);
  if (const std::string why = reason_not_to_start(m); !why.empty()) {
    files.res << "  " << why << '\n';
    files.res.flush();
    say(con.out, why);
    say(con.out, "the program is aborted");
    throw RunStop(RunStop::Reported::Console, why);
  }
  if (options.restart)
    files.res << "  restart from " << *options.restart << ": the state after step " << m.first_step - 1
              << "; this run's steps are " << m.first_step << " to " << m.first_step + m.nsteps - 1 << "\n";

  // 8. The time steps, which are also the nonlinear iteration.
  TimeStepper stepper(m, files, con.out, options.steady, frontal::threads_for(options.threads));
  if (options.restart) stepper.go_on_from_restart();
  stepper.set_continuation(options.continuation);
  stepper.report_boundaries(post::BoundaryReport::for_run(m, meshgen_file, con.out, files.res));
  stepper.prepare();
  for (m.istep = m.first_step; m.istep < m.first_step + m.nsteps; ++m.istep) {
    try {
      stepper.step();
    } catch (const std::bad_alloc& e) {
      const std::string words =
          memory_failure_words(e, "step " + std::to_string(m.istep)) + ": " + kMemoryAdvice;
      files.res << "  " << words << '\n';
      files.res.flush();
      say(con.out, words);
      say(con.out, "the program is aborted");
      throw RunStop(RunStop::Reported::Console, words);
    }
    if (stepper.steady()) break;
  }

  // 9. Close the run files; the scratch files disappear with them.
  files.res.close();
  files.stiffmat.close();
  for (const auto& [file, file_name] :
       {std::pair<records::OutputFile*, const char*>{&files.res, "res.txt"}, {&files.stiffmat, "stiffmat"}}) {
    if (!file->fail()) continue;
    say(con.out, std::string("cannot write ") + file_name + ": " +
                     std::strerror(file->error() != 0 ? file->error() : EIO));
    say(con.out, "the program is aborted");
    return 1;
  }
  return 0;
}

}  // namespace

int run(std::istream& in, std::ostream& out, const Options& options) {
  try {
    return run_program(in, out, options);
  } catch (const RunStop& stop) {
    if (stop.how() == RunStop::Reported::Listing) say(out, "the program is aborted, see res.txt");
  } catch (const records::ReadError& e) {
    say(out, e.what());
    say(out, "the program is aborted");
  } catch (const records::FileError& e) {
    say(out, e.what());
    say(out, "the program is aborted");
  } catch (const std::bad_alloc& e) {
    // Whatever could not be had; the files are closed on the way here.
    say(out, memory_failure_words(e, "the run") + ": " + kMemoryAdvice);
    say(out, "the program is aborted");
  } catch (const std::exception& e) {
    say(out, std::string("internal error: ") + e.what());
    say(out, "the program is aborted");
  }
  out.flush();
  return 1;
}

int run_command_line(const std::string& program, const std::vector<std::string>& args) {
  Options options;
  try {
    options = parse_options(args);
  } catch (const UsageError& e) {
    std::cerr << program << ": " << e.what() << "\n" << usage_line(program) << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << help_text(program);
    return 0;
  }
  if (options.version) {
    std::cout << version_text(program);
    return 0;
  }
  // A signal removes the temporary files of the result files being written
  // and ends the listing with a line saying that the run was interrupted.
  records::install_interrupt_handlers();
  return run(std::cin, std::cout, options);
}

}  // namespace uvwp::driver
