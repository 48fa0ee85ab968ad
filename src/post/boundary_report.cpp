#include "post/boundary_report.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "boundary/groups_file.hpp"
#include "boundary/quad_face.hpp"
#include "model/axis.hpp"
#include "model/stop.hpp"
#include "records/console.hpp"
#include "records/replaced_file.hpp"

namespace uvwp::post {

namespace {

constexpr const char* kCsvHeader =
    "step,group,area,flow_rate,mean_pressure,force_x,force_y,force_z,mean_wall_shear_stress,"
    "max_wall_shear_stress\n";

// The fields at a point of a face: its geometry, P·ρ, stress (3 × 3).
struct FieldPoint {
  boundary::FacePoint at;
  double p = 0.0, s[3][3] = {};
};

// The point (s, t) of face f (boundary/quad_face.hpp).
FieldPoint field_point(const Model& m, const NodalFields& fields, const Face& f, double s, double t) {
  const int row[6] = {0, 1, 2, 0, 0, 1}, col[6] = {0, 1, 2, 1, 2, 2};
  FieldPoint q;
  q.at = boundary::face_point(face_corners(m, f), s, t);
  for (std::size_t i = 0; i < 4; ++i) {
    const int n = f[i];
    q.p += q.at.N[i] * m.ACTPRESS(n);
    for (int k = 0; k < 6; ++k) q.s[row[k]][col[k]] += q.at.N[i] * fields.sigma(n, k + 1);
  }
  for (int k = 3; k < 6; ++k) q.s[col[k]][row[k]] = q.s[row[k]][col[k]];
  return q;
}

// |σ·n − (n·σ·n)·n| and σ·n for the unit normal n.
double wall_shear(const FieldPoint& q, const boundary::Point& n, double traction[3]) {
  for (int a = 0; a < 3; ++a) traction[a] = q.s[a][0] * n[0] + q.s[a][1] * n[1] + q.s[a][2] * n[2];
  const double tn = traction[0] * n[0] + traction[1] * n[1] + traction[2] * n[2];
  double sq = 0.0;
  for (int a = 0; a < 3; ++a) sq += (traction[a] - tn * n[a]) * (traction[a] - tn * n[a]);
  return std::sqrt(sq);
}

// The flow rate through face f: ∫ w·u_c·n dA with the flow-rate weight w and
// the end-corrected velocity
//   u_c = u_h + ½·Σ_a N_a·L_a·(x − x_a),
// u_h the bilinear interpolant of the nodal velocities, N_a the face's shape
// functions, L_a the recovered velocity gradient at corner a. u_c is the mean
// of u_h and of the interpolated Taylor expansions u_a + L_a·(x − x_a), whose
// errors against a quadratic field are equal and opposite: u_c reproduces a
// quadratic velocity, where the flux of u_h (the trapezoid rule across the
// face) is short by h²/12 of the field's second derivative. The integrand is
// of degree 3 in s and t on a plane face with w = 1 and of degree 4 with
// w ∝ r: a 3 × 3 Gauss rule. A component prescribed at the four corners to
// one value (a wall, a lid, a symmetry plane's normal component, a plug) is
// that value all over the face and takes no correction: there the recovered
// gradients would only carry the flow beside the face into it (at a wall's
// corner with an inlet, the inlet's shear).
double face_flow_rate(const Model& m, const NodalFields& fields,
                      const std::vector<std::array<char, 3>>& given, const Face& f,
                      const FlowRateWeight& weight) {
  const boundary::Corners x = face_corners(m, f);
  const boundary::Gauss3 rule = boundary::gauss_3();
  double corrected[3];
  for (int c = 0; c < 3; ++c) {
    bool uniform = true;
    for (const int n : f)
      uniform = uniform && given[static_cast<std::size_t>(n)][static_cast<std::size_t>(c)] &&
                m.VEL(c * m.nnp + n) == m.VEL(c * m.nnp + f[0]);
    corrected[c] = uniform ? 0.0 : 0.5;
  }
  double q = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const boundary::FacePoint p = boundary::face_point(x, rule.point[i], rule.point[j]);
      double u[3] = {};
      for (std::size_t a = 0; a < 4; ++a) {
        const int n = f[a];
        const double dx[3] = {p.x[0] - m.CORD(n, 1), p.x[1] - m.CORD(n, 2), p.x[2] - m.CORD(n, 3)};
        for (int c = 0; c < 3; ++c) {
          const double Ldx = fields.gradient(n, c, 0) * dx[0] + fields.gradient(n, c, 1) * dx[1] +
                             fields.gradient(n, c, 2) * dx[2];
          u[c] += p.N[a] * (m.VEL(c * m.nnp + n) + corrected[c] * Ldx);
        }
      }
      // u·(∂x/∂s × ∂x/∂t) = u·n dA per ds·dt.
      q += rule.weight[i] * rule.weight[j] * weight(p.x[0]) *
           (u[0] * p.dA[0] + u[1] * p.dA[1] + u[2] * p.dA[2]);
    }
  return q;
}

std::string number(double v, const char* format) {
  char text[40];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// The larger of a and b, and a NaN if either is one (std::max passes over a
// NaN in b).
double larger(double a, double b) { return std::isnan(b) || b > a ? b : a; }

// A name as a CSV field: as it is, or, when it holds a comma, a quote or a
// line break, in double quotes with each quote doubled.
std::string csv_field(const std::string& name) {
  if (name.find_first_of(",\"\n\r") == std::string::npos) return name;
  std::string field = "\"";
  for (const char c : name) field.append(c == '"' ? 2 : 1, c);
  return field + "\"";
}

// The words of a value that is not finite, alike on every machine (a NaN's
// sign is not).
const char* non_finite_word(double v) { return std::isnan(v) ? "NaN" : v > 0.0 ? "Inf" : "-Inf"; }

// The pressure drop from a group with a net inflow to one with a net outflow.
struct PressureDrop {
  const GroupResult *in, *out;
  double drop;
};

// Every pair of a group with a net inflow and one with a net outflow, in the
// order of the groups.
std::vector<PressureDrop> pressure_drops(const std::vector<GroupResult>& results) {
  double largest = 0.0;
  for (const GroupResult& r : results) largest = std::max(largest, std::abs(r.flow_rate));
  std::vector<PressureDrop> drops;
  for (const GroupResult& in : results) {
    if (!(in.flow_rate < -1e-9 * largest)) continue;
    for (const GroupResult& out : results)
      if (out.flow_rate > 1e-9 * largest) drops.push_back({&in, &out, in.mean_pressure - out.mean_pressure});
  }
  return drops;
}

// A report value that is not finite stops the run, as a solution that is not
// finite does, before the step's block or row is written: res.txt names the
// first such value, its group and its words.
void stop_unless_finite(const std::vector<GroupResult>& results, const std::vector<PressureDrop>& drops,
                        std::ostream& res) {
  std::string first;
  for (const GroupResult& r : results) {
    const std::pair<const char*, double> values[] = {{"the area", r.area},
                                                     {"the flow rate", r.flow_rate},
                                                     {"the mean pressure", r.mean_pressure},
                                                     {"the force x", r.force[0]},
                                                     {"the force y", r.force[1]},
                                                     {"the force z", r.force[2]},
                                                     {"the mean wall shear stress", r.mean_wall_shear_stress},
                                                     {"the max wall shear stress", r.max_wall_shear_stress}};
    for (const auto& [what, v] : values)
      if (first.empty() && !std::isfinite(v))
        first = std::string(what) + " of group " + r.name + ", " + non_finite_word(v);
  }
  for (const PressureDrop& d : drops)
    if (first.empty() && !std::isfinite(d.drop))
      first = "the pressure drop from " + d.in->name + " to " + d.out->name + ", " + non_finite_word(d.drop);
  if (first.empty()) return;
  res << "  the boundary report is not finite after this step\n";
  res << "  the first value that is not finite: " << first << '\n';
  res.flush();
  throw RunStop(RunStop::Reported::Listing, "the boundary report is not finite");
}

}  // namespace

std::vector<GroupResult> evaluate_groups(const Model& m, const NodalFields& fields,
                                         const std::vector<BoundaryGroup>& groups, double p_ref) {
  const std::array<std::array<double, 2>, 4> gauss = boundary::gauss_2x2();
  const FlowRateWeight weight(m, m);
  // The velocity components prescribed at each node.
  std::vector<std::array<char, 3>> given(static_cast<std::size_t>(m.nnp) + 1, {0, 0, 0});
  for (int i = 1; i <= m.nbc; ++i)
    if (m.JBC(i) >= 1 && m.JBC(i) <= 3 && m.IBC(i) >= 1 && m.IBC(i) <= m.nnp)
      given[static_cast<std::size_t>(m.IBC(i))][static_cast<std::size_t>(m.JBC(i) - 1)] = 1;
  if (axisymmetric(m))  // the layer carries w = 0 at every node
    for (auto& g : given) g[2] = 1;
  std::vector<GroupResult> results;
  for (const BoundaryGroup& group : groups) {
    GroupResult r;
    r.name = group.name;
    double pressure = 0.0, shear = 0.0;
    for (const Face& f : group.faces) {
      r.flow_rate += face_flow_rate(m, fields, given, f, weight);
      for (const auto& st : gauss) {
        const FieldPoint q = field_point(m, fields, f, st[0], st[1]);
        // The Gauss weights are 1. A degenerate point adds nothing; one whose
        // arithmetic overflowed adds its NaN or Inf, which stops the report.
        const double dA = boundary::length(q.at.dA);
        if (dA == 0.0) continue;
        const boundary::Point n = boundary::divided(q.at.dA, dA);
        double t[3];
        const double tau = wall_shear(q, n, t);
        // The body's area element: with icoord = 1 the layer's face stands for
        // the surface of revolution, weighted as the flow rate.
        const double wdA = weight(q.at.x[0]) * dA;
        r.area += wdA;
        pressure += q.p * wdA;
        for (int a = 0; a < 3; ++a) r.force[a] += t[a] * wdA;
        shear += tau * wdA;
        r.max_wall_shear_stress = larger(r.max_wall_shear_stress, tau);
        boundary::Point relative, extra;
        for (int a = 0; a < 3; ++a) {
          relative[a] = t[a] + p_ref * n[a];
          extra[a] = t[a] + q.p * n[a];
        }
        r.traction += boundary::length(relative) * wdA;
        r.extra_traction += boundary::length(extra) * wdA;
      }
      for (std::size_t a = 0; a < 4; ++a) {
        const FieldPoint q = field_point(m, fields, f, boundary::kCornerS[a], boundary::kCornerT[a]);
        const double dA = boundary::length(q.at.dA);
        if (dA == 0.0) continue;
        const boundary::Point n = boundary::divided(q.at.dA, dA);
        double t[3];
        r.max_wall_shear_stress = larger(r.max_wall_shear_stress, wall_shear(q, n, t));
      }
    }
    // Over a revolution the radial and hoop parts of the force cancel: only
    // the axial one (y) is left.
    if (axisymmetric(m)) r.force[0] = r.force[2] = 0.0;
    if (r.area > 0.0) {
      r.mean_pressure = pressure / r.area;
      r.mean_wall_shear_stress = shear / r.area;
    }
    results.push_back(r);
  }
  return results;
}

BoundaryReport BoundaryReport::for_run(const Model& m, const std::string& meshgen_file, std::ostream& console,
                                       std::ostream& res) {
  const std::vector<Face> faces = boundary_faces(m);
  const std::string name = boundary::groups_file_name(meshgen_file);
  std::error_code ec;
  if (!meshgen_file.empty() && std::filesystem::is_regular_file(name, ec)) {
    std::ifstream in(name);
    try {
      return BoundaryReport(boundary::read_groups_file(in, name, faces), "the groups file " + name);
    } catch (const boundary::GroupsFileError& e) {
      const std::string line =
          std::string("warning: ") + e.what() + "; the boundary report takes the groups of the conditions";
      records::say(console, line);
      res << "  " << line << '\n';
    }
  }
  return BoundaryReport(groups_from_conditions(m, faces), "the conditions");
}

void BoundaryReport::write(const Model& m, const NodalFields& fields, std::ostream& res,
                           std::ostream& console) {
  const std::vector<GroupResult> results = evaluate_groups(m, fields, groups_);
  const std::vector<PressureDrop> drops = pressure_drops(results);
  stop_unless_finite(results, drops, res);
  res << "\n boundary report of step " << m.istep << " (groups from " << source_ << ")\n\n"
      << " group                         area     flow rate mean pressure       force x       force y"
         "       force z  mean wall shear  max wall shear\n";
  for (const GroupResult& r : results) {
    std::string line = " " + r.name;
    if (line.size() < 21) line.resize(21, ' ');
    for (double v : {r.area, r.flow_rate, r.mean_pressure, r.force[0], r.force[1], r.force[2]})
      line += number(v, " %13.5E");
    line += number(r.mean_wall_shear_stress, "    %13.5E") + number(r.max_wall_shear_stress, "   %13.5E");
    res << line << '\n';
    csv_ += std::to_string(m.istep) + "," + csv_field(r.name);
    for (double v : {r.area, r.flow_rate, r.mean_pressure, r.force[0], r.force[1], r.force[2],
                     r.mean_wall_shear_stress, r.max_wall_shear_stress})
      csv_ += number(v, ",%.10g");
    csv_ += '\n';
  }
  // The drop from each group with a net inflow to each with a net outflow.
  for (std::size_t i = 0; i < drops.size(); ++i)
    res << (i == 0 ? "\n" : "") << " pressure drop from " << drops[i].in->name << " to " << drops[i].out->name
        << ":" << number(drops[i].drop, " %13.5E") << " at the flow rate"
        << number(drops[i].out->flow_rate, " %13.5E") << '\n';
  res << '\n';
  try {
    records::ReplacedFile file("report.csv");
    file.stream() << kCsvHeader << csv_;
    file.commit();
  } catch (const records::FileError& e) {
    records::say(console, e.what());
    throw RunStop(RunStop::Reported::Console, e.what());
  }
}

namespace {

// The rows of steps 1 to `step` of an earlier report.csv, as they are, or why
// they cannot be kept. A row ends at a line break outside double quotes (a
// group's name in quotes may hold one) and begins with its step's digits and
// a comma; a step beyond 64 bits follows every step.
struct EarlierRows {
  std::string rows;
  std::string why;  // empty when the rows are kept
};

EarlierRows earlier_rows(const std::string& text, std::int64_t step) {
  const std::string header = kCsvHeader;
  if (text.compare(0, header.size(), header) != 0) return {{}, "has other columns than this run's"};
  EarlierRows kept;
  for (std::size_t at = header.size(); at < text.size();) {
    std::size_t end = at;
    for (bool quoted = false; end < text.size() && (quoted || text[end] != '\n'); ++end)
      if (text[end] == '"') quoted = !quoted;
    if (end == text.size()) return {{}, "does not end with a whole row"};
    const std::size_t digits = text.find_first_not_of("0123456789", at);
    if (digits == at || text[digits] != ',') return {{}, "has a row that does not begin with its step"};
    std::int64_t row_step = 0;
    if (std::from_chars(text.data() + at, text.data() + digits, row_step).ec == std::errc() &&
        row_step <= step)
      kept.rows.append(text, at, end + 1 - at);
    at = end + 1;
  }
  return kept;
}

}  // namespace

void BoundaryReport::go_on_after(std::int64_t step, std::ostream& res, std::ostream& console) {
  namespace fs = std::filesystem;
  std::error_code ec;
  csv_.clear();
  if (!fs::is_regular_file("report.csv", ec)) return;
  errno = 0;
  std::ifstream in("report.csv", std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  EarlierRows earlier;
  if (!in || in.bad())
    earlier.why = std::string("cannot be read: ") + std::strerror(errno != 0 ? errno : EIO);
  else if (!text.str().empty())
    earlier = earlier_rows(text.str(), step);
  if (!earlier.why.empty()) {
    const std::string line = "warning: report.csv of the earlier run " + earlier.why +
                             "; its rows are not kept, and report.csv starts anew with this run's steps";
    records::say(console, line);
    res << "  " << line << '\n';
  }
  csv_ = earlier.rows;
  if (csv_.empty()) {
    remove_earlier();
    return;
  }
  try {
    records::ReplacedFile file("report.csv");
    file.stream() << kCsvHeader << csv_;
    file.commit();
  } catch (const records::FileError& e) {
    records::say(console, e.what());
    throw RunStop(RunStop::Reported::Console, e.what());
  }
}

void BoundaryReport::remove_earlier() {
  std::error_code ec;
  if (std::filesystem::is_regular_file("report.csv", ec)) std::filesystem::remove("report.csv", ec);
}

}  // namespace uvwp::post
