// The scan of a MESHGEN file. A line is classified by its leading key:
//
//   "ND"    (columns 1-2)  node line, free format in columns 4-100:
//           node number, x, y, z
//   "EL"    (columns 1-2)  element line, free format in columns 4-100:
//           label, type word, an unused integer, nn, then nn node numbers;
//           nn = 8, or 27 for the bricks of uvwp-gmsh, whose line is read
//           in columns 4-400
//   "VND"   (columns 1-3)  velocity condition, fixed columns 5-30:
//           node (5-11), component name (12-13), value (15-30)
//   "NPRND" (columns 1-5)  pressure condition, fixed columns 7-85:
//           node (7-11), value (12-31); with "W" in column 6, the wide
//           line of a node number beyond 99 999: node (7-16), value (17-36)
//
// Every other line is ignored. Only the kept columns are ever parsed. Every
// kept line is parsed and checked here, before anything is written, so that a
// file that cannot be converted leaves the output files as they were.
#include "meshconv/meshgen_file.hpp"

#include <algorithm>
#include <sstream>

#include "records/fields.hpp"

namespace uvwp::meshconv {

namespace {

using records::Layout;

// The values are 20-column real fields (of a velocity line only columns
// 15-30 are kept); on input F and G read alike, and d = 0 reads a value
// without a decimal point as a whole number.
const Layout velocity_columns("I7, A2, 1X, F20.0");
const Layout pressure_columns("I5, F20.0");
const Layout pressure_columns_wide("I10, F20.0");

// Columns a..b (1-based, inclusive) of the blank-padded line.
std::string columns(const std::string& CH, int a, int b) {
  return CH.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1));
}

class Scan {
 public:
  explicit Scan(const std::string& name) : name_(name) {}

  // CH: the line cut at kLineLength columns, padded; `whole`: the line as it is.
  void line(const std::string& CH, const std::string& whole, int number) {
    line_ = number;
    const std::string key2 = columns(CH, 1, 2);
    const std::string key3 = columns(CH, 1, 3);
    const std::string key5 = columns(CH, 1, 5);
    if (key2 == "ND") node(columns(CH, 4, 100));
    if (key2 == "EL") element(columns(CH, 4, 100), whole);
    if (key3 == "VND") velocity(columns(CH, 5, 30));
    if (key5 == "NPRND") pressure(columns(CH, 7, 85), CH[5] == 'W');
  }

  MeshgenMesh mesh;

 private:
  [[noreturn]] void refuse(const std::string& why) const {
    throw Refusal("MESHGEN file " + name_ + ", line " + std::to_string(line_) + ": " + why);
  }

  // A free-format read of the kept columns alone: a line that ends before
  // the read is complete cannot be read.
  bool read_free(const std::string& kept, const std::vector<records::Target>& targets) {
    std::istringstream text(kept);
    records::FreeInput in(text, name_);
    try {
      in.read(targets);
    } catch (const records::ReadError&) {
      return false;
    }
    return true;
  }
  template <class... T>
  bool read_free(const std::string& kept, T*... targets) {
    return read_free(kept, std::vector<records::Target>{records::Target(targets)...});
  }

  template <class... T>
  bool read_fixed(const std::string& kept, const Layout& layout, T*... targets) {
    std::istringstream text(kept);
    records::LineSource in(text, name_);
    try {
      records::get(in, layout, targets...);
    } catch (const records::ReadError&) {
      return false;
    }
    return true;
  }

  void node(const std::string& kept) {
    // Each output pass reads the node lines first and the element lines
    // after them, so a node line after an element line cannot be placed.
    if (!mesh.elements.empty()) refuse("a node line after the first element line");
    if (static_cast<int>(mesh.nodes.size()) == kMaxNodeLines)
      refuse("more than " + std::to_string(kMaxNodeLines) + " node lines, outside the converter's limits");
    NodeLine n{line_, 0, 0.0, 0.0, 0.0};
    if (!read_free(kept, &n.number, &n.x, &n.y, &n.z)) refuse("the node line cannot be read");
    // The data file's reader takes the node records as the sequence 1, 2, 3, ...:
    // the k-th node line must be node k, or the mesh cannot be read back.
    const int expected = static_cast<int>(mesh.nodes.size()) + 1;
    if (n.number != expected)
      refuse("node " + std::to_string(n.number) + " where node " + std::to_string(expected) +
             " was expected: node lines must be numbered 1, 2, 3, ... in order");
    mesh.nodes.push_back(n);
  }

  void element(const std::string& kept, const std::string& whole) {
    if (element_count(mesh) == kMaxElementLines)
      refuse("more than " + std::to_string(kMaxElementLines) +
             " element lines, outside the converter's limits");
    int label = 0, unused = 0, nn = 0;
    std::string type;
    if (!read_free(kept, &label, &type, &unused, &nn)) refuse("the element line cannot be read");
    if (nn > kMaxElementNodes)
      refuse("an element of " + std::to_string(nn) + " nodes, more than " + std::to_string(kMaxElementNodes) +
             ", outside the converter's limits");
    if (nn != 8 && nn != kBrick27Nodes)
      refuse("an element of " + std::to_string(nn) +
             " nodes; only 8-node and 27-node bricks can be converted");
    if (element_count(mesh) > 0 && nn != mesh.ncn) {
      const int first = mesh.elements.empty() ? mesh.bricks27.front().line : mesh.elements.front().line;
      refuse("an element of " + std::to_string(nn) + " nodes among elements of " + std::to_string(mesh.ncn) +
             " nodes (the first on line " + std::to_string(first) +
             "): the bricks of a mesh are all 8-node or all 27-node ones");
    }
    std::vector<records::Target> targets{records::Target(&label), records::Target(&type),
                                         records::Target(&unused), records::Target(&nn)};
    if (nn == 8) {
      ElementLine e{line_, {}};
      for (int& n : e.NOD) targets.emplace_back(&n);
      if (!read_free(kept, targets)) refuse("the element line cannot be read");
      mesh.elements.push_back(e);
    } else {
      Brick27Line b{line_, {}};
      for (int& n : b.nodes) targets.emplace_back(&n);
      std::string long_kept = whole.substr(0, std::min<std::size_t>(whole.size(), kBrick27LineLength));
      long_kept.resize(kBrick27LineLength, ' ');
      if (!read_free(columns(long_kept, 4, kBrick27LineLength), targets))
        refuse(
            "the element line of a 27-node brick cannot be read (its 4 numbers and 27 nodes in columns 4-" +
            std::to_string(kBrick27LineLength) + ")");
      mesh.bricks27.push_back(b);
    }
    mesh.ncn = nn;
  }

