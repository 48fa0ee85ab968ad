/*
 * Drives parse_options with literal argument lists and checks both of its outcomes: a filled
 * Options, or a thrown UsageError. Accepted values land in three places: typed members such as
 * solver and threads, the answers map, which keeps its text unconverted, and controls, whose
 * optional entries show whether a value was given. The refusal tests look for a fragment of the
 * message, so the wording quoted here is part of the behaviour being held fixed. Each call gets
 * its own list and returns a fresh result, so the tests share no state.
 */
#include "driver/options.hpp"

#include <gtest/gtest.h>

namespace uvwp::driver {
namespace {

TEST(Options, NoneGiveThePlainDialogue) {
  const Options o = parse_options({});
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.version);
  EXPECT_EQ(o.solver, SolverChoice::Frontal);
  EXPECT_EQ(o.element_order, ElementOrder::Automatic);
  // Zero can only mean that no thread count was given, since --threads=0 itself is refused below.
  EXPECT_EQ(o.threads, 0);
  EXPECT_FALSE(o.steady.has_value());
}

TEST(Options, EachOptionSetsItsValue) {
  const Options o =
      parse_options({"--solver=sparse", "--element-order=given", "--threads=7", "--steady=1e-12", "--version",
                     "--restart=old/restart.uvwp", "--continuation=12"});
  EXPECT_EQ(*o.restart, "old/restart.uvwp");
  EXPECT_EQ(o.continuation, 12);
  EXPECT_EQ(o.solver, SolverChoice::Sparse);
  EXPECT_EQ(o.element_order, ElementOrder::Given);
  EXPECT_EQ(o.threads, 7);
  ASSERT_TRUE(o.steady.has_value());
  EXPECT_EQ(*o.steady, 1e-12);
  EXPECT_TRUE(o.version);
  EXPECT_TRUE(parse_options({"--help"}).help);
  EXPECT_EQ(parse_options({"--solver=auto"}).solver, SolverChoice::Automatic);
}

TEST(Options, RefusedArgumentsNameThemselves) {
  // The list mixes bad values (2x has trailing text, 2.5 is not whole), empty values after the
  // equals sign, an unknown option and a bare word without dashes.
  for (const char* bad :
       {"--solver=dense", "--threads=0", "--threads=2x", "--steady=-1", "--steady=", "--element-order=random",
        "--frobnicate", "input.dat", "--restart=", "--continuation=0", "--continuation=2.5"}) {
    try {
      parse_options({bad});
      // Without this line an accepted argument would throw nothing and the loop would pass
      // silently.
      ADD_FAILURE() << bad << " was accepted";
    } catch (const UsageError& e) {
      // The whole argument must appear in the message, value included, so for --threads=2x the
      // option name alone would not be enough.
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
  }
}

TEST(Options, AnswersAndDataControlsTakeBothForms) {
  // A separate value may begin with one dash, as -2 does after --dt, or be empty, as for --title;
  // the next test shows that a following word with two dashes is not taken as a value.
  const Options o = parse_options({"--mesh", "a.msh", "--steps=7", "--dt", "-2", "--material", "n=0.5,K=3",
                                   "--gravity=0,-9.81,0", "--nprint", "0", "--ngaus=2", "--icoord", "1",
                                   "--tolerances", "1e-3,2e-3,3e-3", "--title", ""});
  EXPECT_EQ(o.answers.at("mesh"), "a.msh");
  EXPECT_EQ(o.answers.at("steps"), "7");
  EXPECT_EQ(o.answers.at("dt"), "-2");  // checked by the dialogue, in its words
  // Slots follow the parameter, not the order typed: n=0.5 comes first in the argument but fills
  // slot 1, and K=3 fills slot 0.
  EXPECT_EQ(o.controls.material[1], 0.5);
  EXPECT_EQ(o.controls.material[0], 3.0);
  EXPECT_FALSE(o.controls.material[7].has_value());
  // The density was not given, so material_record() supplies 1000 for it, while n keeps the 0.5
  // from the command line.
  EXPECT_EQ(o.controls.material_record().density, 1000.0);
  EXPECT_EQ(o.controls.material_record().n, 0.5);
  EXPECT_EQ((*o.controls.gravity)[1], -9.81);
  EXPECT_EQ(*o.controls.nprint, 0);
  EXPECT_EQ(*o.controls.ngaus, 2);
  EXPECT_EQ(*o.controls.icoord, 1);
  EXPECT_EQ((*o.controls.tolerances)[2], 3e-3);
  EXPECT_EQ(*o.controls.title, "");
}

// Each refusal names its option and says why, in the data file reader's terms.
TEST(Options, BadDataControlsAreRefusedByName) {
  struct Case {
    std::vector<std::string> args;
    // A piece of the expected message; rows that begin with the word option also pin how the
    // option and its value are quoted.
    const char* words;
  } cases[] = {
      {{"--material", "K=0"}, "option --material K=0: the consistency K must be greater than 0"},
      {{"--material", "n=-0.5"}, "the power-law index n must be greater than 0"},
      {{"--material", "K=1,rho=0"}, "the density rho must be greater than 0"},
      {{"--material", "nu=3"}, "'nu=3' is not NAME=VALUE"},
      {{"--material", "K"}, "'K' is not NAME=VALUE"},
      {{"--material", "K=abc"}, "'abc' is not a number"},
      {{"--material", "b=-1"}, "does not fit the data file's D10.5 field"},
      {{"--gravity", "0,-9.81"}, "option --gravity 0,-9.81: expected GX,GY,GZ"},
      {{"--gravity", "1e7,0,0"}, "does not fit the data file's F10.3 field"},
      {{"--nprint", "-1"}, "option --nprint -1: the listing interval must be 0 or more"},
      {{"--nprint", "100000"}, "does not fit the data file's I5 field"},
      {{"--nprint", "2.5"}, "option --nprint 2.5: the value must be a whole number"},
      {{"--ngaus", "1"}, "option --ngaus 1: one Gauss point per direction leaves hourglass modes"},
      {{"--ngaus", "4"}, "option --ngaus 4: must be 2 or 3"},
      {{"--icoord", "2"}, "option --icoord 2: must be 0 (Cartesian) or 1 (axisymmetric)"},
      {{"--tolerances", "1,2,x"}, "option --tolerances 1,2,x: 'x' is not a number"},
      {{"--title", std::string(640, 'T')}, "option --title : the title is longer than the 639 characters"},
      {{"--steps"}, "option --steps: a value is missing"},
      {{"--mesh", "--steps=3"}, "option --mesh: a value is missing"},
      {{"--scale="}, "option --scale: a value is missing"},
  };
  // Each row is parsed alone, so a refusal cannot come from another row's arguments.
  for (const Case& c : cases) {
    try {
      parse_options(c.args);
      ADD_FAILURE() << c.args[0] << " was accepted";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace uvwp::driver
