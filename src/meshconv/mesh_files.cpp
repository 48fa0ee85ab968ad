// "MESH.FEM" and "input.dat" from a checked MESHGEN mesh.
#include "meshconv/mesh_files.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "records/fields.hpp"

namespace uvwp::meshconv {

namespace {

using records::Layout;

// MESH.FEM
const Layout fem_node("I8, 3G20.8");
const Layout fem_element("9I8");
// input.dat
const Layout control_2("2I5");
const Layout control_4("4I5");
const Layout body_force("3F10.3");
const Layout tolerances("3F10.5");
const Layout material("9D10.5");
const Layout data_node("I8, 3E20.12");
const Layout data_element("21I7");
// both files
const Layout condition("2I5, F10.4");
// The wide records of a model beyond the I5 fields: "WIDE" in columns 11-15
// of the element description, the counts and the conditions' node numbers in
// 10 columns.
const Layout control_2_wide("2I5, ' WIDE'");
const Layout control_4_wide("4I10");
const Layout condition_wide("I10, I5, F10.4");
constexpr int kNarrowLimit = 99999;  // the largest number an I5 field holds

// Solver position k of a brick holds the node at this MESHGEN position.
constexpr int brick_order[8] = {2, 6, 5, 1, 3, 7, 8, 4};

// Appends one record. A value too wide for its field would be written as
// asterisks that no reader can take back: such a line is refused.
class Text {
 public:
  explicit Text(const MeshgenMesh& mesh) : mesh_(mesh) {}

  template <class... V>
  void put(int line, const Layout& layout, const V&... values) {
    put_values(line, layout, std::vector<records::Value>{records::Value(values)...});
  }
  void put_values(int line, const Layout& layout, const std::vector<records::Value>& values) {
    std::string r = records::format(layout, values);
    if (r.find('*') != std::string::npos) {
      throw Refusal("MESHGEN file " + mesh_.file + ", line " + std::to_string(line) +
                    ": a value too wide for its field in the converted files");
    }
    text_ += r;
  }
  // A header record of the data file (its line `data_line`), whose values
  // are named by `names` ("nnp, nel, nbc, nmat") in a refusal.
  template <class... V>
  void put_header(int data_line, const char* names, const Layout& layout, const V&... values) {
    std::string r = records::format(layout, std::vector<records::Value>{records::Value(values)...});
    if (r.find('*') != std::string::npos) {
      std::ostringstream given;
      ((given << (given.tellp() > 0 ? ", " : "") << values), ...);
      throw Refusal("MESHGEN file " + mesh_.file + ": " + (data_line == 3 ? "a count" : "a value") +
                    " too large for its field in the data file, line " + std::to_string(data_line) + ": " +
                    names + " = " + given.str() + " in " + layout.notation());
    }
    text_ += r;
  }
  void append(const std::string& s) { text_ += s; }
  std::string take() { return std::move(text_); }

 private:
  const MeshgenMesh& mesh_;
  std::string text_;
};

std::string number_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// A coordinate divided by s must stay a normal double: beyond the largest one
// the files would hold "Infinity", and below the smallest it loses its digits
// or becomes 0 (a node on another). Such a scale factor is refused.
double scaled(const std::string& file, const NodeLine& n, const char* axis, double c, double s) {
  const double v = c / s;
  if (std::isfinite(v) && (c == 0.0 || std::abs(v) >= std::numeric_limits<double>::min())) return v;
  throw Refusal("MESHGEN file " + file + ", line " + std::to_string(n.line) + ": " + axis + " = " +
                number_text(c) + " divided by the scale factor " + number_text(s) + " is " + number_text(v) +
                ", which the converted files' coordinate fields cannot hold (magnitudes from " +
                number_text(std::numeric_limits<double>::min()) + " to " +
                number_text(std::numeric_limits<double>::max()) + ")");
}

void nodes(Text& t, const MeshgenMesh& mesh, double s, const Layout& layout) {
  for (const NodeLine& n : mesh.nodes) {
    // x, then y, then z: the first that cannot be held is the one named.
    const double x = scaled(mesh.file, n, "x", n.x, s);
    const double y = scaled(mesh.file, n, "y", n.y, s);
    const double z = scaled(mesh.file, n, "z", n.z, s);
    t.put(n.line, layout, n.number, x, y, z);
  }
}

// A 27-node brick's record is its number and its 27 nodes in the layout
// continued by format reversion: 21I7 gives a line of 21 fields and one of
// 7, 9I8 lines of 9, 9, 9 and 1.
void elements(Text& t, const MeshgenMesh& mesh, const Layout& layout) {
  int e = 0;
  for (const ElementLine& el : mesh.elements) {
    ++e;
    auto at = [&](int k) { return el.NOD[static_cast<std::size_t>(brick_order[k - 1] - 1)]; };
    t.put(el.line, layout, e, at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8));
  }
  for (const Brick27Line& b : mesh.bricks27) {
    std::vector<records::Value> values{records::Value(++e)};
    for (int n : b.nodes) values.emplace_back(n);
    t.put_values(b.line, layout, values);
  }
}

// Velocity conditions in line order, then pressure conditions (component 4).
void conditions(Text& t, const MeshgenMesh& mesh, bool wide) {
  const Layout& layout = wide ? condition_wide : condition;
  for (const VelocityLine& v : mesh.velocity) t.put(v.line, layout, v.node, v.component, v.value);
  for (const PressureLine& p : mesh.pressure) t.put(p.line, layout, p.node, 4, p.value);
}

}  // namespace

