#include "driver/run.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "driver/error_estimate.hpp"
#include "driver/preflight.hpp"
#include "driver/refined_runs.hpp"
#include "driver/restart.hpp"
#include "driver/run_files.hpp"
#include "driver/run_lock.hpp"
#include "driver/solver_factory.hpp"
#include "driver/time_step.hpp"
#include "element/shape_cache.hpp"
#include "input/data_file.hpp"
#include "meshconv/mgnfem.hpp"
#include "model/capacities.hpp"
#include "model/element_kind.hpp"
#include "model/memory.hpp"
#include "model/model.hpp"
#include "model/stop.hpp"
#include "platform/available_cpus.hpp"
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

// Why the last step of a run is MXSTEP, for the refusals.
const char* const kStepFields = "(the listing's step fields have 5 digits)";

// The data-file name: the first 20 characters of the typed line, without
// leading or trailing blanks.
std::string data_file_name(const std::string& line) {
  std::string name = line.substr(0, std::min<std::size_t>(line.size(), 20));
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = name.find_last_not_of(" \t");
  return name.substr(first, last - first + 1);
}

// One run, in its phases: claim the working directory; read the inputs (the
// mesh conversion, the data file, a restart's state and the dialogue's
// answers); check them; set up the steps; step; and finish by closing the
// files. Whatever stops the run here goes through stop().
class Run {
 public:
  Run(std::istream& in, std::ostream& out, const Options& options) : con_(in, out), options_(options) {
    con_.given = options.answers;
  }

  int run() {
    claim_directory();
    read_inputs();
    check_inputs();
    set_up();
    step();
    finish();
    if (options_.error_estimate != 0) estimate_errors();
    return 0;
  }

 private:
  void claim_directory();
  void read_inputs();
  std::string ask_data_file_name();
  void open_files(const std::string& name);
  void read_model(const std::string& data_name);
  void read_restart_state();
  void ask_time_stepping();
  void check_inputs();
  void set_up();
  void step();
  void finish();
  void estimate_errors();
  [[noreturn]] void refuse_answer(const std::string& answer, const std::string& what);
  [[noreturn]] void stop(const std::string& words);

  Console con_;
  const Options& options_;
  RunLock lock_;
  std::string meshgen_file_;
  double scale_ = 1.0;
  RunFiles files_;
  bool files_opened_ = false;
  std::optional<RunSolver> solver_;
  std::unique_ptr<element::ShapeCache> cache_;
  std::unique_ptr<Model> model_;
  std::optional<RestartState> restart_;  // the state a restart goes on from
  std::optional<TimeStepper> stepper_;
};

// The stop of the run: until its files are open, the words alone on the
// console; afterwards the words also in the listing while it is open, and
// "the program is aborted".
void Run::stop(const std::string& words) {
  if (files_opened_ && files_.res.is_open()) {
    files_.res << "  " << words << '\n';
    files_.res.flush();
  }
  say(con_.out, words);
  if (files_opened_) say(con_.out, "the program is aborted");
  throw RunStop(RunStop::Reported::Console, words);
}

// An answer the run cannot use: the reason names the answer.
void Run::refuse_answer(const std::string& answer, const std::string& what) {
  stop(what + " (" + con_.source_of(answer) + ")");
}

// The mesh conversion, which writes "MESH.FEM" and "input.dat"; the data file
// to solve and the run files; the model; a restart's state; the time
// stepping.
void Run::read_inputs() {
  meshgen_file_ = meshconv::convert_meshgen(con_, options_.controls, &scale_);
  const std::string name = ask_data_file_name();
  // The refined meshes have the converter's data file only.
  if (options_.error_estimate != 0 && name != "input.dat")
    stop("the data file " + name +
         " cannot be estimated: --error-estimate runs the converter's data file "
         "input.dat on the refined meshes, so the run must solve input.dat too");
  open_files(name);
  read_model(name);
  // The refinement splits 8-node bricks.
  if (options_.error_estimate != 0 && taylor_hood(*model_))
    stop("the data file " + name +
         " cannot be estimated: --error-estimate refines the mesh's 8-node bricks, and its elements are "
         "27-node bricks");
  if (options_.restart) read_restart_state();
  ask_time_stepping();
}

// A name given in advance is taken whole.
std::string Run::ask_data_file_name() {
  say(con_.out, "enter the name of your data file");
  const std::string line = con_.answer_line("data");
  return con_.is_given("data") ? line : data_file_name(line);
}

// The model's tables are sized when the data file gives the counts; no shear
// rates and no solution before the first step.
void Run::read_model(const std::string& data_name) {
  model_ = std::make_unique<Model>();
  Model& m = *model_;
  m.zero();
  records::LineSource data(files_.data, data_name);
  input::read_data_file(m, data, files_.res, con_.out);
  m.SINV.zero();
  m.VEL.zero();
}

