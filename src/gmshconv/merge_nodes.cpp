/*
 * Finds nodes of the hexahedra that stand at the same place, then either refuses the mesh with a
 * list of the first pairs or joins them. Tags and coordinates are gathered in two parallel lists,
 * and the search answers with positions in them. These become a map from tag to tag, through which
 * the hexahedra, groups and faces are rewritten before the merged nodes are erased.
 */
#include "gmshconv/merge_nodes.hpp"

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "meshconv/coincident_nodes.hpp"

namespace uvwp::gmshconv {

namespace {

// A number takes at most 16 characters, as in -1.23456789e-308, so the text needs at most 54 and
// fits the buffer.
std::string at(const std::array<double, 3>& x) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", x[0], x[1], x[2]);
  return text;
}

}  // namespace

int merge_coincident_nodes(GmshMesh& mesh, const std::string& file, bool merge) {
  // The nodes of the hexahedra, in ascending tag order.
  std::set<std::size_t> used;
  // Nodes that belong to no hexahedron stay out of the search, so a stray point on a corner is not
  // reported.
  for (const auto& h : mesh.hexahedra) used.insert(h.begin(), h.end());
  for (const auto& h : mesh.hexahedra27) used.insert(h.begin(), h.end());
  std::vector<std::size_t> tags;
  std::vector<meshconv::Point> x;
  for (std::size_t tag : used) {
    const auto it = mesh.nodes.find(tag);
    if (it == mesh.nodes.end()) continue;  // the writer names it
    // Both lists grow together, so index i means the same node in each; the loops below rely on
    // it.
    tags.push_back(tag);
    x.push_back(it->second);
  }
  const meshconv::Coincidence c = meshconv::coincident_points(x, meshconv::coincidence_tolerance(x));
  if (c.count == 0) return 0;
  if (!merge) {
    constexpr std::size_t kShown = 4;
    std::string pairs;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < tags.size() && shown < kShown; ++i) {
      // A node whose entry is its own index stands for itself; another index names the node it
      // coincides with.
      if (c.first[i] == i) continue;
      pairs += (shown++ == 0 ? "" : ", ") + std::string("node ") + std::to_string(tags[i]) + " at node " +
               std::to_string(tags[c.first[i]]) + " " + at(x[i]);
    }
    if (c.count > shown) pairs += ", ...";
    throw ConversionError(file + ": " + std::to_string(c.count) + " node" +
                          (c.count == 1 ? " stands" : "s stand") + " where another node stands (within " +
                          meshconv::tolerance_text(c.tolerance) + ", 1e-9 of the mesh's diagonal): " + pairs +
                          "; the volumes on either side are not joined there: merge them in Gmsh (Coherence) "
                          "before saving the mesh, or convert with --merge");
  }
  std::map<std::size_t, std::size_t> kept;  // merged tag -> the tag it becomes
  for (std::size_t i = 0; i < tags.size(); ++i)
    if (c.first[i] != i) kept[tags[i]] = tags[c.first[i]];
  // Looks a tag up once and follows no chain, so the node a tag becomes must not itself be merged
  // away.
  auto take = [&](std::size_t tag) {
    const auto it = kept.find(tag);
    return it == kept.end() ? tag : it->second;
  };
  for (auto& h : mesh.hexahedra)
    for (std::size_t& tag : h) tag = take(tag);
  for (auto& h : mesh.hexahedra27)
    for (std::size_t& tag : h) tag = take(tag);
  // A condition on a merged node stays on the node it became.
  for (auto& [name, group] : mesh.groups) {
    // Built anew because a set's elements cannot be changed in place; if 9 becomes 5 and the group
    // holds both, 5 remains once.
    std::set<std::size_t> merged;
    for (std::size_t tag : group) merged.insert(take(tag));
    group = std::move(merged);
  }
  for (auto& [name, faces] : mesh.faces)
    for (auto& face : faces)
      for (std::size_t& tag : face) tag = take(tag);
  for (auto& [name, faces] : mesh.faces9)
    for (auto& face : faces)
      for (std::size_t& tag : face) tag = take(tag);
  for (const auto& [tag, into] : kept) mesh.nodes.erase(tag);
  return static_cast<int>(c.count);
}

}  // namespace uvwp::gmshconv