bool needs_wide_records(const MeshgenMesh& mesh) {
  return static_cast<long long>(mesh.nodes.size()) > kNarrowLimit || element_count(mesh) > kNarrowLimit ||
         count_conditions(mesh).total > kNarrowLimit;
}

ConditionCounts count_conditions(const MeshgenMesh& mesh) {
  ConditionCounts c;
  c.velocity = static_cast<int>(mesh.velocity.size());
  c.total = c.velocity + static_cast<int>(mesh.pressure.size());
  return c;
}

RoundedConditions rounded_conditions(const MeshgenMesh& mesh) {
  RoundedConditions r;
  // A value loses digits when its F10.4 text does not read back as the value.
  auto check = [&r](int line, double value) {
    const std::string text = records::format(Layout("F10.4"), {records::Value(value)});
    if (std::strtod(text.c_str(), nullptr) == value) return;
    if (r.count++ == 0) r.first_line = line;
  };
  for (const VelocityLine& v : mesh.velocity) check(v.line, v.value);
  for (const PressureLine& p : mesh.pressure) check(p.line, p.value);
  return r;
}

std::string mesh_fem_text(const MeshgenMesh& mesh, double s) {
  Text t(mesh);
  nodes(t, mesh, s, fem_node);
  elements(t, mesh, fem_element);
  conditions(t, mesh, needs_wide_records(mesh));
  return t.take();
}

std::string data_file_text(const MeshgenMesh& mesh, double s, const std::string& title,
                           const DataControls& controls) {
  const int nnp = static_cast<int>(mesh.nodes.size());
  const int nel = element_count(mesh);
  const int nbc = count_conditions(mesh).total;
  Text t(mesh);
  const std::array<double, 3> g = controls.gravity.value_or(std::array<double, 3>{0.0, 0.0, 0.0});
  const std::array<double, 3> tol =
      controls.tolerances.value_or(std::array<double, 3>{0.00001, 0.00001, 0.00001});
  // The 27-node brick is integrated by the 3 × 3 × 3 rule alone.
  if (mesh.ncn == kBrick27Nodes && controls.ngaus.value_or(3) != 3)
    throw Refusal("MESHGEN file " + mesh.file +
                  " holds 27-node bricks, which take 3 Gauss points per direction: " + "option --ngaus " +
                  std::to_string(*controls.ngaus) + " cannot be used with them");
  t.append(records::free_line({controls.title.value_or(title)}));
  const bool wide = needs_wide_records(mesh);
  t.put_header(2, "ncn, ngaus", wide ? control_2_wide : control_2, mesh.ncn,
               controls.ngaus.value_or(3));  // ncn, ngaus
  t.put_header(3, "nnp, nel, nbc, nmat", wide ? control_4_wide : control_4, nnp, nel, nbc,
               1);  // nnp, nel, nbc, nmat
  t.put_header(4, "nprint, icoord", control_2, controls.nprint.value_or(1),
               controls.icoord.value_or(0));                                // nprint, icoord
  t.put_header(5, "grav1, grav2, grav3", body_force, g[0], g[1], g[2]);     // grav1, grav2, grav3
  t.put_header(6, "tolv, tolp, tolc", tolerances, tol[0], tol[1], tol[2]);  // tolv, tolp, tolc
  const Material m = controls.material_record();
  t.put_header(7, "K, n, T_ref, b, a, dispersion, p_ref, density, shear rate", material, m.K, m.n, m.T_ref,
               m.b, m.a, m.dispersion, m.p_ref, m.density, m.shear_rate);
  nodes(t, mesh, s, data_node);
  elements(t, mesh, data_element);
  conditions(t, mesh, wide);
  return t.take();
}

}  // namespace uvwp::meshconv
