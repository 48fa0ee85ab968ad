// The boundary report on exact slit flows (flow rate, pressure drop, wall
// force and wall shear stress, Newtonian and power law, regular and wavy
// meshes, converging with the mesh), and the groups it is given: from the
// conditions, or from a groups file read against the mesh.
#include "post/boundary_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "boundary/groups_file.hpp"
#include "model/stop.hpp"
#include "post/listing.hpp"
#include "post/steady_residual.hpp"
#include "schemes/flow.hpp"
#include "support/flow_harness.hpp"
#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

std::map<std::string, post::GroupResult> by_name(const std::vector<post::GroupResult>& results) {
  std::map<std::string, post::GroupResult> out;
  for (const auto& r : results) out[r.name] = r;
  return out;
}

// The largest relative error of the slit's report against the exact flow:
// the flow rate through either end, the pressure drop between them, the
// plates' force along x and their mean wall shear stress.
struct SlitReport {
  double flow_rate, pressure_drop, force, wall_shear;
  std::vector<std::string> names;
};

SlitReport slit_report(int ny, double n, double wave) {
  const Slit s = slit_8_long(ny, n, wave);
  // Factorised steps: the report's figures, not the lagged solve's tolerance.
  InProcessRun run(s.flow_case(), 3.0, 10.0, 1.0, driver::SolverChoice::Frontal, 0, driver::Reuse::Exact);
  run.run(120, 1e-13);
  Model& m = run.model();
  const double rho = s.material.rho;
  // The run formed ACTPRESS = P·ρ after its recovery.
  const post::NodalFields fields = post::recover_nodal_fields(m, m, m, run.cache());
  const auto groups = post::groups_from_conditions(m, post::boundary_faces(m));
  const auto results = post::report_groups(m, fields, groups,
                                           post::steady_residual(m, m, m, m, run.cache(), schemes::SCHEME3));
  auto r = by_name(results);

  // Exact: τ_w = ρ·G·H, Q = 2·Lz·∫0^H u dy, ΔP = ρ·(p_in − p_out).
  const double q = (n + 1.0) / n;
  const double Q = 2.0 * s.Lz * n / (n + 1.0) * std::pow(s.G() * rho / s.material.K, 1.0 / n) *
                   std::pow(s.H, q + 1.0) * q / (q + 1.0);
  const double tau_w = rho * s.G() * s.H, drop = rho * (s.p_in - s.p_out), area = s.Lx * s.Lz;
  SlitReport out{};
  for (const auto& g : results) out.names.push_back(g.name);
  auto rel = [](double got, double want) { return std::abs(got - want) / std::abs(want); };
  out.flow_rate = std::max(rel(r["outlet_1"].flow_rate, -Q), rel(r["outlet_2"].flow_rate, Q));
  out.pressure_drop = rel(r["outlet_1"].mean_pressure - r["outlet_2"].mean_pressure, drop);
  // The fluid is pulled back along x by either plate: σ·n along x is −τ_w.
  out.force = std::max(rel(r["wall_1"].force[0], -tau_w * area), rel(r["wall_2"].force[0], -tau_w * area));
  out.wall_shear = std::max(rel(r["wall_1"].mean_wall_shear_stress, tau_w),
                            rel(r["wall_2"].mean_wall_shear_stress, tau_w));
  return out;
}

struct SlitCase {
  const char* name;
  double n, wave;
};

class SlitBoundaryReport : public ::testing::TestWithParam<SlitCase> {};