  // Every condition line counts, a skipped one too, so that the counts stay
  // within their int.
  void count_condition_line() {
    if (static_cast<long long>(mesh.velocity_lines) + static_cast<long long>(mesh.pressure.size()) ==
        kMaxConditionLines)
      refuse("more than " + std::to_string(kMaxConditionLines) +
             " condition lines (VND and NPRND), outside the converter's limits");
  }

  void velocity(const std::string& kept) {
    count_condition_line();
    ++mesh.velocity_lines;
    VelocityLine v{line_, 0, 0, 0.0};
    std::string name;
    if (!read_fixed(kept, velocity_columns, &v.node, &name, &v.value))
      refuse("the velocity condition line cannot be read");
    if (name == "VX") v.component = 1;
    if (name == "VY") v.component = 2;
    if (name == "VZ") v.component = 3;
    // Any other component name: the line is skipped; the converter reports
    // how many and where, as a shifted column drops a wall condition this way.
    if (v.component != 0)
      mesh.velocity.push_back(v);
    else
      mesh.skipped_velocity_lines.push_back(line_);
  }

  void pressure(const std::string& kept, bool wide) {
    count_condition_line();
    PressureLine p{line_, 0, 0.0};
    if (!read_fixed(kept, wide ? pressure_columns_wide : pressure_columns, &p.node, &p.value))
      refuse("the pressure condition line cannot be read");
    // Blank columns read as 0, but a blank pressure is not a value: a file
    // cut short, most often.
    const std::string value = kept.substr(wide ? 10 : 5, 20);
    if (value.find_first_not_of(' ') == std::string::npos)
      refuse(std::string("the pressure condition line gives no value (columns ") +
             (wide ? "17-36" : "12-31") + " are blank)");
    mesh.pressure.push_back(p);
  }

  const std::string& name_;
  int line_ = 0;
};

// The checks of the mesh as a whole, after every line has been read.
void check_mesh(const MeshgenMesh& mesh, const std::string& name) {
  if (mesh.nodes.empty())
    throw Refusal("MESHGEN file " + name + " holds no node line (ND): there is no mesh to convert");
  if (element_count(mesh) == 0)
    throw Refusal("MESHGEN file " + name + " holds no element line (EL): there is no mesh to convert");
  const int nnp = static_cast<int>(mesh.nodes.size());
  auto check = [&](int line, int node, const char* what) {
    if (node < 1 || node > nnp)
      throw Refusal("MESHGEN file " + name + ", line " + std::to_string(line) + ": " + what + " node " +
                    std::to_string(node) + " is not a node line of the file (nodes 1 to " +
                    std::to_string(nnp) + ")");
  };
  for (const ElementLine& e : mesh.elements)
    for (int node : e.NOD) check(e.line, node, "element");
  for (const Brick27Line& b : mesh.bricks27)
    for (int node : b.nodes) check(b.line, node, "element");
  // A 27-node brick's pressure is trilinear on its corners: no other node
  // has a pressure to prescribe.
  if (mesh.bricks27.empty()) return;
  std::vector<char> corner(static_cast<std::size_t>(nnp) + 1, 0);
  for (const Brick27Line& b : mesh.bricks27)
    for (int k = 0; k < 8; ++k) corner[static_cast<std::size_t>(b.nodes[k])] = 1;
  for (const PressureLine& p : mesh.pressure) {
    check(p.line, p.node, "pressure condition");
    if (!corner[static_cast<std::size_t>(p.node)])
      throw Refusal("MESHGEN file " + name + ", line " + std::to_string(p.line) +
                    ": a pressure condition on node " + std::to_string(p.node) +
                    ", which is no corner of a 27-node brick: their pressure lives on the corners alone");
  }
}

}  // namespace

MeshgenMesh read_meshgen(std::istream& in, const std::string& name) {
  Scan scan(name);
  scan.mesh.file = name;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    if (number == kMaxLines)
      throw Refusal("MESHGEN file " + name + ": more than " + std::to_string(kMaxLines) +
                    " lines, outside the converter's limits");
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (number == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // byte-order mark
    // CH: the line cut at kLineLength columns and padded with blanks.
    std::string CH = text.substr(0, std::min<std::size_t>(text.size(), kLineLength));
    CH.resize(kLineLength, ' ');
    scan.line(CH, text, number);
  }
  if (in.bad()) throw Refusal("MESHGEN file " + name + " cannot be read");
  check_mesh(scan.mesh, name);
  return std::move(scan.mesh);
}

}  // namespace uvwp::meshconv
