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

// The volume elements of the model, by type name and count, in Gmsh's order of types.
std::vector<std::pair<std::string, std::size_t>> volume_elements() {
  std::vector<int> types;
  std::vector<std::vector<std::size_t>> tags, nodes;
  gmsh::model::mesh::getElements(types, tags, nodes, 3, -1);
  std::vector<std::pair<std::string, std::size_t>> found;
  for (std::size_t t = 0; t < types.size(); ++t)
    if (!tags[t].empty()) found.emplace_back(element_name(types[t]), tags[t].size());
  return found;
}

std::string listed(const std::vector<std::pair<std::string, std::size_t>>& found) {
  std::string text;
  for (std::size_t i = 0; i < found.size(); ++i)
    text += (i == 0                  ? ""
             : i + 1 == found.size() ? " and "
                                     : ", ") +
            std::to_string(found[i].second) + " of type " + found[i].first;
  return text;
}

// The highest dimension of the elements of the model, -1 when it has none.
int mesh_dimension() {
  for (int dim = 3; dim >= 0; --dim) {
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags, nodes;
    gmsh::model::mesh::getElements(types, tags, nodes, dim, -1);
    for (const auto& t : tags)
      if (!t.empty()) return dim;
  }
  return -1;
}

}  // namespace

GmshMesh read_gmsh(const std::string& file, bool subdivide, Provenance* provenance) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) throw ConversionError("cannot open the Gmsh file " + file);
  Session session;
  try {
    gmsh::open(file);
  } catch (...) {
    const std::string e = last_error();
    throw ConversionError("Gmsh cannot read " + file + (e.empty() ? "" : ": " + e));
  }
  Provenance made;

  // A geometry without a mesh (a .geo file, or CAD that Gmsh reads) is meshed in 3D.
  const int dimension = mesh_dimension();
  if (dimension < 0) {
    gmsh::vectorpair volumes;
    gmsh::model::getEntities(volumes, 3);
    if (volumes.empty())
      throw ConversionError(file + " holds no mesh, and its geometry has no volume to mesh in 3D");
    try {
      gmsh::model::mesh::generate(3);
    } catch (...) {
      const std::string e = last_error();
      throw ConversionError("Gmsh cannot mesh the geometry of " + file + " in 3D" +
                            (e.empty() ? "" : ": " + e));
    }
    made.meshed = true;
  } else if (dimension < 3) {
    throw ConversionError(file + " holds a mesh of dimension " + std::to_string(dimension) +
                          " and no volume elements: mesh its volume in 3D (gmsh -3), and when the file has "
                          "physical groups give the volume one too (Physical Volume): Gmsh then saves only "
                          "the elements of physical groups");
  }

  if (subdivide) {
    made.subdivided = volume_elements();
    gmsh::option::setNumber("Mesh.SubdivisionAlgorithm", 2);
    // A mesh read from a file has no geometry to place the new nodes on
    // (Gmsh would put those of the surfaces at the origin): they go to the
    // midpoints of the edges, faces and cells. A geometry meshed here keeps
    // them on its curves and surfaces.
    if (!made.meshed) gmsh::option::setNumber("Mesh.SecondOrderLinear", 1);
    try {
      gmsh::model::mesh::refine();
    } catch (...) {
      const std::string e = last_error();
      throw ConversionError("Gmsh cannot subdivide the mesh of " + file + (e.empty() ? "" : ": " + e));
    }
  }

  GmshMesh mesh;
  std::vector<int> types;
  std::vector<std::vector<std::size_t>> tags, nodes;
  gmsh::model::mesh::getElements(types, tags, nodes, 3, -1);
  const auto found = volume_elements();
  for (const auto& [name, count] : found)
    if (name != element_name(kGmshHexahedron8)) {
      const std::string what =
          file + " has volume elements other than 8-node hexahedra: " + listed(found) + "; ";
      throw ConversionError(
          what + (subdivide
                      ? "the subdivision did not turn them all into hexahedra"
                      : "only 8-node hexahedra can be converted, and --subdivide turns tetrahedra, prisms "
                        "and pyramids into them"));
    }
  for (std::size_t t = 0; t < types.size(); ++t) {
    for (std::size_t e = 0; e < tags[t].size(); ++e) {
      std::array<std::size_t, 8> h{};
      for (std::size_t k = 0; k < 8; ++k) h[k] = nodes[t][8 * e + k];
      mesh.hexahedra.push_back(h);
    }
  }
  if (mesh.hexahedra.empty()) throw ConversionError(file + " has no hexahedra (no 3D mesh)");
  made.hexahedra_made = subdivide ? mesh.hexahedra.size() : 0;
  if (provenance != nullptr) *provenance = made;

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
