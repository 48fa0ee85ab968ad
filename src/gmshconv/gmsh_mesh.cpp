#include "gmshconv/gmsh_mesh.hpp"

#include <gmsh.h>

#include <filesystem>

namespace uvwp::gmshconv {

namespace {

constexpr int kGmshHexahedron8 = 5;  // Gmsh's element type of the 8-node hexahedron
constexpr int kGmshQuadrangle4 = 3;  // and of the 4-node quadrangle

// The Gmsh library is initialised for one read and finalised after it, also
// when the read throws.
struct Session {
  Session() {
    gmsh::initialize(0, nullptr, false);
    gmsh::option::setNumber("General.Terminal", 0);
  }
  ~Session() { gmsh::finalize(); }
};

std::string last_error() {
  std::string e;
  try {
    gmsh::logger::getLastError(e);
  } catch (...) {
  }
  return e;
}

std::string element_name(int type) {
  std::string name;
  int dim = 0, order = 0, nodes = 0, primary = 0;
  std::vector<double> local;
  gmsh::model::mesh::getElementProperties(type, name, dim, order, nodes, local, primary);
  return name;
}

}  // namespace

GmshMesh read_gmsh(const std::string& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) throw ConversionError("cannot open the Gmsh file " + file);
  Session session;
  try {
    gmsh::open(file);
  } catch (...) {
    const std::string e = last_error();
    throw ConversionError("Gmsh cannot read " + file + (e.empty() ? "" : ": " + e));
  }
  GmshMesh mesh;

  std::vector<int> types;
  std::vector<std::vector<std::size_t>> tags, nodes;
  gmsh::model::mesh::getElements(types, tags, nodes, 3, -1);
  for (std::size_t t = 0; t < types.size(); ++t) {
    if (types[t] != kGmshHexahedron8)
      throw ConversionError(file + " has " + std::to_string(tags[t].size()) + " volume elements of type " +
                            element_name(types[t]) + "; only 8-node hexahedra can be converted");
    for (std::size_t e = 0; e < tags[t].size(); ++e) {
      std::array<std::size_t, 8> h{};
      for (std::size_t k = 0; k < 8; ++k) h[k] = nodes[t][8 * e + k];
      mesh.hexahedra.push_back(h);
    }
  }
  if (mesh.hexahedra.empty()) throw ConversionError(file + " has no hexahedra (no 3D mesh)");

  std::vector<std::size_t> node_tags;
  std::vector<double> coord, parametric;
  gmsh::model::mesh::getNodes(node_tags, coord, parametric, -1, -1, false, false);
  for (std::size_t i = 0; i < node_tags.size(); ++i)
    mesh.nodes[node_tags[i]] = {coord[3 * i], coord[3 * i + 1], coord[3 * i + 2]};

  gmsh::vectorpair groups;
  gmsh::model::getPhysicalGroups(groups);
  for (const auto& [dim, tag] : groups) {
    std::string name;
    gmsh::model::getPhysicalName(dim, tag, name);
    if (name.empty()) name = std::to_string(tag);  // an unnamed group goes by its number
    std::vector<std::size_t> group_nodes;
    gmsh::model::mesh::getNodesForPhysicalGroup(dim, tag, group_nodes, coord);
    mesh.groups[name].insert(group_nodes.begin(), group_nodes.end());
    if (dim != 2) continue;
    std::vector<int> entities;
    gmsh::model::getEntitiesForPhysicalGroup(dim, tag, entities);
    for (const int entity : entities) {
      gmsh::model::mesh::getElements(types, tags, nodes, 2, entity);
      for (std::size_t t = 0; t < types.size(); ++t) {
        if (types[t] != kGmshQuadrangle4) continue;
        for (std::size_t e = 0; e < tags[t].size(); ++e)
          mesh.faces[name].push_back(
              {nodes[t][4 * e], nodes[t][4 * e + 1], nodes[t][4 * e + 2], nodes[t][4 * e + 3]});
      }
    }
  }
  return mesh;
}

}  // namespace uvwp::gmshconv
