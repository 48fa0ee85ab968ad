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
#include <map>
#include <sstream>

#include "boundary/groups_file.hpp"
#include "boundary/quad_face.hpp"
#include "model/axis.hpp"
#include "model/element_kind.hpp"
#include "model/stop.hpp"
#include "post/node_owners.hpp"
#include "post/node_shares.hpp"
#include "post/taylor_hood_report.hpp"
#include "records/console.hpp"
#include "records/replaced_file.hpp"

namespace uvwp::post {

namespace {

constexpr const char* kCsvHeader =
    "step,group,kind,area,flow_rate,mean_pressure,force_x,force_y,force_z,mean_wall_shear_stress,"
    "max_wall_shear_stress,continuity_flux\n";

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

// The flux through face f of the bilinear interpolant u_h of the nodal
// velocities, ∫ w·u_h·n dA with the flow-rate weight w: of degree 3 in s and
// t on a plane face with w = 1 and of degree 4 with w ∝ r, which the 3 × 3
// Gauss rule integrates exactly.
double face_flow_rate(const Model& m, const Face& f, const FlowRateWeight& weight) {
  const boundary::Corners x = face_corners(m, f);
  const boundary::Gauss3 rule = boundary::gauss_3();
  double q = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const boundary::FacePoint p = boundary::face_point(x, rule.point[i], rule.point[j]);
      double u[3] = {};
      for (std::size_t a = 0; a < 4; ++a)
        for (int c = 0; c < 3; ++c) u[c] += p.N[a] * m.VEL(c * m.nnp + f[a]);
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
                                                     {"the max wall shear stress", r.max_wall_shear_stress},
                                                     {"the continuity flux", r.continuity_flux}};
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

std::vector<GroupResult> evaluate_groups(const Model& m, const NodalFields& fields,
                                         const std::vector<BoundaryGroup>& groups, double p_ref) {
  if (taylor_hood(m)) return evaluate_groups_hex27(m, fields, groups, p_ref);
  const std::array<std::array<double, 2>, 4> gauss = boundary::gauss_2x2();
  const FlowRateWeight weight(m, m);
  std::vector<GroupResult> results;
  for (const BoundaryGroup& group : groups) {
    GroupResult r;
    r.name = group.name;
    double pressure = 0.0, shear = 0.0;
    for (const Face& f : group.faces) {
      r.flow_rate += face_flow_rate(m, f, weight);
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

const char* kind_name(FaceKind kind, double flow_rate) {
  switch (kind) {
    case FaceKind::Pressure:
      return flow_rate < 0.0 ? "inlet" : "outlet";
    case FaceKind::Inlet:
      return "inlet";
    case FaceKind::Wall:
      return "wall";
    case FaceKind::MovingWall:
      return "moving_wall";
    case FaceKind::Symmetry:
      return "symmetry";
    case FaceKind::Other:
      return "other";
  }
  return "other";
}

std::vector<GroupResult> report_groups(const Model& m, const NodalFields& fields,
                                       const std::vector<BoundaryGroup>& groups,
                                       const SteadyResidual& residual) {
  if (taylor_hood(m)) return report_groups_hex27(m, fields, groups, residual);
  std::vector<GroupResult> results = evaluate_groups(m, fields, groups);
  const std::vector<FaceKind> kinds = group_kinds(m, groups);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    GroupResult& r = results[g];
    r.wall_shear = kinds[g] == FaceKind::Wall || kinds[g] == FaceKind::MovingWall;
    r.kind = kind_name(kinds[g], r.flow_rate);
    if (!residual.formed && !r.wall_shear) r.mean_wall_shear_stress = r.max_wall_shear_stress = 0.0;
  }
  if (!residual.formed) return results;
  const auto corners = [](const Face& f) -> const Face& { return f; };
  const std::vector<int> force_owner = owners(groups, kinds, m.nnp, force_rank, corners);
  const std::vector<int> flux_owner = owners(groups, kinds, m.nnp, flux_rank, corners);
  const FlowRateWeight weight(m, m);
  const boundary::Gauss3 rule = boundary::gauss_3();
  const double rho = residual.density;
  const std::size_t nodes = static_cast<std::size_t>(m.nnp) + 1;
  // Each group's shares of its nodes, and their sums over the groups.
  std::vector<std::map<int, NodeShare>> shares(groups.size());
  std::vector<NodeShare> all(nodes);
  std::vector<double> pressure(groups.size(), 0.0), area(groups.size(), 0.0);
  std::vector<char> prescribed(groups.size(), 0);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    bool given = !groups[g].faces.empty();
    for (const Face& f : groups[g].faces) {
      const boundary::Corners x = face_corners(m, f);
      for (const int n : f) given = given && m.NCOD(3 * m.nnp + n) != 0;
      // Of degree 3 in s and t on a plane face, 4 with icoord = 1: the 3 × 3
      // rule is exact.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          const boundary::FacePoint q = boundary::face_point(x, rule.point[i], rule.point[j]);
          const double w = rule.weight[i] * rule.weight[j] * weight(q.x[0]), dA = boundary::length(q.dA);
          double p = 0.0;
          for (std::size_t a = 0; a < 4; ++a) p += q.N[a] * m.VEL(3 * m.nnp + f[a]);
          area[g] += w * dA;
          pressure[g] += w * rho * p * dA;
          for (std::size_t a = 0; a < 4; ++a) shares[g][f[a]].add_point(w * q.N[a], dA, q.dA, rho, p);
        }
    }
    prescribed[g] = given ? 1 : 0;
    add_shares(shares[g], all);
  }
  // A node's force, R less the pressure's boundary part of all its groups'
  // faces, is split: each group takes the recovered pressure's force on its
  // own faces, −P·ρ·∮ N·n dA; of the rest, the viscous stress's part, a
  // symmetry plane takes the component along its normal (by the symmetry no
  // other face's traction has one there), and the group that takes the node
  // (a wall first) what is left. So a node at the edge of a wall and a
  // symmetry plane leaves the plane its pressure and the wall its shear, and
  // the forces of all groups still sum to the nodal forces.
  std::vector<std::array<double, 3>> rest(nodes, {0.0, 0.0, 0.0});
  for (std::size_t n = 1; n < nodes; ++n)
    for (int c = 0; c < 3; ++c)
      rest[n][static_cast<std::size_t>(c)] = residual.force[n][static_cast<std::size_t>(c)] -
                                             all[n].pressure[c] +
                                             m.ACTPRESS(static_cast<int>(n)) * all[n].normal[c];
  const std::vector<std::map<int, std::array<double, 3>>> normal_part = symmetry_parts(
      shares, kinds, area, [](double nl, double) { return nl == 0.0; }, rest);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    GroupResult& r = results[g];
    // The flux of the nodal velocities, less what the continuity rows of the
    // group's prescribed pressures leave unbalanced.
    r.continuity_flux = continuity_flux(r.flow_rate, shares[g], flux_owner, g, residual.flux);
    if (prescribed[g] && area[g] > 0.0) r.mean_pressure = pressure[g] / area[g];
    // The force and, from the nodal forces' parts along the group's faces,
    // the wall shear.
    double shear = 0.0, largest = 0.0;
    for (int c = 0; c < 3; ++c) r.force[c] = 0.0;
    for (const auto& [n, s] : shares[g]) {
      const bool own = force_owner[static_cast<std::size_t>(n)] == static_cast<int>(g);
      double t[3];
      for (int c = 0; c < 3; ++c) {
        t[c] = -m.ACTPRESS(n) * s.normal[c] +
               (own ? rest[static_cast<std::size_t>(n)][static_cast<std::size_t>(c)] : 0.0);
        if (const auto it = normal_part[g].find(n); it != normal_part[g].end())
          t[c] += it->second[static_cast<std::size_t>(c)];
        r.force[c] += t[c];
      }
      // With icoord = 1 the shear lies in the meridian plane: the layer's z
      // stands for the angle.
      if (axisymmetric(m)) t[2] = 0.0;
      const double normal_z = axisymmetric(m) ? 0.0 : s.normal[2];
      // std::hypot: the squares of a diverging step's forces would overflow.
      const double nl = std::hypot(s.normal[0], s.normal[1], normal_z);
      if (nl == 0.0 || s.area == 0.0) continue;
      const double e[3] = {s.normal[0] / nl, s.normal[1] / nl, normal_z / nl};
      const double tn = t[0] * e[0] + t[1] * e[1] + t[2] * e[2];
      const double tangential = std::hypot(t[0] - tn * e[0], t[1] - tn * e[1], t[2] - tn * e[2]);
      shear += tangential;
      largest = larger(largest, tangential / s.area);
    }
    if (axisymmetric(m)) r.force[0] = r.force[2] = 0.0;
    r.mean_wall_shear_stress = r.wall_shear && r.area > 0.0 ? shear / r.area : 0.0;
    r.max_wall_shear_stress = r.wall_shear ? largest : 0.0;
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

void BoundaryReport::write(const Model& m, const NodalFields& fields, const SteadyResidual& residual,
                           std::ostream& res, std::ostream& console) {
  std::vector<GroupResult> results = report_groups(m, fields, groups_, residual);
  const std::vector<PressureDrop> drops = pressure_drops(results);
  stop_unless_finite(results, drops, res);
  std::string head = " group";
  head.resize(21, ' ');
  head += " kind       ";
  res << "\n boundary report of step " << m.istep << " (groups from " << source_ << ")\n\n"
      << head
      << "         area     flow rate mean pressure       force x       force y"
         "       force z  mean wall shear  max wall shear\n";
  for (const GroupResult& r : results) {
    std::string line = " " + r.name;
    if (line.size() < 21) line.resize(21, ' ');
    std::string kind = " " + r.kind;
    kind.resize(12, ' ');
    line += kind;
    for (double v : {r.area, r.flow_rate, r.mean_pressure, r.force[0], r.force[1], r.force[2]})
      line += number(v, " %13.5E");
    if (r.wall_shear)
      line += number(r.mean_wall_shear_stress, "    %13.5E") + number(r.max_wall_shear_stress, "   %13.5E");
    while (!line.empty() && line.back() == ' ') line.pop_back();
    res << line << '\n';
    csv_ += std::to_string(m.istep) + "," + csv_field(r.name) + "," + r.kind;
    for (double v : {r.area, r.flow_rate, r.mean_pressure, r.force[0], r.force[1], r.force[2]})
      csv_ += number(v, ",%.10g");
    if (r.wall_shear)
      csv_ += number(r.mean_wall_shear_stress, ",%.10g") + number(r.max_wall_shear_stress, ",%.10g");
    else
      csv_ += ",,";
    csv_ += number(r.continuity_flux, ",%.10g") + '\n';
  }
  if (residual.formed)
    res << "\n body force" << number(residual.body_force[0], " %13.5E")
        << number(residual.body_force[1], " %13.5E") << number(residual.body_force[2], " %13.5E") << '\n';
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
    last_ = std::move(results);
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
