// The warning that the pressure cannot be trusted: present where it is wrong
// (a locked scheme 1, the corner of a lid that ends at corners at rest) and
// absent on sound scheme-3 runs.
#include "post/pressure_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "support/flow_harness.hpp"

namespace uvwp::testing {
namespace {

// The cavity with the lid's speed on its corner nodes too.
FlowCase cavity_lid_on_corners() {
  FlowCase c = lid_driven_cavity(8);
  for (Constraint& k : c.constraints) {
    const int i = (k.node - 1) % 9, j = ((k.node - 1) / 9) % 9;
    if (j == 8 && (i == 0 || i == 8) && k.code == 1) k.value = 1.0;
  }
  return c;
}

FlowCase box_at_rest() {
  FlowCase c;
  c.mesh.nx = c.mesh.ny = 8;
  c.mesh.map = [](int i, int j, int k, double& x, double& y, double& z) {
    x = i / 8.0, y = j / 8.0, z = k / 8.0;
  };
  c.grav[1] = -9.81;
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= 8; ++j)
      for (int i = 0; i <= 8; ++i) {
        const int n = c.mesh.node(i, j, k);
        if (i == 0 || i == 8 || j == 0 || j == 8) {
          c.constraints.push_back({n, 1, 0.0});
          c.constraints.push_back({n, 2, 0.0});
        }
        c.constraints.push_back({n, 3, 0.0});
      }
  c.constraints.push_back({c.mesh.node(4, 8, 0), 4, 0.0});
  return c;
}

struct Case {
  const char* name;
  std::function<FlowCase()> make;
  double scheme;
  const char* warning;  // a part of the warning, nullptr for none
};

class PressureWarning : public ::testing::TestWithParam<Case> {};

TEST_P(PressureWarning, OnlyWhereThePressureIsWrong) {
  const Case& c = GetParam();
  InProcessRun run(c.make(), c.scheme, 10.0, 1.0);
  run.run(120, 1e-13);
  const Model& m = run.model();
  const post::NodalFields fields = post::recover_nodal_fields(m, m, m, run.cache());
  const post::PressureCheck check = post::check_pressure(m, fields, post::boundary_faces(m));
  const std::string warning = post::pressure_warning(m, check);
  if (c.warning == nullptr) {
    EXPECT_EQ(warning, "") << c.name;
  } else {
    EXPECT_NE(warning.find(c.warning), std::string::npos) << c.name << ": " << warning;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PressureWarning,
    ::testing::Values(
        Case{"locked_wavy_slit_scheme1", [] { return slit_8_long(8, 1.0, 0.3).flow_case(); }, 1.0,
             ": use scheme 3"},
        Case{"locked_wavy_power_law_slit_scheme2", [] { return slit_8_long(8, 0.5, 0.25).flow_case(); }, 2.0,
             "the force balance of the whole fluid"},
        Case{"wavy_slit_scheme3", [] { return slit_8_long(8, 1.0, 0.3).flow_case(); }, 3.0, nullptr},
        Case{"wavy_power_law_slit_scheme3", [] { return slit_8_long(8, 0.5, 0.25).flow_case(); }, 3.0,
             nullptr},
        Case{"regular_slit_scheme1", [] { return slit_8_long(8, 1.0, 0.0).flow_case(); }, 1.0, nullptr},
        Case{"cavity_scheme3", cavity_lid_on_corners, 3.0, nullptr},
        Case{"box_at_rest_scheme3", box_at_rest, 3.0, nullptr},
        Case{"cavity_corners_at_rest_scheme3", [] { return lid_driven_cavity(8); }, 3.0,
             "the pressure is not resolved at nodes"}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// The nodes named first are those of the two corner elements where the lid
// meets the side walls at rest, and the pressure there grows in proportion
// to dt.
TEST(PressureWarning, NamesTheCornerNodesWhosePressureGrowsWithDt) {
  const BoxMesh mesh = lid_driven_cavity(8).mesh;
  auto in_a_corner_element = [&](int n) {
    for (int k = 0; k <= 1; ++k)
      for (int j : {7, 8})
        for (int i : {0, 1, 7, 8})
          if (n == mesh.node(i, j, k)) return true;
    return false;
  };
  double pressure[2] = {};
  for (int i = 0; i < 2; ++i) {
    InProcessRun run(lid_driven_cavity(8), 3.0, i == 0 ? 1.0 : 10.0, 1.0);
    run.run(60, 1e-13);
    const Model& m = run.model();
    const post::NodalFields fields = post::recover_nodal_fields(m, m, m, run.cache());
    const post::PressureCheck check = post::check_pressure(m, fields, post::boundary_faces(m));
    ASSERT_GE(check.unresolved.size(), 4u);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(in_a_corner_element(check.unresolved[static_cast<std::size_t>(k)]));
    pressure[i] = std::abs(run.phys(check.unresolved[0]));
  }
  EXPECT_NEAR(pressure[1] / pressure[0], 10.0, 0.1);
}

// Through the program: the locked run's warning on the console and at the
// end of res.txt, and none for the same slit with scheme 3.
TEST(PressureWarning, OnTheConsoleAndInTheListingOfAWholeRun) {
  for (const int scheme : {1, 3}) {
    TempDir dir;
    write_file(dir / "tiny.msh", kOneBrickMeshgen);
    write_file(dir / "slit.dat", data_file_text(slit_8_long(8, 1.0, 0.3).flow_case()));
    const RunResult r =
        run_program(dir.path(), "tiny.msh\n1\nslit.dat\n30\n10\n1\n" + std::to_string(scheme) + "\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string res = read_file(dir / "res.txt");
    const std::string words = "warning: the pressure does not balance the flow";
    EXPECT_EQ(r.out.find(words) != std::string::npos, scheme == 1) << r.out.substr(r.out.size() - 400);
    EXPECT_EQ(res.find("\n  " + words) != std::string::npos, scheme == 1);
    if (scheme == 1) {
      EXPECT_NE(res.substr(res.rfind(words)).find(": use scheme 3\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace uvwp::testing