// One run per directory: a second run would overwrite this one's files.
void Run::claim_directory() {
  if (!lock_.acquire()) stop(lock_.failure);
  if (!lock_.leftovers.empty()) say(con_.out, lock_.leftovers);
}

// The run's files, then its solver (notes to res.txt) and its shape-function
// cache.
void Run::open_files(const std::string& name) {
  // A restart keeps the results of the earlier run's steps up to its own
  // (TimeStepper::keep_history); a run from the start removes them.
  if (!files_.open(name, options_.restart.has_value())) stop("files not opened: " + files_.failure);
  const SolverSettings settings = solver_settings(options_, NMAX);
  try {
    solver_.emplace(settings, files_.res);
    cache_ = std::make_unique<element::ShapeCache>();
  } catch (const records::FileError& e) {
    stop(std::string("files not opened: ") + e.what());
  } catch (const std::bad_alloc& e) {
    stop("files not opened: " + memory_failure_words(e, solver_tables(settings)) + ": " + kMemoryAdvice);
  }
  say(con_.out, "files opened");
  if (!lock_.leftovers.empty()) files_.res << "  " << lock_.leftovers << '\n';
  files_opened_ = true;
}

// A restart goes on from the state of its file, of this same mesh.
void Run::read_restart_state() {
  try {
    restart_ = read_restart(*model_, *options_.restart);
  } catch (const RestartError& e) {
    stop(e.what());
  }
  model_->first_step = restart_->step + 1;
}

void Run::ask_time_stepping() {
  Model& m = *model_;
  std::ostream& res = files_.res;
  say(con_.out, " ");
  say(con_.out, "Enter the number of time steps desired");
  // An answer beyond the integers is told with the range of the answer.
  int steps = 0;
  try {
    con_.answer("steps", &steps);
  } catch (const records::ReadError& e) {
    stop(std::string(e.what()) + "; the number of time steps is a whole number from 1 to " +
         std::to_string(MXSTEP));
  }
  put(res, steps_record, steps);
  if (steps < 1)
    refuse_answer("steps", "number of time steps " + std::to_string(steps) + ": at least 1 step is needed");
  // The last step, first_step + steps - 1, must be one the listing can number.
  if (steps > MXSTEP - (m.first_step - 1)) {
    const std::string limit = std::to_string(MXSTEP) + ", the last step a run can number " + kStepFields;
    if (m.first_step == 1)
      refuse_answer("steps", "number of time steps " + std::to_string(steps) + ": more than " + limit);
    refuse_answer("steps", "number of time steps " + std::to_string(steps) + " after step " +
                               std::to_string(m.first_step - 1) + " of the restart: the last step would be " +
                               std::to_string(m.first_step - 1 + steps) + ", beyond " + limit);
  }
  m.nsteps = steps;

  say(con_.out, "Enter the delta t desired");
  con_.answer("dt", &m.dt);
  put(res, dt_record, m.dt);
  if (!(m.dt > 0.0)) {
    std::ostringstream dt;
    dt << m.dt;
    refuse_answer("dt", "delta t " + dt.str() + ": must be greater than 0");
  }

  for (;;) {
    say(con_.out, " Enter the value of alpha: any number between 0 and 1 ");
    con_.answer("alpha", &m.alpha);
    if (m.alpha >= 0.0 && m.alpha <= 1.0) break;
    // A value given in advance cannot be typed again.
    if (con_.is_given("alpha")) {
      std::ostringstream alpha;
      alpha << m.alpha;
      refuse_answer("alpha", " Invalid alpha value entered: " + alpha.str() + ", any number between 0 and 1");
    }
    say(con_.out, " Invalid alpha value entered, type in another value");
  }
  say(con_.out, "alpha=", m.alpha);

  m.scheme = 0.0;
  say(con_.out, "          ");
  say(con_.out, " Select a scheme ");
  say(con_.out, "1: UVW-P scheme with Taylor-Galerkin method");
  say(con_.out, "2: Modified UVW-P scheme with Taylor-Galerkin method");
  say(con_.out,
      "3: UVW-P scheme with Taylor-Galerkin method and reduced integration of the wave-speed terms");
  con_.answer("scheme", &m.scheme);
  if (!schemes::scheme_from_answer(m.scheme)) {
    std::ostringstream scheme;
    scheme << m.scheme;
    refuse_answer("scheme", "Invalid scheme selected: " + scheme.str() + ", the scheme is 1, 2 or 3");
  }
}