TEST_P(SlitBoundaryReport, WithinItsLimitAt8AcrossAndConvergingAtSecondOrder) {
  const SlitCase c = GetParam();
  const SlitReport r8 = slit_report(8, c.n, c.wave), r16 = slit_report(16, c.n, c.wave);
  EXPECT_EQ(r8.names, (std::vector<std::string>{"outlet_1", "outlet_2", "wall_1", "wall_2", "symmetry_1",
                                                "symmetry_2"}));
  // The flow rate is the flux of the bilinear velocity: of the exact nodal
  // values of the Newtonian parabola 1/ny² short (1.56 % at 8 across); for
  // n = 0.5 the nodal velocities themselves are short too (1.56 % on the
  // centreline at 8 across: the element's constant rate is that of its
  // middle's stress): 3.5 % for the wavy slit. The pressure drop is the prescribed one exactly; the
  // force and the wall shear, of the nodal reactions, within 1 % at 8 across.
  const struct {
    const char* what;
    double e8, e16, limit8;
  } errors[] = {{"flow rate", r8.flow_rate, r16.flow_rate, 0.036},
                {"pressure drop", r8.pressure_drop, r16.pressure_drop, 1e-12},
                {"wall force", r8.force, r16.force, 0.01},
                {"mean wall shear stress", r8.wall_shear, r16.wall_shear, 0.01}};
  for (const auto& e : errors) {
    EXPECT_LT(e.e8, e.limit8) << e.what;
    if (e.e8 > 1e-5) {
      EXPECT_GE(std::log2(e.e8 / e.e16), 1.8)
          << e.what << ": " << e.e8 << " at 8 across, " << e.e16 << " at 16";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Slits, SlitBoundaryReport,
    ::testing::Values(SlitCase{"newtonian_regular", 1.0, 0.0}, SlitCase{"newtonian_wavy", 1.0, 0.25},
                      SlitCase{"power_law_regular", 0.5, 0.0}, SlitCase{"power_law_wavy", 0.5, 0.25}),
    [](const ::testing::TestParamInfo<SlitCase>& p) { return std::string(p.param.name); });

// Two bricks side by side along x: a groups file's face takes the mesh's
// outward corner order whatever order it is given in, and the report
// measures it so.
TEST(GroupsFile, FacesTakeTheMeshsOutwardOrder) {
  FlowCase c;
  c.mesh.nx = 2;
  c.mesh.map = [](int i, int j, int k, double& x, double& y, double& z) { x = i, y = j, z = k; };
  c.constraints.push_back({1, 4, 0.0});
  InProcessRun run(c, 3.0, 1.0, 1.0);
  const Model& m = run.model();
  const std::vector<post::Face> faces = post::boundary_faces(m);
  EXPECT_EQ(faces.size(), 10u);
  const BoxMesh& b = c.mesh;
  // The face x = 0, given in an order whose right-hand normal points inwards.
  std::istringstream good("uvwp boundary groups\ngroup inlet 1\n" + std::to_string(b.node(0, 0, 0)) + " " +
                          std::to_string(b.node(0, 1, 0)) + " " + std::to_string(b.node(0, 1, 1)) + " " +
                          std::to_string(b.node(0, 0, 1)) + "\n");
  const auto groups = boundary::read_groups_file(good, "g", faces);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].faces.size(), 1u);
  post::NodalFields zero{std::vector<double>(6 * 12, 0.0), std::vector<double>(12, 0.0),
                         std::vector<double>(12, 0.0), std::vector<double>(9 * 12, 0.0)};
  const auto r = post::evaluate_groups(m, zero, groups);
  EXPECT_NEAR(r[0].area, 1.0, 1e-15);
  // The outward normal of x = 0 is −x: check it through the face's corners.
  const post::Face& f = groups[0].faces[0];
  double d1[3], d2[3];
  for (int a = 0; a < 3; ++a) {
    d1[a] = m.CORD(f[2], a + 1) - m.CORD(f[0], a + 1);
    d2[a] = m.CORD(f[3], a + 1) - m.CORD(f[1], a + 1);
  }
  EXPECT_LT(d1[1] * d2[2] - d1[2] * d2[1], 0.0);

  // A face inside the mesh is not one of its boundary faces.
  const std::string inner = std::to_string(b.node(1, 0, 0)) + " " + std::to_string(b.node(1, 1, 0)) + " " +
                            std::to_string(b.node(1, 1, 1)) + " " + std::to_string(b.node(1, 0, 1));
  std::istringstream bad("uvwp boundary groups\ngroup mid 1\n" + inner + "\n");
  try {
    boundary::read_groups_file(bad, "g", faces);
    ADD_FAILURE() << "an inner face taken";
  } catch (const boundary::GroupsFileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "g, line 3: the face of nodes " + inner + " is not a boundary face of the mesh");
  }
}

// Two unit bricks side by side along x, at rest, with p = 0 at node 1.
FlowCase two_bricks() {
  FlowCase c;
  c.mesh.nx = 2;
  c.mesh.map = [](int i, int j, int k, double& x, double& y, double& z) { x = i, y = j, z = k; };
  c.constraints.push_back({1, 4, 0.0});
  return c;
}

