#include "gmshconv/gmsh_mesh.hpp"

#include <fcntl.h>
#include <gmsh.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>

namespace uvwp::gmshconv {

namespace {

constexpr int kGmshHexahedron8 = 5;    // Gmsh's element type of the 8-node hexahedron
constexpr int kGmshQuadrangle4 = 3;    // and of the 4-node quadrangle
constexpr int kGmshHexahedron27 = 12;  // of the 27-node hexahedron
constexpr int kGmshQuadrangle9 = 10;   // and of the 9-node quadrangle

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

// What is wrong with a node tag, or empty: Gmsh's tags run from 1 to
// 2^63 - 1, and the library takes others in one format and not in another.
std::string bad_tag(std::size_t tag) {
  if (tag == 0) return "node tag 0: Gmsh's node tags start at 1";
  if (tag > static_cast<std::size_t>(INT64_MAX))
    return "node tag " + std::to_string(tag) + ": beyond the largest tag Gmsh's files hold (2^63 - 1)";
  return {};
}

std::string number_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

std::string point_text(const double* x) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", x[0], x[1], x[2]);
  return text;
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

// A geometry without a mesh (a .geo file, or CAD that Gmsh reads) is meshed
// in 3D; a mesh without volume elements is refused. True when meshed here.
bool mesh_in_3d(const std::string& file) {
  const int dimension = mesh_dimension();
  if (dimension == 3) return false;
  if (dimension >= 0)
    throw ConversionError(file + " holds a mesh of dimension " + std::to_string(dimension) +
                          " and no volume elements: mesh its volume in 3D (gmsh -3), and when the file has "
                          "physical groups give the volume one too (Physical Volume): Gmsh then saves only "
                          "the elements of physical groups");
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
  return true;
}

// Every volume element is of Gmsh's type `type`.
bool all_of_type(const std::vector<std::pair<std::string, std::size_t>>& found, int type) {
  for (const auto& [name, count] : found)
    if (name != element_name(type)) return false;
  return !found.empty();
}

// Refuses volume elements other than 8-node or 27-node hexahedra, which
// cannot be raised to 27 nodes.
void refuse_other_than_hexahedra(const std::string& file,
                                 const std::vector<std::pair<std::string, std::size_t>>& found,
                                 bool subdivided) {
  for (const auto& [name, count] : found)
    if (name != element_name(kGmshHexahedron8) && name != element_name(kGmshHexahedron27))
      throw ConversionError(
          file + " has volume elements other than 8-node or 27-node hexahedra: " + listed(found) + "; " +
          (subdivided ? "the subdivision did not turn them all into hexahedra"
                      : "only hexahedra can be read with 27 nodes, and --subdivide turns "
                        "tetrahedra, prisms and pyramids into them"));
}

// HexOrder::Quadratic: 27-node hexahedra are taken as they are, 8-node ones
// raised to 27 nodes by Gmsh, anything else refused. True when raised.
bool raise_to_27_nodes(const std::string& file, bool meshed, bool subdivided) {
  const auto found = volume_elements();
  if (all_of_type(found, kGmshHexahedron27)) return false;
  refuse_other_than_hexahedra(file, found, subdivided);
  if (!all_of_type(found, kGmshHexahedron8))
    throw ConversionError(file + " has both 8-node and 27-node hexahedra: " + listed(found) +
                          "; a mesh of one order is needed");
  // A complete second order: mid-edge, mid-face and centre nodes. As in the
  // subdivision, a mesh read from a file has no geometry to place the new
  // nodes on: they go half way between.
  gmsh::option::setNumber("Mesh.SecondOrderIncomplete", 0);
  if (!meshed) gmsh::option::setNumber("Mesh.SecondOrderLinear", 1);
  try {
    gmsh::model::mesh::setOrder(2);
  } catch (...) {
    const std::string e = last_error();
    throw ConversionError("Gmsh cannot raise the mesh of " + file + " to 27-node hexahedra" +
                          (e.empty() ? "" : ": " + e));
  }
  if (!all_of_type(volume_elements(), kGmshHexahedron27))
    throw ConversionError("Gmsh did not raise the mesh of " + file + " to 27-node hexahedra: it made " +
                          listed(volume_elements()));
  return true;
}

// The volume elements of Gmsh's type `type`, n nodes each, in Gmsh's order.
template <std::size_t n>
void read_hexahedra(const std::string& file, int type, std::vector<std::array<std::size_t, n>>& out) {
  std::vector<int> types;
  std::vector<std::vector<std::size_t>> tags, nodes;
  gmsh::model::mesh::getElements(types, tags, nodes, 3, -1);
  for (std::size_t t = 0; t < types.size(); ++t) {
    if (types[t] != type) continue;
    for (std::size_t e = 0; e < tags[t].size(); ++e) {
      std::array<std::size_t, n> h{};
      for (std::size_t k = 0; k < n; ++k) {
        h[k] = nodes[t][n * e + k];
        if (const std::string why = bad_tag(h[k]); !why.empty())
          throw ConversionError(file + ", hexahedron " + std::to_string(out.size() + 1) + ": " + why);
      }
      out.push_back(h);
    }
  }
  if (out.empty()) throw ConversionError(file + " has no hexahedra (no 3D mesh)");
}

// The quadrangles of Gmsh's type `type`, n nodes each, of one entity.
template <std::size_t n>
void read_quadrangles(int entity, int type, std::vector<std::array<std::size_t, n>>& out) {
  std::vector<int> types;
  std::vector<std::vector<std::size_t>> tags, nodes;
  gmsh::model::mesh::getElements(types, tags, nodes, 2, entity);
  for (std::size_t t = 0; t < types.size(); ++t) {
    if (types[t] != type) continue;
    for (std::size_t e = 0; e < tags[t].size(); ++e) {
      std::array<std::size_t, n> q{};
      for (std::size_t k = 0; k < n; ++k) q[k] = nodes[t][n * e + k];
      out.push_back(q);
    }
  }
}

// Gmsh's all-hexahedra subdivision of every element.
void subdivide_into_hexahedra(const std::string& file, bool meshed) {
  gmsh::option::setNumber("Mesh.SubdivisionAlgorithm", 2);
  // A mesh read from a file has no geometry to place the new nodes on
  // (Gmsh would put those of the surfaces at the origin): they go to the
  // midpoints of the edges, faces and cells. A geometry meshed here keeps
  // them on its curves and surfaces.
  if (!meshed) gmsh::option::setNumber("Mesh.SecondOrderLinear", 1);
  try {
    gmsh::model::mesh::refine();
  } catch (...) {
    const std::string e = last_error();
    throw ConversionError("Gmsh cannot subdivide the mesh of " + file + (e.empty() ? "" : ": " + e));
  }
}

// Gmsh's uniform refinement: each hexahedron into 8, the new nodes of a
// geometry meshed here on its curves and surfaces, those of a mesh read from
// a file at the midpoints.
void refine_hexahedra(const std::string& file, bool meshed) {
  gmsh::option::setNumber("Mesh.SubdivisionAlgorithm", 2);
  if (!meshed) gmsh::option::setNumber("Mesh.SecondOrderLinear", 1);
  try {
    gmsh::model::mesh::refine();
  } catch (...) {
    const std::string e = last_error();
    throw ConversionError("Gmsh cannot refine the mesh of " + file + (e.empty() ? "" : ": " + e));
  }
}

GmshMesh read_in_this_process(const std::string& file, bool subdivide, int refinements, HexOrder order) {
  Session session;
  try {
    gmsh::open(file);
  } catch (const std::bad_alloc&) {
    throw;  // said as memory by the reading process
  } catch (...) {
    const std::string e = last_error();
    throw ConversionError("Gmsh cannot read " + file + (e.empty() ? "" : ": " + e));
  }
  GmshMesh mesh;
  mesh.meshed = mesh_in_3d(file);
  if (subdivide) {
    mesh.subdivided = volume_elements();
    subdivide_into_hexahedra(file, mesh.meshed);
  }
  if (order == HexOrder::Quadratic) {
    // Refined first, then raised: Gmsh's refinement splits 27-node
    // hexahedra at their own mid nodes into 8-node ones.
    if (refinements > 0) refuse_other_than_hexahedra(file, volume_elements(), subdivide);
    for (int k = 0; k < refinements; ++k) refine_hexahedra(file, mesh.meshed);
    mesh.raised = raise_to_27_nodes(file, mesh.meshed, subdivide);
    read_hexahedra(file, kGmshHexahedron27, mesh.hexahedra27);
  } else {
    const auto found = volume_elements();
    for (const auto& [name, count] : found)
      if (name != element_name(kGmshHexahedron8))
        throw ConversionError(
            file + " has volume elements other than 8-node hexahedra: " + listed(found) + "; " +
            (all_of_type(found, kGmshHexahedron27) ? "27-node hexahedra are converted with --order 2"
             : subdivide                           ? "the subdivision did not turn them all into hexahedra"
                         : "only 8-node hexahedra can be converted, and --subdivide turns "
                           "tetrahedra, prisms and pyramids into them"));
    for (int k = 0; k < refinements; ++k) refine_hexahedra(file, mesh.meshed);
    read_hexahedra(file, kGmshHexahedron8, mesh.hexahedra);
  }

  gmsh::option::getNumber("Mesh.ScalingFactor", mesh.scaling_factor);
  if (!(mesh.scaling_factor > 0.0) || !std::isfinite(mesh.scaling_factor))
    throw ConversionError(file + " sets Mesh.ScalingFactor = " + number_text(mesh.scaling_factor) +
                          ": a scaling factor must be a positive number");

  std::vector<std::size_t> node_tags;
  std::vector<double> coord, parametric;
  gmsh::model::mesh::getNodes(node_tags, coord, parametric, -1, -1, false, false);
  for (std::size_t i = 0; i < node_tags.size(); ++i) {
    if (const std::string why = bad_tag(node_tags[i]); !why.empty()) throw ConversionError(file + ": " + why);
    const double* x = &coord[3 * i];
    const auto [it, fresh] = mesh.nodes.try_emplace(node_tags[i], std::array<double, 3>{x[0], x[1], x[2]});
    if (!fresh)
      throw ConversionError(file + ": node tag " + std::to_string(node_tags[i]) + " is given twice, at " +
                            point_text(it->second.data()) + " and at " + point_text(x) +
                            "; every node needs a tag of its own");
  }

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
    // A group gets its entry with its first quadrangle.
    std::vector<std::array<std::size_t, 4>> quads;
    std::vector<std::array<std::size_t, 9>> quads9;
    for (const int entity : entities) {
      if (order == HexOrder::Quadratic)
        read_quadrangles(entity, kGmshQuadrangle9, quads9);
      else
        read_quadrangles(entity, kGmshQuadrangle4, quads);
    }
    if (!quads.empty()) {
      auto& f = mesh.faces[name];
      f.insert(f.end(), quads.begin(), quads.end());
    }
    if (!quads9.empty()) {
      auto& f = mesh.faces9[name];
      f.insert(f.end(), quads9.begin(), quads9.end());
    }
  }
  return mesh;
}

// The mesh passed from the reading child to the parent: counts and values
// in the machine's own representation, through a pipe.
class Wire {
 public:
  void put(std::size_t v) { bytes(&v, sizeof v); }
  void put(double v) { bytes(&v, sizeof v); }
  void put(const std::string& t) {
    put(t.size());
    text_.append(t);
  }
  // Lists of N node tags (hexahedra, faces): their count, then the tags.
  template <std::size_t N>
  void put(const std::vector<std::array<std::size_t, N>>& lists) {
    put(lists.size());
    for (const auto& list : lists)
      for (std::size_t tag : list) put(tag);
  }
  // Named groups of such lists: their count, then each name and its lists.
  template <std::size_t N>
  void put(const std::map<std::string, std::vector<std::array<std::size_t, N>>>& groups) {
    put(groups.size());
    for (const auto& [name, lists] : groups) {
      put(name);
      put(lists);
    }
  }
  const std::string& text() const { return text_; }

