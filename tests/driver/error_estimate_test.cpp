// The estimate's arithmetic and its reading of the reports: the last step of
// a report.csv by its header names, the numbers matched across the meshes,
// Richardson's extrapolation with the observed and the calibrated order, and
// the warnings.
#include "driver/error_estimate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace uvwp::driver {
namespace {

TEST(ErrorEstimate, ReadsTheLastStepOfAReportByItsHeaderNames) {
  // Columns in another order and one more than the estimate reads.
  std::istringstream csv(
      "group,step,kind,force_z,force_y,force_x,mean_pressure,flow_rate\n"
      "inlet,3,inlet,0,0,1,10,-2\n"
      "outlet,3,outlet,0,0,-1,0,2\n"
      "inlet,5,inlet,0.5,0.25,2,20,-1.5\n"
      "outlet,5,outlet,0,0,-2,1,1.5\n");
  const std::vector<ReportRow> rows = last_step_rows(csv, "report.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].group, "inlet");
  EXPECT_EQ(rows[0].flow_rate, -1.5);
  EXPECT_EQ(rows[0].mean_pressure, 20.0);
  EXPECT_EQ(rows[0].force, (std::array<double, 3>{2.0, 0.25, 0.5}));
  EXPECT_EQ(rows[1].mean_pressure, 1.0);

  const struct {
    const char* text;
    const char* words;
  } refused[] = {
      {"step,group,flow_rate,force_x,force_y,force_z\n1,a,1,0,0,0\n", "no column mean_pressure"},
      {"step,group,flow_rate,mean_pressure,force_x,force_y,force_z\n", "holds no step"},
      {"step,group,flow_rate,mean_pressure,force_x,force_y,force_z\n1,a,x,0,0,0,0\n",
       "line 2: \"x\" is not a number"},
      {"", "is empty"},
  };
  for (const auto& r : refused) {
    std::istringstream in(r.text);
    try {
      last_step_rows(in, "report.csv");
      ADD_FAILURE() << r.text << " was read";
    } catch (const EstimateError& e) {
      EXPECT_NE(std::string(e.what()).find(r.words), std::string::npos) << e.what();
    }
  }
}

TEST(ErrorEstimate, MatchesTheGroupsOfEveryMeshAndTakesTheDropsFromInflowToOutflow) {
  const std::vector<ReportRow> given{{"in", -2.0, 10.0, {1, 0, 0}},
                                     {"wall", 0.0, 5.0, {0, 0, 0}},
                                     {"out", 2.0, 1.0, {-1, 0, 0}},
                                     {"only_here", 0.0, 0.0, {0, 0, 0}}};
  const std::vector<ReportRow> fine{
      {"out", 2.0, 0.5, {-1, 0, 0}}, {"in", -2.0, 9.0, {1, 0, 0}}, {"wall", 0.0, 4.0, {0, 0, 0}}};
  const std::vector<Quantity> q = report_quantities({given, fine});
  ASSERT_EQ(q.size(), 3u * 5u + 1u) << "five numbers of each group on both meshes, and one drop";
  EXPECT_EQ(q[0].name, "in flow_rate");
  EXPECT_EQ(q[6].name, "wall mean_pressure");
  EXPECT_EQ(q[6].values, (std::vector<double>{5.0, 4.0}));
  EXPECT_EQ(q.back().name, "pressure drop in to out");
  EXPECT_EQ(q.back().kind, Kind::PressureDrop);
  EXPECT_EQ(q.back().values, (std::vector<double>{9.0, 8.5}));
}

// f(h) = 100 + 30 h^2 + 10 h^3 at h = 1, 1/2, 1/4: the observed order is near
// 2, and the given mesh's error (40 of 140) is found within a few percent.
TEST(ErrorEstimate, ExtrapolatesWithTheObservedOrderOfThreeMeshesAndTheCalibratedOneOfTwo) {
  auto f = [](double h) { return 100.0 + 30.0 * h * h + 10.0 * h * h * h; };
  const Quantity three{"outlet flow_rate", Kind::FlowRate, {f(1), f(0.5), f(0.25)}};
  const Estimate e3 = estimate(three, 140.0);
  EXPECT_TRUE(e3.observed);
  EXPECT_NEAR(e3.order, 2.2, 0.1);
  EXPECT_NEAR(e3.error, 40.0, 2.0);
  EXPECT_NEAR(e3.extrapolated, 100.0, 2.0);
  EXPECT_TRUE(e3.warned) << "40 of 100 is far above 5 %";

  const Quantity two{"outlet flow_rate", Kind::FlowRate, {f(1), f(0.5)}};
  const Estimate e2 = estimate(two, 140.0);
  EXPECT_FALSE(e2.observed);
  EXPECT_EQ(e2.order, calibrated_order(Kind::FlowRate));
  EXPECT_NEAR(e2.error, 40.0, 40.0 / 2);  // within a factor 2 with the assumed order
}

TEST(ErrorEstimate, WarnsOfLargeErrorsAndOfOrdersThatCannotBeTrusted) {
  const struct {
    const char* what;
    std::vector<double> values;
    double scale;
    bool warned;
    const char* words;
  } cases[] = {
      {"converged to 1 %", {101.0, 100.25, 100.0625}, 101.0, false, ""},
      {"coarse: 20 % off", {120.0, 105.0, 101.25}, 120.0, true, "estimated error"},
      {"the differences change sign", {100.0, 110.0, 105.0}, 110.0, true, "change sign"},
      {"order above 4", {100.0, 110.0, 110.1}, 110.0, true, "outside 0.5 to 4"},
      {"the same on every mesh", {2.0, 2.0 + 1e-12, 2.0}, 2.0, false, ""},
      // A number near 0 among large ones of its kind: 1 % of the kind's
      // largest is the value its error is measured against.
      {"an outlet's mean pressure of about 0", {0.05, -0.02, 0.01}, 16000.0, false, ""},
  };
  // A number that is 0 on both meshes, as every one of its kind.
  const Estimate zero = estimate({"walls flow_rate", Kind::FlowRate, {0.0, 0.0}}, 0.0);
  EXPECT_FALSE(zero.warned) << zero.note;
  EXPECT_EQ(zero.relative, 0.0);
  for (const auto& c : cases) {
    const Estimate e = estimate({"n", Kind::MeanPressure, c.values}, c.scale);
    EXPECT_EQ(e.warned, c.warned) << c.what << ": " << e.note;
    EXPECT_NE(e.note.find(c.words), std::string::npos) << c.what << ": " << e.note;
  }
}

}  // namespace
}  // namespace uvwp::driver