// A value of the report that is not finite stops the run as a solution that
// is not finite does: words in res.txt naming the value and its group, and
// neither the step's block nor its rows; report.csv keeps the rows of the
// step before, whole.
TEST(BoundaryReportStop, AValueThatIsNotFiniteStopsInWordsBeforeTheStepsRows) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    std::function<void(Model&, post::NodalFields&)> spoil;
  } cases[] = {
      {"the force x of group in,let, NaN", [&](Model&, post::NodalFields& f) { f.stress[0] = nan; }},
      {"the mean pressure of group in,let, Inf", [&](Model& m, post::NodalFields&) { m.ACTPRESS(1) = inf; }},
      {"the mean pressure of group in,let, -Inf",
       [&](Model& m, post::NodalFields&) { m.ACTPRESS(1) = -inf; }},
      // A coordinate of 1e300 (only at the far end): the areas overflow.
      {"the area of group far, Inf", [&](Model& m, post::NodalFields&) { m.CORD(3, 1) = 1e300; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FlowCase flow = two_bricks();
    InProcessRun run(flow, 3.0, 1.0, 1.0);  // works in a directory of its own
    Model& m = run.model();
    const BoxMesh& b = flow.mesh;
    auto face = [&](int i) {
      return post::Face{b.node(i, 0, 0), b.node(i, 1, 0), b.node(i, 1, 1), b.node(i, 0, 1)};
    };
    ASSERT_EQ(b.node(0, 0, 0), 1);
    ASSERT_EQ(b.node(2, 0, 0), 3);
    auto corners = [&](int i) {
      std::string t;
      for (const int n : face(i)) t += std::to_string(n) + " ";
      return t;
    };
    const std::string in =
        "uvwp boundary groups\ngroup in,let 1\n" + corners(0) + "\ngroup far 1\n" + corners(2) + "\n";
    std::istringstream groups_text(in);
    post::BoundaryReport report(boundary::read_groups_file(groups_text, "g", post::boundary_faces(m)), "g");
    post::NodalFields fields{std::vector<double>(6 * 12, 0.0), std::vector<double>(12, 0.0),
                             std::vector<double>(12, 0.0), std::vector<double>(9 * 12, 0.0)};
    std::ostringstream res, console;
    m.istep = 1;
    report.write(m, fields, post::SteadyResidual{}, res, console);
    const std::string before = read_file("report.csv");
    ASSERT_NE(before.find("\n1,\"in,let\",other,1,0,0,0,0,0,,,0\n1,far,other,1,"), std::string::npos)
        << before;

    c.spoil(m, fields);
    m.istep = 2;
    std::ostringstream stopped;
    try {
      report.write(m, fields, post::SteadyResidual{}, stopped, console);
      ADD_FAILURE() << "written: " << stopped.str();
    } catch (const RunStop& e) {
      EXPECT_EQ(e.how(), RunStop::Reported::Listing);
    }
    EXPECT_EQ(stopped.str(), std::string("  the boundary report is not finite after this step\n") +
                                 "  the first value that is not finite: " + c.what + "\n");
    EXPECT_EQ(read_file("report.csv"), before);
    for (const auto& e : std::filesystem::directory_iterator("."))
      EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
  }
}

// A whole run with a groups file that an editor gave a byte order mark, and
// names with a comma and with quotes: report.csv quotes them as CSV fields
// (12 fields a row), and Python's csv reader, in the report's own check
// against the VTK file, reads them back as the groups file names them.
TEST(BoundaryReportRun, NamesWithACommaOrAQuoteAreQuotedCsvFields) {
  TempDir dir;
  // One unit brick: u = 1 at the nodes of the face x = 0, at rest elsewhere,
  // and p = 0 at node 2.
  std::string mesh = kOneBrickMeshgen;
  for (int n = 1; n <= 8; ++n)
    for (const char c : {'X', 'Y', 'Z'}) {
      char line[40];
      const bool inflow = c == 'X' && (n == 1 || n == 4 || n == 5 || n == 8);
      std::snprintf(line, sizeof line, "VND%8dV%c%17s\n", n, c, inflow ? "1.0" : "0.0");
      mesh += line;
    }
  mesh += "NPRND     2                 0.0\n";
  write_file(dir / "tiny.msh", mesh);
  write_file(dir / "tiny.msh.groups",
             "\xEF\xBB\xBFuvwp boundary groups\ngroup in,let 1\n1 4 8 5\ngroup say\"hi\" 1\n2 3 7 6\n"
             "group bottom 1\n1 2 6 5\n");
  const RunResult r = run_program(dir.path(), "tiny.msh\n1\ninput.dat\n1\n1.0\n1\n3\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string res = read_file(dir / "res.txt");
  EXPECT_NE(res.find("(groups from the groups file tiny.msh.groups)"), std::string::npos) << res;
  EXPECT_NE(res.find("\n say\"hi\"              wall          1.00000E+00"), std::string::npos) << res;
  const std::vector<std::string> rows = read_lines(dir / "report.csv");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].rfind("1,\"in,let\",inlet,1,-1,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].rfind("1,\"say\"\"hi\"\"\",wall,1,0,", 0), 0u) << rows[2];
  EXPECT_EQ(rows[3].rfind("1,bottom,moving_wall,1,0,", 0), 0u) << rows[3];

  const std::string python = "/usr/bin/python3 '" + source_path("tests/run/").string();
  if (run_command(dir.path(), python + "vtk_import.py' >/dev/null 2>&1", "").status != 0)
    GTEST_SKIP() << "no VTK Python module: report.csv is not read back by Python";
  const RunResult check = run_command(dir.path(), python + "report_check.py' . tiny.msh.groups 2>&1", "");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("in,let: area 1 flow -1"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("say\"hi\": area 1 flow 0"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace uvwp::testing
