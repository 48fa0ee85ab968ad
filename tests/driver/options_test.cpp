/*
 * Checks how a list of command-line words becomes an Options record. Each test hands parse_options
 * a vector of words and looks either at the fields it sets or at the text of the UsageError it
 * throws. Valid input is driven through tables of cases in both spellings of an option, and
 * refusals through tables that pair the words with the expected message. The last tests cover what
 * is derived from the options: the arguments passed on to the same job on another mesh, and the
 * reference text that doc/options.md must match.
 */
#include "driver/options.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/test_support.hpp"

namespace uvwp::driver {
namespace {

// With no words at all, every field keeps its default. The 0 of threads and of continuation lies
// outside the ranges the parser accepts (from 1 up), so it can only mean that the option was not
// given. Steady, restart and title are optionals instead, so that not given stays distinct from a
// value, which for the title may even be the empty text.
TEST(Options, NoneGiveThePlainDialogue) {
  const Options o = parse_options({});
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.version);
  EXPECT_EQ(o.solver, SolverChoice::Frontal);
  EXPECT_EQ(o.element_order, ElementOrder::Automatic);
  EXPECT_EQ(o.reuse, Reuse::Lagged);
  EXPECT_EQ(o.threads, 0);
  EXPECT_FALSE(o.steady.has_value());
  EXPECT_FALSE(o.restart.has_value());
  EXPECT_EQ(o.continuation, 0);
  // The answers hold only what was given on the command line, keyed by the option's name without
  // its dashes.
  EXPECT_TRUE(o.answers.empty());
  EXPECT_FALSE(o.controls.title.has_value());
}

// Each kind of value, given as "--name VALUE" and as "--name=VALUE", sets
// the same field to the same value.
TEST(Options, EveryKindOfValueTakesBothForms) {
  // One accepted value. The check receives the whole Options record, so a case can look at
  // whichever field its option sets, and it runs once for each spelling.
  struct Case {
    const char* name;
    const char* value;
    std::function<void(const Options&)> check;
  } cases[] = {
      {"solver", "sparse", [](const Options& o) { EXPECT_EQ(o.solver, SolverChoice::Sparse); }},
      {"solver", "auto", [](const Options& o) { EXPECT_EQ(o.solver, SolverChoice::Automatic); }},
      {"solver", "iterative", [](const Options& o) { EXPECT_EQ(o.solver, SolverChoice::Iterative); }},
      {"element-order", "given", [](const Options& o) { EXPECT_EQ(o.element_order, ElementOrder::Given); }},
      {"reuse", "exact", [](const Options& o) { EXPECT_EQ(o.reuse, Reuse::Exact); }},
      {"threads", "1024", [](const Options& o) { EXPECT_EQ(o.threads, 1024); }},
      {"steady", "1e-12", [](const Options& o) { EXPECT_EQ(o.steady, 1e-12); }},
      {"restart", "old/restart.uvwp", [](const Options& o) { EXPECT_EQ(o.restart, "old/restart.uvwp"); }},
      {"continuation", "1000000", [](const Options& o) { EXPECT_EQ(o.continuation, 1000000); }},
      {"mesh", "a.msh", [](const Options& o) { EXPECT_EQ(o.answers.at("mesh"), "a.msh"); }},
      // An answer is kept as given: the dialogue checks it, in its words.
      {"dt", "-2", [](const Options& o) { EXPECT_EQ(o.answers.at("dt"), "-2"); }},
      {"material", "n=0.5,K=3",
       [](const Options& o) {
         // The place in the array goes by the parameter's name, not by the order given: n comes
         // first in the text and lands in place 1, K comes second and lands in place 0.
         EXPECT_EQ(o.controls.material[1], 0.5);
         EXPECT_EQ(o.controls.material[0], 3.0);
         // A parameter that is not named stays without a value; the default comes in only when
         // material_record() builds the full record, as the density of 1000 shows.
         EXPECT_FALSE(o.controls.material[7].has_value());
         EXPECT_EQ(o.controls.material_record().density, 1000.0);
       }},
      {"gravity", "0,-9.81,0",
       [](const Options& o) {
         EXPECT_EQ(o.controls.gravity, (std::array<double, 3>{0.0, -9.81, 0.0}));
       }},
      {"tolerances", "1e-3,2e-3,3e-3",
       [](const Options& o) {
         EXPECT_EQ(o.controls.tolerances, (std::array<double, 3>{1e-3, 2e-3, 3e-3}));
       }},
      {"nprint", "0", [](const Options& o) { EXPECT_EQ(o.controls.nprint, 0); }},
      {"ngaus", "2", [](const Options& o) { EXPECT_EQ(o.controls.ngaus, 2); }},
      {"icoord", "1", [](const Options& o) { EXPECT_EQ(o.controls.icoord, 1); }},
      {"title", "", [](const Options& o) { EXPECT_EQ(o.controls.title, ""); }},
      {"title", "a = b", [](const Options& o) { EXPECT_EQ(o.controls.title, "a = b"); }},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("--") + c.name;
    // The expectations sit inside the lambdas of the table, so a failure there reports the
    // lambda's line; the trace adds which option and value were being parsed.
    SCOPED_TRACE(name + " " + c.value);
    c.check(parse_options({name, c.value}));
    // The joined form must be split at its first '=' only: "--title=a = b" has to give "a = b",
    // and "--material=n=0.5,K=3" has to keep "n=0.5,K=3" whole. It also covers "--title=", where
    // an empty value is accepted.
    c.check(parse_options({name + "=" + c.value}));
  }
  EXPECT_TRUE(parse_options({"--help"}).help);
  EXPECT_TRUE(parse_options({"-h"}).help);
  EXPECT_TRUE(parse_options({"--version"}).version);
  // A later value overrides an earlier one; a negative number is a value.
  const Options o = parse_options({"--threads", "3", "--steps=7", "--threads=5", "--gravity", "-1,0,0"});
  EXPECT_EQ(o.threads, 5);
  EXPECT_EQ(o.answers.at("steps"), "7");
  // The word "-1,0,0" starts with a dash and is still taken as the value of --gravity, whereas a
  // following word that starts with two dashes leaves the option without a value, as the refusals
  // below show.
  EXPECT_EQ((*o.controls.gravity)[0], -1.0);
}

// Each refusal names the option and its value as given and says why; a
// range is refused with its bounds.
TEST(Options, RefusalsNameTheOptionAndTheRange) {
  // Here the words are the complete message. A refused value is quoted in the spelling used, with
  // a space or with '='; a missing value names the option alone, so "--steady=" is reported as
  // "option --steady". The --petsc case depends on two options together, and its message has no
  // "option" prefix.
  struct Case {
    std::vector<std::string> args;
    const char* words;
  } cases[] = {
      {{"--threads", "2000"}, "option --threads 2000: the value must be a whole number from 1 to 1024"},
      {{"--threads=0"}, "option --threads=0: the value must be a whole number from 1 to 1024"},
      {{"--threads=2x"}, "option --threads=2x: the value must be a whole number from 1 to 1024"},
      {{"--continuation", "1000001"},
       "option --continuation 1000001: the value must be a whole number from 1 to 1000000"},
      {{"--continuation=2.5"},
       "option --continuation=2.5: the value must be a whole number from 1 to 1000000"},
      {{"--steady", "-1"}, "option --steady -1: the value must be a positive number"},
      {{"--steady=fast"}, "option --steady=fast: the value must be a positive number"},
      {{"--solver", "dense"}, "option --solver dense: the solver is frontal, sparse, auto or iterative"},
      {{"--solver=sparse", "--petsc=-pc_type lu"},
       "--petsc gives PETSc's options to --solver=iterative, and the solver is not iterative"},
      {{"--element-order=random"}, "option --element-order=random: the element order is auto or given"},
      {{"--reuse", "both"}, "option --reuse both: the reuse is lagged or exact"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--frobnicate=3"}, "unknown option --frobnicate=3"},
      {{"input.dat"}, "unknown option input.dat"},
      {{"--threadsx=3"}, "unknown option --threadsx=3"},
      {{"--help=yes"}, "option --help=yes: --help takes no value"},
      {{"--threads"}, "option --threads: a value is missing"},
      {{"--steady="}, "option --steady: a value is missing"},
      {{"--restart", "--threads=2"}, "option --restart: a value is missing"},
      {{"--steps"}, "option --steps: a value is missing"},
      {{"--mesh", "--steps=3"}, "option --mesh: a value is missing"},
      {{"--scale="}, "option --scale: a value is missing"},
      {{"--material="}, "option --material: a value is missing"},
  };
  for (const Case& c : cases) {
    try {
      parse_options(c.args);
      // Reached only when nothing was thrown; the failure is recorded and the loop goes on to the
      // next case.
      ADD_FAILURE() << c.args[0] << " was accepted";
    } catch (const UsageError& e) {
      // An exact comparison, so changing any character of a message means changing this table too.
      EXPECT_STREQ(e.what(), c.words);
    }
  }
}

// Each refusal of a data-file value names its option and says why, in the
// data file reader's terms.
TEST(Options, BadDataControlsAreRefusedByName) {
  // Here the words are only a piece of the message, searched for below, so a case may leave out
  // the prefix or the explanation that follows.
  struct Case {
    std::vector<std::string> args;
    const char* words;
  } cases[] = {
      {{"--material", "K=0"}, "option --material K=0: the consistency K must be greater than 0"},
      {{"--material=n=-0.5"}, "option --material=n=-0.5: the power-law index n must be greater than 0"},
      {{"--material", "K=1,rho=0"}, "the density rho must be greater than 0"},
      {{"--material", "nu=3"}, "'nu=3' is not NAME=VALUE"},
      {{"--material", "K"}, "'K' is not NAME=VALUE"},
      {{"--material", "K=abc"}, "'abc' is not a number"},
      {{"--material", "b=-1"}, "does not fit the data file's D10.5 field"},
      {{"--gravity", "0,-9.81"}, "option --gravity 0,-9.81: expected GX,GY,GZ"},
      {{"--gravity", "1e7,0,0"}, "does not fit the data file's F10.3 field"},
      {{"--nprint", "-1"}, "option --nprint -1: the listing interval must be 0 or more"},
      {{"--nprint", "100000"},
       "option --nprint 100000: the value does not fit the data file's I5 field (-9999 to 99999)"},
      {{"--nprint", "2.5"}, "option --nprint 2.5: the value must be a whole number"},
      {{"--ngaus", "1"}, "option --ngaus 1: one Gauss point per direction leaves hourglass modes"},
      {{"--ngaus", "4"}, "option --ngaus 4: must be 2 or 3"},
      {{"--icoord=2"}, "option --icoord=2: must be 0 (Cartesian) or 1 (axisymmetric)"},
      {{"--tolerances", "1,2,x"}, "option --tolerances 1,2,x: 'x' is not a number"},
      // A title too long to repeat is left out of the words.
      {{"--title", std::string(640, 'T')}, "option --title: the title is longer than the 639 characters"},
      {{"--title", "a\nb"}, "option --title: the title must be one line"},
  };
  for (const Case& c : cases) {
    try {
      parse_options(c.args);
      ADD_FAILURE() << c.args[0] << " was accepted";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
    }
  }
  // The longest title its record holds is taken.
  EXPECT_EQ(parse_options({"--title", std::string(639, 'T')}).controls.title->size(), 639u);
}

// The error estimate's meshes: 2 when bare, else only as --error-estimate=N,
// so that the word after it is never taken as its value.
TEST(Options, TheErrorEstimateTakesTwoMeshesBareAndThreeWhenAsked) {
  // 0 stands for no estimate asked for; otherwise the field is the number of meshes.
  EXPECT_EQ(parse_options({}).error_estimate, 0);
  EXPECT_EQ(parse_options({"--error-estimate"}).error_estimate, 2);
  EXPECT_EQ(parse_options({"--error-estimate=3"}).error_estimate, 3);
  // The word after the bare option is parsed as an option of its own, so the 3 belongs to --steps
  // and the estimate stays at 2 meshes.
  EXPECT_EQ(parse_options({"--error-estimate", "--steps", "3"}).error_estimate, 2);
  // The second case is the other side of that rule: a separate 3 is not taken as the value and is
  // refused as an unknown option. The third is refused for the combination with a restart.
  const struct {
    std::vector<std::string> args;
    const char* words;
  } refused[] = {
      {{"--error-estimate=4"}, "option --error-estimate=4: the meshes are 2 or 3"},
      {{"--error-estimate", "3"}, "unknown option 3"},
      {{"--error-estimate", "--restart=r.uvwp"}, "a restart cannot be estimated"},
  };
  for (const auto& r : refused) {
    try {
      parse_options(r.args);
      ADD_FAILURE() << r.args[0] << " was accepted";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(r.words), std::string::npos) << e.what();
    }
  }
}

// The same job on another mesh: every option but the estimate and the
// dialogue's answers, in both forms, as given.
TEST(Options, TheJobsArgumentsLeaveOutTheEstimateAndTheAnswers) {
  // Mixes both spellings among the options to drop as well as those to keep. When an option given
  // as two words is dropped, its value must go with it: a leftover "a.mgn" would be refused as an
  // unknown option when the list is parsed again.
  const Options o = parse_options({"--mesh", "a.mgn", "--solver=sparse", "--error-estimate=3", "--scale=1",
                                   "--material", "K=10,n=0.5", "--steps", "4", "--dt=2", "--title", "t",
                                   "--alpha", "1", "--scheme=3", "--data", "input.dat", "--steady=1e-9"});
  // What remains keeps its order and its spelling: "--solver=sparse" is still one word, and
  // "--material" and its value are still two.
  EXPECT_EQ(job_arguments(o), (std::vector<std::string>{"--solver=sparse", "--material", "K=10,n=0.5",
                                                        "--title", "t", "--steady=1e-9"}));
}

// The manual's option reference is the table's.
TEST(Options, TheReferenceInDocIsTheTables) {
  const std::string expected = reference_text("uvwp");
  // The whole file is compared with the generated text, so a change to the table of options needs
  // the same change in the document. Comparing inside EXPECT_TRUE keeps both long texts out of the
  // failure's own output, and the message then prints the expected one once, ready to be copied.
  EXPECT_TRUE(expected == testing::read_file(testing::source_path("doc/options.md")))
      << "doc/options.md differs from the table of options in src/driver/options.cpp; it should read:\n"
      << expected;
}

}  // namespace
}  // namespace uvwp::driver
