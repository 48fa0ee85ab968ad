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
  EXPECT_EQ(o.threads, 0);
  EXPECT_FALSE(o.steady.has_value());
}

TEST(Options, EachOptionSetsItsValue) {
  const Options o = parse_options(
      {"--solver=sparse", "--element-order=given", "--threads=7", "--steady=1e-12", "--version"});
  EXPECT_EQ(o.solver, SolverChoice::Sparse);
  EXPECT_EQ(o.element_order, ElementOrder::Given);
  EXPECT_EQ(o.threads, 7);
  ASSERT_TRUE(o.steady.has_value());
  EXPECT_EQ(*o.steady, 1e-12);
  EXPECT_TRUE(o.version);
  EXPECT_TRUE(parse_options({"--help"}).help);
}

TEST(Options, RefusedArgumentsNameThemselves) {
  for (const char* bad : {"--solver=dense", "--threads=0", "--threads=2x", "--steady=-1",
                          "--steady=", "--element-order=random", "--frobnicate", "input.dat"}) {
    try {
      parse_options({bad});
      ADD_FAILURE() << bad << " was accepted";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace uvwp::driver
