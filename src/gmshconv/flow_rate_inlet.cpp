#include "gmshconv/flow_rate_inlet.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "boundary/quad_face.hpp"
#include "gmshconv/group_plane.hpp"
#include "gmshconv/mesh_corners.hpp"
#include "section/developed_flow.hpp"
#include "section/quadratic_section.hpp"

namespace uvwp::gmshconv {

namespace {

using Point = std::array<double, 3>;

double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

FlowRateInlet flow_rate_inlet(const GmshMesh& mesh, const std::string& name, double q, double n,
                              const std::vector<std::string>& walls,
                              const std::vector<std::string>& symmetry) {
  const std::string option = "--flow-rate " + name + ": ";
  const GroupPlane plane = group_plane(mesh, name, "--flow-rate");
  const std::vector<QuadCorners> quads = quadrangle_corners(mesh, name);
  const std::vector<HexCorners> hexahedra = hexahedron_corners(mesh);

  // Each quadrangle must be the face of one hexahedron; the first one's
  // hexahedron says which side of the plane the domain is on.
  using Quad = std::array<std::size_t, 4>;
  std::map<Quad, std::pair<int, std::size_t>> owner;  // face key -> hexahedra, the first one
  for (const Quad& quad : quads) owner.emplace(boundary::face_key(quad), std::pair<int, std::size_t>{0, 0});
  for (std::size_t h = 0; h < hexahedra.size(); ++h)
    for (const auto& f : boundary::kBrickFaces) {
      const auto& hex = hexahedra[h];
      const auto it = owner.find(boundary::face_key(Quad{hex[f[0]], hex[f[1]], hex[f[2]], hex[f[3]]}));
      if (it != owner.end() && it->second.first++ == 0) it->second.second = h;
    }
  for (const auto& [key, hexahedra] : owner)
    if (hexahedra.first != 1)
      throw ConversionError(option + "a quadrangle of the group is a face of " +
                            std::to_string(hexahedra.first) +
                            " hexahedra, not of one: the group must lie on the mesh's boundary");
  Point outward = plane.normal;
  {
    const Quad& quad = quads.front();
    const auto& hex = hexahedra[owner.at(boundary::face_key(quad)).second];
    Point inside{}, face{};
    for (const std::size_t tag : hex)
      for (int c = 0; c < 3; ++c) inside[c] += mesh.nodes.at(tag)[c] / 8.0;
    for (const std::size_t tag : quad)
      for (int c = 0; c < 3; ++c) face[c] += mesh.nodes.at(tag)[c] / 4.0;
    const Point out{face[0] - inside[0], face[1] - inside[1], face[2] - inside[2]};
    if (dot(out, plane.normal) < 0.0)
      for (double& c : outward) c = -c;
  }

  // The plane's own frame: two unit vectors in it.
  int least = 0;
  for (int c = 1; c < 3; ++c)
    if (std::abs(outward[c]) < std::abs(outward[least])) least = c;
  Point axis{};
  axis[least] = 1.0;
  Point e1 = cross(outward, axis);
  const double l1 = std::sqrt(dot(e1, e1));
  for (double& c : e1) c /= l1;
  const Point e2 = cross(outward, e1);

  // The group's bilinear quadrangles, or each 9-node one as the 4 its mid
  // nodes make: their edges used once are the rim.
  std::vector<Quad> cells;
  if (quadratic(mesh))
    for (const auto& q9 : mesh.faces9.at(name))
      for (const Quad& quarter : section::quarters(q9)) cells.push_back(quarter);
  else
    cells = quads;
  // The section: the group's nodes in ascending tag order.
  std::map<std::size_t, std::size_t> index;
  for (const Quad& quad : cells)
    for (const std::size_t tag : quad) index.emplace(tag, 0);
  section::Section s;
  for (auto& [tag, i] : index) {
    i = s.points.size();
    const Point& x = mesh.nodes.at(tag);
    const Point d{x[0] - plane.point[0], x[1] - plane.point[1], x[2] - plane.point[2]};
    s.points.push_back({dot(d, e1), dot(d, e2)});
  }
  std::map<std::pair<std::size_t, std::size_t>, int> edges;
  for (const Quad& quad : cells) {
    s.quads.push_back({index.at(quad[0]), index.at(quad[1]), index.at(quad[2]), index.at(quad[3])});
    for (int k = 0; k < 4; ++k) ++edges[std::minmax(quad[k], quad[(k + 1) % 4])];
  }
  std::set<std::size_t> rim;
  for (const auto& [edge, count] : edges)
    if (count == 1) rim.insert({edge.first, edge.second});
  auto on_any = [&mesh](const std::vector<std::string>& groups, std::size_t tag) {
    return std::any_of(groups.begin(), groups.end(),
                       [&](const std::string& g) { return mesh.groups.at(g).count(tag) > 0; });
  };
  FlowRateInlet inlet;
  inlet.group = name;
  inlet.q = q;
  inlet.nodes = index.size();
  for (const auto& [tag, i] : index) {
    const bool held = on_any(walls, tag) || (rim.count(tag) && !on_any(symmetry, tag));
    s.no_slip.push_back(held);
    inlet.no_slip += held;
  }

  // The 9-node faces as they are: the profile the Galerkin solution of their
  // own functions on their curved geometry, and their flux the biquadratic
  // one, by 3 × 3 points, that the solver integrates; bilinear faces by 2 × 2.
  section::QuadraticSection s9;
  if (quadratic(mesh)) {
    s9.points = s.points;
    s9.no_slip = s.no_slip;
    for (const auto& q9 : mesh.faces9.at(name)) {
      section::Quad9 f{};
      for (std::size_t k = 0; k < 9; ++k) f[k] = index.at(q9[k]);
      s9.quads.push_back(f);
    }
  }
  section::Profile profile;
  try {
    profile = quadratic(mesh) ? section::developed_profile(s9, n) : section::developed_profile(s, n);
  } catch (const section::SectionError& e) {
    throw ConversionError(option + e.what());
  }
  inlet.iterations = profile.iterations;
  auto flux = [&](const std::vector<double>& w) {
    return quadratic(mesh) ? section::biquadratic_flux(s9, w) : section::section_flux(s, w);
  };
  inlet.area = flux(std::vector<double>(s.points.size(), 1.0));
  const double scale = q / flux(profile.w);
  for (const auto& [tag, i] : index) {
    const double speed = scale * profile.w[i];
    inlet.peak = std::max(inlet.peak, speed);
    // Against the outward normal; 0 − x, so that no component is −0.
    inlet.velocity[tag] = {0.0 - speed * outward[0], 0.0 - speed * outward[1], 0.0 - speed * outward[2]};
  }
  return inlet;
}

}  // namespace uvwp::gmshconv
