/*
 * Describes the command line once, as a table of options, and uses that table both to read
 * arguments and to print the usage, help and reference texts, so that an option added to it
 * reaches all of them. Each entry carries a function that writes its value into an Options object
 * held by reference; parse_options() runs them and then checks the combinations that no single
 * option can judge. job_arguments() works on the raw arguments kept from that parse and takes out
 * the dialogue's answers and the error estimate.
 */
#include "driver/options.hpp"

#include <algorithm>

#include "cli/option_table.hpp"

namespace uvwp::driver {

namespace {

using cli::Option;
using cli::OptionValue;

// One of the dialogue's answers: kept as given, and checked by the dialogue
// in its own words when it is asked for.
Option answer(Options& o, const std::string& name, const std::string& placeholder, const std::string& range,
              const std::string& prompt, const std::string& help) {
  // The function stored here runs after answer() has returned, so it holds its own copy of `name`,
  // while `o` is a reference and must outlive the table. The text is stored unchecked; a bad value
  // such as "--dt abc" is not refused at this point.
  return {.name = name,
          .value = {placeholder, range + " (checked by the dialogue, in its words)",
                    [&o, name](const std::string& v) { o.answers[name] = v; }},
          .fallback = "asked on the console",
          .stands_for = "the dialogue's answer to " + prompt,
          .help = help};
}

// The command line of `program`, taking its values into `o`.
cli::OptionTable table_of(Options& o, const std::string& program) {
  // Every entry that stores a value refers to `o`, so a table must not be used after its Options
  // object is gone. The order of the groups and of their options is the order in which they are
  // entered here.
  cli::OptionTable t;
  t.program = program;
  t.plain_setting = "a setting of the run (neither a dialogue answer nor a data-file record)";
  t.description =
      "Simulates the slow, isothermal flow of a power-law fluid in three dimensions.\n"
      "The run is a console dialogue: the MESHGEN file, the scale factor, the data file,\n"
      "the number of time steps, dt, alpha and the scheme are read from standard input.\n";
  t.groups.push_back(
      {.title = "The run",
       .heading = "Options:\n",
       .about = "How the run is made: its linear solver, the frontal solver's element order, what a step\n"
                "does with the kept factors, its threads, an early stop, a restart and a continuation in\n"
                "the power-law index.\n",
       .options = {
           {.name = "solver",
            .value = cli::word_value(
                {"frontal", "sparse", "auto", "iterative"},
                [&o](std::size_t k) {
                  // k is the place of the word in the list above, so "auto" is 2 and gives
                  // Automatic. A word added or moved there has to be matched here, and the last
                  // branch takes any place beyond 2.
                  o.solver = k == 0   ? SolverChoice::Frontal
                             : k == 1 ? SolverChoice::Sparse
                             : k == 2 ? SolverChoice::Automatic
                                      : SolverChoice::Iterative;
                },
                "the solver is frontal, sparse, auto or iterative"),
            .fallback = "frontal",
            .help = "the linear solver (default frontal); auto: the one\n"
                    "whose factorisation costs fewer operations on the mesh;\n"
                    "iterative: PETSc's Krylov methods, for large 3D meshes",
            .equals_form = true},
           {.name = "petsc",
            .value = {"OPTIONS", "PETSc's options, as one argument (\"-ksp_type bcgs -pc_type gamg\")",
                      [&o](const std::string& v) { o.petsc = v; }},
            .fallback = "the iterative solver's own choices (and PETSC_OPTIONS)",
            .help = "PETSc's own options for --solver=iterative, over its\n"
                    "choices and the environment's PETSC_OPTIONS",
            .equals_form = true},
           {.name = "element-order",
            .value = cli::word_value(
                {"auto", "given"},
                [&o](std::size_t k) {
                  // As for the solver, the place in the word list decides: 0 is "auto", and the
                  // rest is Given.
                  o.element_order = k == 0 ? ElementOrder::Automatic : ElementOrder::Given;
                },
                "the element order is auto or given"),
            .fallback = "auto",
            .help = "the frontal solver's element order: the cheaper of the\n"
                    "given and a front-reducing order (auto, default), or\n"
                    "the given one",
            .equals_form = true},
           {.name = "reuse",
            .value = cli::word_value(
                {"lagged", "exact"}, [&o](std::size_t k) { o.reuse = k == 0 ? Reuse::Lagged : Reuse::Exact; },
                "the reuse is lagged or exact"),
            .fallback = "lagged",
            .help = "a step whose matrices changed: solved by GMRES on the\n"
                    "kept factors, factorised only when it does not\n"
                    "converge (lagged, default), or factorised (exact)",
            .equals_form = true},
           {.name = "threads",
            .value = cli::whole_number([&o](int n) { o.threads = n; }, 1, 1024, "N"),
            .fallback = "the processors available (the affinity mask and the cgroup CPU quota)",
            .help = "threads of the solver and of the element systems'\n"
                    "build (default: the processors available: the\n"
                    "affinity mask and the cgroup CPU quota)",
            .equals_form = true},
           {.name = "steady",
            .value = cli::positive_number([&o](double v) { o.steady = v; }, "TOL"),
            .fallback = "none: every step asked for is taken",
            .help = "stop after the first step whose du is below TOL",
            .equals_form = true},
           {.name = "restart",
            .value = {"FILE", "a file name: a restart file that a run wrote",
                      [&o](const std::string& v) { o.restart = v; }},
            .fallback = "none: the run starts from the data file",
            .help = "go on from the state of a restart file (each run writes\n"
                    "restart.uvwp on its listing steps and at its end);\n"
                    "the steps asked for follow the file's step",
            .equals_form = true},
           {.name = "continuation",
            .value = cli::whole_number([&o](int n) { o.continuation = n; }, 1, 1000000, "N"),
            .fallback = "none: the material's index from the first step",
            .help = "the power-law index goes from 1 (step 1) to the\n"
                    "material's (step N+1) in equal parts",
            .equals_form = true},
           {.name = "error-estimate",
            .value = {.placeholder = "2|3",
                      .range = "2 or 3: the meshes",
                      .take =
                          [&o](const std::string& v) {
                            // The text itself is compared, not a number read from it, so "02" or
                            // "3.0" is refused.
                            if (v != "2" && v != "3") throw cli::OptionRefusal("the meshes are 2 or 3");
                            // Leaves 2 or 3, the number of meshes with the given one counted;
                            // parse_options() reads 0 as no estimate asked for.
                            o.error_estimate = v == "2" ? 2 : 3;
                          },
                      .bare = "2"},
            .fallback = "none",
            .help = "after the run, the same job on the mesh's uniform\n"
                    "refinement (2) or two (3), each in refined-K/; for\n"
                    "each number of the report, its extrapolated value and\n"
                    "the error of this mesh's (res.txt, error-estimate.csv)",
            .equals_form = true},
           {.name = "help",
            .value = cli::switch_value(o.help),
            .fallback = "off",
            .help = "print this help and exit",
            .short_name = "-h"},
           {.name = "version",
            .value = cli::switch_value(o.version),
            .fallback = "off",
            .help = "print the version and exit"},
       }});
  // The seven names here are repeated in the list in job_arguments(). An answer added to one has
  // to be added to the other, or it would stay among the arguments that function returns.
  t.groups.push_back(
      {.title = "The dialogue's answers",
       .heading = "The dialogue's answers (each given one is not asked; with all of them the run\n"
                  "reads nothing from standard input):\n",
       .options = {
           answer(o, "mesh", "FILE", "a file name", "\"Enter MESHGEN file name\"", "the MESHGEN file"),
           answer(o, "scale", "S", "a number greater than 0; a typed answer 0.5 to 2",
                  "\"Enter the scale factor: any number between 0.5 and 2\"",
                  "the scale factor: the coordinates are divided by S\n"
                  "(a mesh in mm: 1000); typed, 0.5 to 2"),
           answer(o, "data", "FILE", "a file name", "\"enter the name of your data file\"",
                  "the data file to solve (input.dat: the converter's)"),
           answer(o, "steps", "N", "a whole number from 1 to 99999, the last step a run numbers",
                  "\"Enter the number of time steps desired\"", "the number of time steps"),
           answer(o, "dt", "DT", "a number greater than 0", "\"Enter the delta t desired\"",
                  "the time-step length"),
           answer(o, "alpha", "A", "a number from 0 to 1",
                  "\"Enter the value of alpha: any number between 0 and 1\"", "the time weighting, 0 to 1"),
           answer(o, "scheme", "K", "1, 2 or 3", "\"Select a scheme\"", "the scheme, 1, 2 or 3"),
       }});
  // These options write into o.controls. They are not dialogue answers, so job_arguments() keeps
  // them.
  t.groups.push_back(
      {.title = "What the converter writes into input.dat",
       .heading = "What the converter writes into input.dat (default: the value in brackets):\n",
       .options = meshconv::data_options(o.controls)});
  // The program's name is put into the example, so that the help shows a command for the program
  // that prints it.
  t.epilogue = "For example, a shear-thinning run of 40 steps that reads nothing from the console:\n  " +
               program +
               " --mesh channel.msh --scale 1 --data input.dat --steps 40 --dt 10 --alpha 1 --scheme 3 \\\n"
               "       --material K=10,n=0.5,rho=1000 --nprint 10\n";
  return t;
}

}  // namespace

// Reads all the arguments first and checks combinations afterwards, since the options may come in
// any order. A refusal from the table and one from the checks below both leave as UsageError, so a
// caller has one type to catch. --help and --version only set their flags here.
Options parse_options(const std::vector<std::string>& args) {
  Options o;
  try {
    // The table is a temporary that lasts for this statement alone, so none of its references to
    // `o` is left when `o` is returned.
    table_of(o, "uvwp").parse(args);
  } catch (const cli::CommandLineError& e) {
    throw UsageError(e.what());
  }
  if (o.error_estimate != 0 && o.restart)
    throw UsageError(
        "option --error-estimate: a restart cannot be estimated (its file holds the state of the "
        "given mesh, not of the refined ones)");
  // Any solver but iterative is refused here, auto included, instead of letting the PETSc options
  // go unused in silence. An empty --petsc value counts as none given.
  if (!o.petsc.empty() && o.solver != SolverChoice::Iterative)
    throw UsageError("--petsc gives PETSc's options to --solver=iterative, and the solver is not iterative");
  // The raw arguments are kept for job_arguments(), which filters the words as they were typed and
  // does not rebuild them from the parsed values.
  o.arguments = args;
  return o;
}

// Returns the arguments in their order without --error-estimate and without the dialogue's
// answers, with their values. For example "--mesh", "a.msh", "--threads=4", "--error-estimate=3",
// "--dt=10" leaves "--threads=4": the first two go together, and the last two each go as one
// argument.
std::vector<std::string> job_arguments(const Options& options) {
  const std::vector<std::string> answers{"mesh", "scale", "data", "steps", "dt", "alpha", "scheme"};
  std::vector<std::string> kept;
  const std::vector<std::string>& args = options.arguments;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first '=' matters: "--material=K=10" has the name "material". For "--dt=10" it is
    // at 4, and the two characters from position 2 give "dt".
    const std::size_t eq = arg.find('=');
    // An argument without a leading "--", such as "-h" or a value that stands apart, gets an empty
    // name, matches nothing below and is kept.
    const std::string name =
        arg.compare(0, 2, "--") == 0 ? arg.substr(2, eq == std::string::npos ? eq : eq - 2) : "";
    // Were it kept, a job run with the returned arguments would ask for an estimate of its own.
    if (name == "error-estimate") continue;
    // An answer may be one argument, "--dt=10", or two, "--dt" and "10". In the second form the
    // value has to go as well, or it would be left as a stray word; an answer that is the last
    // argument has no value to skip.
    if (std::find(answers.begin(), answers.end(), name) != answers.end()) {
      // A value apart never starts with "--".
      if (eq == std::string::npos && i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) ++i;
      continue;
    }
    // The value of a kept option arrives here as an argument of its own, so "--material" and
    // "K=10" both stay, side by side.
    kept.push_back(arg);
  }
  return kept;
}

// The Options object only gives the table something to refer to: nothing is parsed, and it is
// dropped with the table. The same holds for the help and the reference below.
std::string usage_line(const std::string& program) {
  Options o;
  return table_of(o, program).usage();
}

std::string help_text(const std::string& program) {
  Options o;
  return table_of(o, program).help();
}

std::string reference_text(const std::string& program) {
  Options o;
  return table_of(o, program).reference();
}

std::string version_text(const std::string& program) { return program + " 1.1.0\n"; }

}  // namespace uvwp::driver
