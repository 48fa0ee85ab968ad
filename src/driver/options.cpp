/*
 * Turns the command line into an Options value, or throws UsageError at the first argument it
 * cannot accept. parse_options walks the arguments once: the dialogue's answers and the data
 * file's controls take their value after an equals sign or from the next argument, while the
 * solver, thread and restart switches take it after an equals sign alone. The usage and help texts
 * are kept apart from the parsing, so a new option has to be added there as well.
 */
#include "driver/options.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "driver/batch_answers.hpp"

namespace uvwp::driver {

namespace {

// "--name=value": the value when arg starts with "--name=", otherwise nothing.
std::optional<std::string> value_of(const std::string& arg, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  // An argument shorter than the prefix compares unequal, so "--threads" alone gives nothing.
  // "--threads=" gives an empty string, which still counts as a match and leaves the refusal to
  // the caller.
  if (arg.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return arg.substr(prefix.size());
}

double positive_number(const std::string& arg, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so *end is the terminator only when the
  // whole text was a number: "1e-3x" is refused. The errno test turns away values out of range
  // such as 1e999, and isfinite the words "inf" and "nan" that strtod accepts.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v <= 0.0)
    throw UsageError("option " + arg + ": the value must be a positive number");
  return v;
}

int positive_count(const std::string& arg, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The range is tested on the long, before the cast, so the conversion to int cannot lose
  // anything. "8" passes; "8.0" stops at the point and is refused, as are 0 and 1025.
  if (text.empty() || *end != '\0' || errno != 0 || v < 1 || v > 1024)
    throw UsageError("option " + arg + ": the value must be a whole number from 1 to 1024");
  return static_cast<int>(v);
}

int positive_steps(const std::string& arg, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // Same checks as positive_count with a wider range: 1000000 is the last value accepted, which
  // still fits an int.
  if (text.empty() || *end != '\0' || errno != 0 || v < 1 || v > 1000000)
    throw UsageError("option " + arg + ": the value must be a whole number of steps from 1");
  return static_cast<int>(v);
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  // Counts by index because an option whose value is the next argument moves i past that value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The dialogue's answers and the data file's controls: "--name VALUE" or "--name=VALUE".
    const std::string name = arg.compare(0, 2, "--") == 0 ? arg.substr(2, arg.find('=') - 2) : std::string();
    // For "--dt=0.5" the equals sign is at 4, so two characters are cut and name is "dt". Without
    // one, npos - 2 is still a huge count and substr runs to the end. An argument without two
    // leading dashes has an empty name.
    if (is_answer_option(name) || meshconv::is_data_option(name)) {
      std::string value;
      bool has_value = true;
      if (arg.find('=') != std::string::npos)
        value = arg.substr(arg.find('=') + 1);
      else if (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0)
        value = args[++i];
      else
        has_value = false;
      // Only two leading dashes keep the next argument from being a value, so "-1" is taken as
      // one. The split is at the first equals sign: "--material=K=10,n=0.5" keeps "K=10,n=0.5". A
      // title alone may be empty.
      if (!has_value || (value.empty() && name != "title"))
        throw UsageError("option --" + name + ": a value is missing");
      if (is_answer_option(name)) {
        // Kept as text, unchecked here, because the dialogue judges it when its prompt comes up; a
        // repeated option replaces the earlier answer.
        o.answers[name] = value;
      } else {
        try {
          meshconv::take_data_option(name, value, o.controls);
        } catch (const meshconv::DataOptionError& e) {
          // Rethrown as UsageError so that the caller meets one exception type for a bad value,
          // whichever group the option belongs to.
          throw UsageError(e.what());
        }
      }
      continue;
    }
    // Sets a flag and goes on, so a bad argument after --help still throws.
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (auto v = value_of(arg, "solver")) {
      if (*v == "frontal")
        o.solver = SolverChoice::Frontal;
      else if (*v == "sparse")
        o.solver = SolverChoice::Sparse;
      else if (*v == "auto")
        o.solver = SolverChoice::Automatic;
      else
        throw UsageError("option " + arg + ": the solver is frontal, sparse or auto");
    } else if (auto v = value_of(arg, "element-order")) {
      if (*v == "auto")
        o.element_order = ElementOrder::Automatic;
      else if (*v == "given")
        o.element_order = ElementOrder::Given;
      else
        throw UsageError("option " + arg + ": the element order is auto or given");
    } else if (auto v = value_of(arg, "reuse")) {
      if (*v == "lagged")
        o.reuse = Reuse::Lagged;
      else if (*v == "exact")
        o.reuse = Reuse::Exact;
      else
        throw UsageError("option " + arg + ": the reuse is lagged or exact");
    } else if (auto v = value_of(arg, "threads")) {
      o.threads = positive_count(arg, *v);
    } else if (auto v = value_of(arg, "steady")) {
      o.steady = positive_number(arg, *v);
    } else if (auto v = value_of(arg, "restart")) {
      // The branch is entered for "--restart=" too, since the test is whether the prefix matched
      // and not whether a value follows it.
      if (v->empty()) throw UsageError("option " + arg + ": the restart file is missing");
      o.restart = *v;
    } else if (auto v = value_of(arg, "continuation")) {
      o.continuation = positive_steps(arg, *v);
    } else {
      // Ends here for plain words, for single-dash arguments other than -h, and for switches
      // written without their equals sign, such as "--threads 4".
      throw UsageError("unknown option " + arg);
    }
  }
  return o;
}

// Returns the line without a newline at its end; help_text adds its own.
std::string usage_line(const std::string& program) {
  return "usage: " + program +
         " [--solver=frontal|sparse|auto] [--element-order=auto|given] [--reuse=lagged|exact] [--threads=N]"
         " [--steady=TOL] [--restart=FILE] [--continuation=N]"
         " [--mesh FILE] [--scale S] [--data FILE] [--steps N] [--dt DT] [--alpha A] [--scheme K]"
         " [--material NAME=V,...] [--gravity GX,GY,GZ] [--nprint N] [--ngaus N] [--icoord 0|1]"
         " [--tolerances V,P,C] [--title TEXT] [--help] [--version]";
}

// The answers' and data controls' lines come from the modules that recognise those names; the
// switches compared in parse_options are described here by hand.
std::string help_text(const std::string& program) {
  return usage_line(program) +
         "\n\n"
         "Simulates the slow, isothermal flow of a power-law fluid in three dimensions.\n"
         "The run is a console dialogue: the MESHGEN file, the scale factor, the data file,\n"
         "the number of time steps, dt, alpha and the scheme are read from standard input.\n"
         "\n"
         "Options:\n"
         "  --solver=frontal|sparse|auto\n"
         "                              the linear solver (default frontal); auto: the one\n"
         "                              whose factorisation costs fewer operations on the mesh\n"
         "  --element-order=auto|given  the frontal solver's element order: the cheaper of the\n"
         "                              given and a front-reducing order (auto, default), or\n"
         "                              the given one\n"
         "  --reuse=lagged|exact        a step whose matrices changed: solved by GMRES on the\n"
         "                              kept factors, factorised only when it does not\n"
         "                              converge (lagged, default), or factorised (exact)\n"
         "  --threads=N                 threads of the solver and of the element systems'\n"
         "                              build (default: the processors available: the\n"
         "                              affinity mask and the cgroup CPU quota)\n"
         "  --steady=TOL                stop after the first step whose du is below TOL\n"
         "  --restart=FILE              go on from the state of a restart file (each run writes\n"
         "                              restart.uvwp on its listing steps and at its end);\n"
         "                              the steps asked for follow the file's step\n"
         "  --continuation=N            the power-law index goes from 1 (step 1) to the\n"
         "                              material's (step N+1) in equal parts\n"
         "  --help                      print this help and exit\n"
         "  --version                   print the version and exit\n"
         "\n" +
         answer_options_help() + "\n" + meshconv::data_options_help() +
         "\n"
         "For example, a shear-thinning run of 40 steps that reads nothing from the console:\n"
         "  " +
         program +
         " --mesh channel.msh --scale 1 --data input.dat --steps 40 --dt 10 --alpha 1 --scheme 3 \\\n"
         "       --material K=10,n=0.5,rho=1000 --nprint 10\n";
}

std::string version_text(const std::string& program) { return program + " 1.1.0\n"; }

}  // namespace uvwp::driver