// A run that could only fail later, or succeed and mean nothing, is refused
// before the first step.
void Run::check_inputs() {
  if (const std::string why = reason_not_to_start(*model_); !why.empty()) stop(why);
}

// The time stepper with the run's solver, its cache and the settings of the
// options; the boundary report; the solver given its pattern.
void Run::set_up() {
  Model& m = *model_;
  StepSettings settings;
  settings.steady = options_.steady;
  settings.threads = platform::threads_for(options_.threads);
  settings.lagged = options_.reuse == Reuse::Lagged;
  TimeStepper& stepper = stepper_.emplace(m, files_, *solver_, *cache_, con_.out, settings);
  if (options_.restart) stepper.go_on_from_restart();
  stepper.set_continuation(options_.continuation);
  stepper.report_boundaries(post::BoundaryReport::for_run(m, meshgen_file_, con_.out, files_.res));
  stepper.prepare();
  // The restart line names what differs from the file's run, so it follows
  // the solver's choice (--solver=auto chooses when given the pattern).
  if (restart_) {
    const std::string restarted = restart_line(*restart_, m, solver_in_use(*solver_, settings.lagged));
    say(con_.out, restarted);
    files_.res << "  " << restarted << "; this run's steps are " << m.first_step << " to "
               << m.first_step + m.nsteps - 1 << "\n";
    stepper.keep_history(restart_->step);
  }
}

// The time steps, which are also the nonlinear iteration, up to the last or
// the first found steady.
void Run::step() {
  Model& m = *model_;
  for (m.istep = m.first_step; m.istep < m.first_step + m.nsteps; ++m.istep) {
    try {
      stepper_->step();
    } catch (const std::bad_alloc& e) {
      stop(memory_failure_words(e, "step " + std::to_string(m.istep)) + ": " + kMemoryAdvice);
    }
    if (stepper_->steady()) break;
  }
}

// Closes the run files; the scratch files disappear with their owners.
void Run::finish() {
  files_.res.close();
  files_.stiffmat.close();
  for (const auto& [file, file_name] : {std::pair<records::OutputFile*, const char*>{&files_.res, "res.txt"},
                                        {&files_.stiffmat, "stiffmat"}}) {
    if (file->fail())
      stop(std::string("cannot write ") + file_name + ": " +
           std::strerror(file->error() != 0 ? file->error() : EIO));
  }
}

// The same job on the refined meshes, then the estimate of each number of
// the report from all the runs' reports.
void Run::estimate_errors() {
  const Model& m = *model_;
  auto text = [](double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
  };
  RefinedJob job;
  job.program = "/proc/self/exe";
  job.meshgen_file = meshgen_file_;
  job.refinements = options_.error_estimate - 1;
  job.steady = options_.steady.has_value();
  job.arguments = job_arguments(options_);
  for (const std::string& a :
       {std::string("--scale"), text(scale_), std::string("--data"), std::string("input.dat"),
        std::string("--steps"), std::to_string(m.nsteps), std::string("--dt"), text(m.dt),
        std::string("--alpha"), text(m.alpha), std::string("--scheme"), text(m.scheme)})
    job.arguments.push_back(a);
  try {
    const std::vector<RefinedRun> runs = run_refinements(job, con_.out);
    std::vector<std::string> directories;
    std::string how = std::to_string(runs.size() + 1) + " meshes: the given one";
    for (const RefinedRun& r : runs) {
      directories.push_back(r.directory);
      how += ", " + r.directory + "/ " + std::to_string(r.bricks) + " bricks " + r.mesh_from +
             (r.unsteady ? " (not steady after its steps)" : "");
    }
    report_error_estimate(directories, how, con_.out);
  } catch (const EstimateError& e) {
    stop(std::string("no error estimate: ") + e.what());
  }
}

int run_program(std::istream& in, std::ostream& out, const Options& options) {
  Run run(in, out, options);
  return run.run();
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
  // The refined runs are processes of their own, which an MPI job's rank
  // cannot start as programs of that job.
  if (options.error_estimate != 0 && program == "uvwp-mpi") {
    std::cerr << program << ": option --error-estimate: the runs on the refined meshes cannot be started "
              << "inside an MPI job; estimate with uvwp\n"
              << usage_line(program) << "\n";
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

void report_library_stop() {
  std::fflush(nullptr);
  records::remove_temporaries_now();
  const char words[] =
      " a library ended the run from inside (MUMPS stops so when it cannot go on, most often for want of "
      "memory; see its message above and mumps.log): the program is aborted\n";
  if (::write(STDOUT_FILENO, words, sizeof words - 1) < 0) {
  }
}

}  // namespace uvwp::driver