  explicit Wire(std::string text = {}) : text_(std::move(text)) {}
  template <class T>
  T get() {
    T v{};
    take(&v, sizeof v);
    return v;
  }
  std::string get_text() {
    const std::size_t n = count(1);
    std::string t = text_.substr(at_, n);
    at_ += n;
    return t;
  }
  template <std::size_t N>
  void get(std::vector<std::array<std::size_t, N>>& lists) {
    for (std::size_t n = count(N * sizeof(std::size_t)); n > 0; --n) {
      std::array<std::size_t, N> list{};
      for (std::size_t& tag : list) tag = get<std::size_t>();
      lists.push_back(list);
    }
  }
  template <std::size_t N>
  void get(std::map<std::string, std::vector<std::array<std::size_t, N>>>& groups) {
    for (std::size_t g = count(sizeof(std::size_t)); g > 0; --g) get(groups[get_text()]);
  }
  // A count of items of `size` bytes each that the rest of the text can hold.
  std::size_t count(std::size_t size) {
    const std::size_t n = get<std::size_t>();
    if (n > (text_.size() - at_) / size) throw ConversionError("the mesh read was cut short");
    return n;
  }

 private:
  void bytes(const void* p, std::size_t n) { text_.append(static_cast<const char*>(p), n); }
  void take(void* p, std::size_t n) {
    if (text_.size() - at_ < n) throw ConversionError("the mesh read was cut short");
    std::memcpy(p, text_.data() + at_, n);
    at_ += n;
  }
  std::string text_;
  std::size_t at_ = 0;
};

std::string to_wire(const GmshMesh& m) {
  Wire w;
  w.put(m.nodes.size());
  for (const auto& [tag, x] : m.nodes) {
    w.put(tag);
    for (double c : x) w.put(c);
  }
  w.put(m.hexahedra);
  w.put(m.groups.size());
  for (const auto& [name, tags] : m.groups) {
    w.put(name);
    w.put(tags.size());
    for (std::size_t tag : tags) w.put(tag);
  }
  w.put(m.faces);
  w.put(static_cast<std::size_t>(m.meshed ? 1 : 0));
  w.put(m.scaling_factor);
  w.put(m.subdivided.size());
  for (const auto& [name, count] : m.subdivided) {
    w.put(name);
    w.put(count);
  }
  w.put(m.hexahedra27);
  w.put(m.faces9);
  w.put(static_cast<std::size_t>(m.raised ? 1 : 0));
  return w.text();
}

GmshMesh from_wire(std::string text) {
  Wire w(std::move(text));
  GmshMesh m;
  constexpr std::size_t tag = sizeof(std::size_t);
  for (std::size_t n = w.count(4 * tag); n > 0; --n) {
    const auto t = w.get<std::size_t>();
    std::array<double, 3> x{};
    for (double& c : x) c = w.get<double>();
    m.nodes.emplace(t, x);
  }
  w.get(m.hexahedra);
  for (std::size_t g = w.count(tag); g > 0; --g) {
    std::set<std::size_t>& tags = m.groups[w.get_text()];
    for (std::size_t n = w.count(tag); n > 0; --n) tags.insert(w.get<std::size_t>());
  }
  w.get(m.faces);
  m.meshed = w.get<std::size_t>() != 0;
  m.scaling_factor = w.get<double>();
  for (std::size_t n = w.count(2 * tag); n > 0; --n) {
    std::string name = w.get_text();
    m.subdivided.emplace_back(std::move(name), w.get<std::size_t>());
  }
  w.get(m.hexahedra27);
  w.get(m.faces9);
  m.raised = w.get<std::size_t>() != 0;
  return m;
}

bool write_all(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

GmshMesh read_gmsh(const std::string& file, bool subdivide, int refinements, HexOrder order) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) throw ConversionError("cannot open the Gmsh file " + file);
  // The library is run in a child process: a damaged file that makes it
  // crash, or take more memory than there is, ends the child, and the parent
  // says so. The child sends 'M' and the mesh, or 'E' and the refusal.
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0)
    throw ConversionError("cannot read " + file + ": no pipe to a reading process: " + std::strerror(errno));
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = ::fork();
  if (child < 0) {
    const int e = errno;
    ::close(channel[0]);
    ::close(channel[1]);
    throw ConversionError("cannot read " + file + ": no process to read it in: " + std::strerror(e));
  }
  if (child == 0) {
    ::close(channel[0]);
    // What the C library says as it aborts on the library's damage is not
    // for the user: the parent says what happened.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    std::string message;
    try {
      message = "M" + to_wire(read_in_this_process(file, subdivide, refinements, order));
    } catch (const ConversionError& e) {
      message = std::string("E") + e.what();
    } catch (const std::bad_alloc&) {
      message = "EGmsh cannot read " + file + ": the memory to read it could not be had";
    } catch (const std::exception& e) {
      message = "EGmsh cannot read " + file + ": " + e.what();
    }
    ::_exit(write_all(channel[1], message) ? 0 : 3);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    throw ConversionError("Gmsh cannot read " + file + ": the Gmsh library failed on it (" +
                          strsignal(WTERMSIG(status)) +
                          "); the file is damaged or not a mesh file: open it in Gmsh to see where");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
    throw ConversionError("Gmsh cannot read " + file + ": the reading process ended without a mesh (status " +
                          std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                          "); the file is damaged or not a mesh file: open it in Gmsh to see where");
  if (text[0] == 'E') throw ConversionError(text.substr(1));
  GmshMesh mesh = from_wire(text.substr(1));
  if (mesh.scaling_factor != 1.0) scale_coordinates(mesh, mesh.scaling_factor, file);
  return mesh;
}

void scale_coordinates(GmshMesh& mesh, double s, const std::string& file) {
  for (auto& [tag, x] : mesh.nodes) {
    std::array<double, 3> scaled{};
    for (std::size_t k = 0; k < 3; ++k) {
      scaled[k] = x[k] * s;
      if (std::isfinite(scaled[k]) &&
          (x[k] == 0.0 || std::abs(scaled[k]) >= std::numeric_limits<double>::min()))
        continue;
      throw ConversionError(file + ": node " + std::to_string(tag) + " at " + point_text(x.data()) +
                            " scaled by " + number_text(s) + " has a coordinate of " +
                            number_text(scaled[k]) +
                            ", beyond the range of the coordinates (magnitudes from " +
                            number_text(std::numeric_limits<double>::min()) + " to " +
                            number_text(std::numeric_limits<double>::max()) + ")");
    }
    x = scaled;
  }
}

}  // namespace uvwp::gmshconv
