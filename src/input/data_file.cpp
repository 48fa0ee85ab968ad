#include "input/data_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/axis.hpp"
#include "model/capacities.hpp"
#include "model/element_kind.hpp"
#include "model/material_columns.hpp"
#include "model/memory.hpp"
#include "model/stop.hpp"

namespace uvwp::input {

using records::get;
using records::Layout;
using records::put;
using records::say;

namespace {

// Record layouts of the data file.
const Layout title_record("A640");
// A model beyond the I5 fields' 99 999 has wide records, marked by "WIDE" in
// columns 11-15 of the element description: its counts and its constraints'
// node numbers take 10 columns.
const Layout element_description_record("2I5, A5");
const Layout mesh_counts_record("4I5");
const Layout mesh_counts_record_wide("4I10");
const Layout listing_record("2I5");
const Layout body_force_record("3F10.0");
const Layout tolerance_record("3F10.5");
const Layout material_record("9D10.5");
const Layout node_record("I8, 3E20.12");
const Layout element_record("21I7");
// A 27-node element's record goes on to a second line (the 21I7 record
// used again): nodes 21..27, and nothing after them.
const Layout element_record27("21I7/7I7, A");
const Layout constraint_record("2I5, F10.4");
const Layout constraint_record_wide("I10, I5, F10.4");

// Listing blocks.
const Layout title_block(
    "1X/////21X, 60('*')/21X, '*', 58X, '*'/"
    "21X, '*', '  A  three  dimensional finite element model of a  ', 7X, '*'/"
    "21X, '*', '  non-newtonian isothermal flow using ', 20X, '*'/"
    "21X, '*', '  the UVWP method.  ', 38X, '*'/"
    "21X, '*', 58X, '*'/21X, 60('*')///21X, 80('-')/21X, A640/21X, 80('-')///");
const Layout element_description_block(
    "21X, 3('['), ' element description data', 10('.')/"
    "25X, 'no.of nodes per element                  =', I10/"
    "25X, 'no.of integration points                 =', I10///");
const Layout cartesian_line("'    *** coordinate system is cartesian (planar) ***'/1X");
const Layout cylindrical_line("'*** coordinate system is cylindrical(axisymmetric) ***'/1X");
const Layout input_error_banner("1X, 10('['), 'input data unacceptable', 10(']')///");
const Layout mesh_description_block(
    "21X, 3('['), ' mesh description data ', 10('.')/"
    "25X, 'no.of nodal points                       =', I10/"
    "25X, 'no.of elements                           =', I10/"
    "25X, 'no.of nodal constraints on boundary      =', I10/"
    "25X, 'no.of different materials                =', I10//");
const Layout body_force_block(
    "21X, 3('['), ' uniform body force vector ', 10('.')/"
    "25X, 'grav1                                    =', F15.4/"
    "25X, 'grav2                                    =', F15.4/"
    "25X, 'grav3                                    =', F15.4//");
const Layout material_heading(
    "1X//1X, 35('*'), ' material properties ', 35('*')//"
    "1X, 2X, 'id.', 5X, 'eid.(from-to)', 3X, 'consistency co-efficient', 5X, 'power law index'/");
const Layout material_block(
    "1X, I3, I12, I4, 5X, G15.5, 15X, G15.5//"
    "1X, ' reference temperature   coefficient b   reference pressure  coefficient a '//"
    "F16.3, F22.4, 6X, G10.3, 9X, G10.3//"
    "1X, 'Dispersion Coefficient     Density          Shear rate'//"
    "G13.3, 15X, G7.1, 6X, G16.5");
const Layout node_heading_cartesian(
    "1X///1X, 20('*'), ' nodal coordinates ', 20('*')//"
    "1X, 7X, 'id.', 13X, 'x-coord', 13X, 'y-coord', 13X, 'z-coord', 13X/");
const Layout node_heading_cylindrical(
    "1X///1X, 20('*'), ' nodal coordinates ', 20('*')//"
    "1X, 2(7X, 'id/', 7X, 'r-coord', 7X, 'z-coord', 20X)/");
const Layout element_heading(
    "1X///1X, 20('*'), ' element connectivity ', 20('*')//"
    "1X, 4X, 'id.', 7X, 'n o d a l - p o i n t  e n t r i e s'/");
const Layout element_line("21I7");
const Layout constraint_heading(
    "1X///1X, 20('*'), ' nodal constraint ', 20('*')//"
    "1X, 8X, 'id.', 7X, 'dof', 10X, 'value', 10X/");
const Layout constraint_line("I10, 5X, I5, F17.4");

// A value the program cannot run with: the banner and the reason to the
// listing, the reason and "the program is aborted" on the console, a stop.
[[noreturn]] void refuse(std::ostream& res, std::ostream& console, const std::string& reason) {
  put(res, input_error_banner);
  res << ' ' << reason << '\n';
  res.flush();
  say(console, reason);
  say(console, "the program is aborted");
  throw RunStop(RunStop::Reported::Console, reason);
}

std::string where(const records::LineSource& data) {
  return data.name() + ", line " + std::to_string(data.line_number());
}

// A record of a counted table that could not be read: said with the count,
// since a count beyond the file's records reads other lines as records or
// runs into the end of the file.
std::string counted_record_failure(const records::ReadError& e, const char* record, int index,
                                   const char* count, int value) {
  return std::string(record) + " record " + std::to_string(index) + " of " + count + " = " +
         std::to_string(value) + ": " + e.what() + "; is " + count +
         " in the mesh counts record right? The file may hold fewer " + record + " records than it counts";
}

// An Fw.d field of the echo; a value it cannot hold (a coordinate of 1000 or
// more in F10.6) is written in the E form of the same width, 0.1000E+04,
// rather than as w asterisks.
std::string listing_f(double v, int w, int d) {
  std::string f = records::fmt_f(v, w, d);
  if (f.find_first_not_of('*') != std::string::npos) return f;
  const int digits = w - 6 - (std::signbit(v) ? 1 : 0);  // "0.", the digits, "E+xx", a sign
  return digits >= 1 ? records::fmt_e(v, w, digits) : f;
}

std::string range(int value, int last) {
  return std::to_string(value) + " is outside 1 to " + std::to_string(last);
}

// The count checks: a model without nodes, elements or constraints, or
// without a material, is no model; a count above the capacity of its tables
// cannot be held. `record` names the mesh counts record (or says that the
// file ended before it).
void check_counts(Model& m, std::ostream& res, std::ostream& console, const std::string& record) {
  struct Count {
    const char* name;
    int value;
    int capacity;
    const char* what;
  };
  const Count counts[] = {{"nnp", m.nnp, MXN, "nodes"},
                          {"nel", m.nel, MXE, "elements"},
                          {"nbc", m.nbc, MXB, "constraints"},
                          {"nmat", m.nmat, MXE, "material records"}};
  for (const Count& c : counts) {
    const std::string value = std::string(c.name) + " = " + std::to_string(c.value);
    if (c.value > c.capacity)
      refuse(
          res, console,
          record + ": " + value + ", more than the capacity of " + std::to_string(c.capacity) + " " + c.what);
    if (c.value <= 0) refuse(res, console, record + ": " + value + ", the model has no " + c.what);
  }
}

// A material value that makes the results meaningless.
void check_material(std::ostream& res, std::ostream& console, const std::string& record, const char* name,
                    double value) {
  if (value > 0.0) return;
  std::ostringstream text;
  text << value;
  refuse(res, console, record + ": " + name + " = " + text.str() + ", must be greater than 0");
}

}  // namespace

void read_data_file(Model& m, records::LineSource& data, std::ostream& res, std::ostream& console) {
  // 1. Title.
  if (!data.at_end()) {
    get(data, title_record, &m.title);
    m.title.resize(640, ' ');
  }
  put(res, title_block, m.title);

  // 2. Element description.
  if (!data.at_end()) {
    std::string mark;
    get(data, element_description_record, &m.ncn, &m.ngaus, &mark);
    m.wide = mark.find("WIDE") != std::string::npos;
    say(console, "ncn, ngaus read");
    if (m.ncn != 8 && m.ncn != kTaylorHoodNodes)
      refuse(res, console,
             "element description record (" + where(data) + "): ncn = " + std::to_string(m.ncn) +
                 ", the elements are 8-node or 27-node bricks (ncn = 8 or 27)");
    // The 27-node brick's quadratic velocity needs the 3 x 3 x 3 rule.
    if (m.ncn == kTaylorHoodNodes && m.ngaus != 3)
      refuse(res, console,
             "element description record (" + where(data) + "): ngaus = " + std::to_string(m.ngaus) +
                 ", the 27-node brick is integrated with 3 Gauss points per direction: ngaus must be 3");
    // One point per direction leaves the hourglass modes of the brick's viscous
    // terms unresisted: the velocities do not settle and the pressure checkerboards.
    if (m.ngaus == 1)
      refuse(res, console,
             "element description record (" + where(data) +
                 "): ngaus = 1, one Gauss point per direction leaves hourglass modes "
                 "in the viscous terms of a brick; use 2 or 3");
    if (m.ngaus < 1 || m.ngaus > 3)
      refuse(res, console,
             "element description record (" + where(data) + "): ngaus = " + std::to_string(m.ngaus) +
                 ", must be 2 or 3");
  } else {
    say(console, "ncn, ngaus read");
  }
  put(res, element_description_block, m.ncn, m.ngaus);

  // 3. Mesh counts.
  std::string counts_record = "the data file " + data.name() + " ends before its mesh counts record";
  if (!data.at_end()) {
    // A count beyond the integers is told with the capacities.
    try {
      get(data, m.wide ? mesh_counts_record_wide : mesh_counts_record, &m.nnp, &m.nel, &m.nbc, &m.nmat);
    } catch (const records::ReadError& e) {
      refuse(res, console,
             std::string(e.what()) + "; the capacities are " + std::to_string(MXN) + " nodes, " +
                 std::to_string(MXE) + " elements, " + std::to_string(MXB) + " constraints and " +
                 std::to_string(MXE) + " material records");
    }
    counts_record = "mesh counts record (" + where(data) + ")";
  }
  say(console, "nnp, nel ,nbc ,nmat read");

  // 4. Listing interval and coordinate system.
  if (!data.at_end()) {
    get(data, listing_record, &m.nprint, &m.icoord);
    if (m.nprint < 0)
      refuse(res, console,
             "listing record (" + where(data) + "): nprint = " + std::to_string(m.nprint) +
                 ", the listing interval is 0 (every step) or a number of steps up to 99999");
  }
  if (m.icoord == 0) put(res, cartesian_line);
  if (m.icoord == 1) put(res, cylindrical_line);

  // 5. A listing interval of 0 lists every step.
  if (m.nprint == 0) m.nprint = 1;

  // 6. Count checks; the tables are sized to the counts; 7. mesh description.
  check_counts(m, res, console, counts_record);
  try {
    m.size_tables(std::max(m.nnp, 0), std::max(m.nel, 0), std::max(m.nbc, 0));
  } catch (const std::bad_alloc&) {
    // CORD, STRES and the six nodal tables; NODE and SINV; IBC, JBC and VBC.
    const double bytes = 8.0 * 28 * std::max(m.nnp, 0) +
                         (4.0 * (taylor_hood(m) ? MXED27 : MXED) + 8.0 * MXGP + 80) * std::max(m.nel, 0) +
                         16.0 * std::max(m.nbc, 0);
    throw MemoryError("the model's tables (nnp = " + std::to_string(m.nnp) +
                          ", nel = " + std::to_string(m.nel) + ", nbc = " + std::to_string(m.nbc) + ")",
                      bytes);
  }
  put(res, mesh_description_block, m.nnp, m.nel, m.nbc, m.nmat);

  // 8. Body force.
  if (!data.at_end()) get(data, body_force_record, &m.grav1, &m.grav2, &m.grav3);
  say(console, "grav1 grav2 grav3 read");
  put(res, body_force_block, m.grav1, m.grav2, m.grav3);

  // 9. Tolerances: read and not used further.
  if (!data.at_end()) get(data, tolerance_record, &m.tolv, &m.tolp, &m.tolc);
  say(console, "tolv, tolp, tolc read");

  GETMAT(m, data, res, console);
  GETNOD(m, m, data, res, console);
  GETELM(m, data, res, console);
  GETBCD(m, m, m, data, res, console);
}

void GETMAT(MeshData& m, records::LineSource& data, std::ostream& res, std::ostream& console) {
  Material r;  // a record's values stand until the next record replaces them
  std::array<bool, kMaterialColumns> unused_set{};  // columns the flow never reads, set in any record
  put(res, material_heading);
  for (int mat = 1; mat <= m.nmat; ++mat) {
    std::string record = "material record " + std::to_string(mat) + " (" + data.name() + " ends before it)";
    if (!data.at_end()) {
      // In the order of the record: K, n, T_ref, b, a, dispersion, p_ref, density, shear rate.
      get(data, material_record, &r.K, &r.n, &r.T_ref, &r.b, &r.a, &r.dispersion, &r.p_ref, &r.density,
          &r.shear_rate);
      record = "material record " + std::to_string(mat) + " (" + where(data) + ")";
    }
    say(console, "material properties read");
    // A consistency, index or density of zero or below has no meaning.
    check_material(res, console, record, "consistency K", r.K);
    check_material(res, console, record, "power-law index n", r.n);
    check_material(res, console, record, "density", r.density);
    // Every material record applies to all elements; the last one stands.
    for (int e = 1; e <= m.nel; ++e) m.MATERIAL(e) = r;
    put(res, material_block, mat, 1, m.nel, r.K, r.n, r.T_ref, r.b, r.p_ref, r.a, r.dispersion, r.density,
        r.shear_rate);
    // Columns the flow never reads, given values of their own: said after the
    // record's listing, and once on the console.
    if (const std::string names = unused_columns_set(r); !names.empty())
      say(res, unused_columns_notice(names));
    for (int k = 0; k < kMaterialColumns; ++k)
      if (unused_column_set(r, kMaterialColumn[k])) unused_set[static_cast<std::size_t>(k)] = true;
  }
  std::string names;
  for (int k = 0; k < kMaterialColumns; ++k)
    if (unused_set[static_cast<std::size_t>(k)])
      names += (names.empty() ? "" : ", ") + std::string(kMaterialColumn[k].name);
  if (!names.empty()) say(console, unused_columns_notice(names));
}

void GETNOD(MeshData& m, const Controls& ctl, records::LineSource& data, std::ostream& res,
            std::ostream& console) {
  // Rows that a record filled: a row left out would put its node at the origin.
  std::vector<bool> given(static_cast<std::size_t>(std::max(m.nnp, 0)) + 1, false);
  if (!data.at_end()) {
    // One sequence: each record's number selects the row, the next record
    // goes to the row after it.
    int i = 1;
    while (i <= m.nnp) {
      int number = 0;
      double x = 0, y = 0, z = 0;
      try {
        get(data, node_record, &number, &x, &y, &z);
      } catch (const records::ReadError& e) {
        refuse(res, console, counted_record_failure(e, "node", i, "nnp", m.nnp));
      }
      if (number < 1 || number > m.nnp)
        refuse(res, console, "node record (" + where(data) + "): node number " + range(number, m.nnp));
      const double xyz[3] = {x, y, z};
      for (int c = 0; c < 3; ++c)
        if (!(std::abs(xyz[c]) <= kCoordinateBound)) {
          char value[40], bound[40];
          std::snprintf(value, sizeof value, "%.1E", xyz[c]);
          std::snprintf(bound, sizeof bound, "%.1E", kCoordinateBound);
          refuse(res, console,
                 "node record (" + where(data) + "): node " + std::to_string(number) + " has " + "xyz"[c] +
                     " = " + value + ", beyond " + bound +
                     ", the largest coordinate the program holds: correct the node or scale the mesh down");
        }
      i = number;
      m.CORD(i, 1) = x;
      m.CORD(i, 2) = y;
      m.CORD(i, 3) = z;
      given[static_cast<std::size_t>(i)] = true;
      ++i;
    }
  }
  for (int n = 1; n <= m.nnp; ++n)
    if (!given[static_cast<std::size_t>(n)])
      refuse(res, console, "node " + std::to_string(n) + " has no node record in " + data.name());
  // Axisymmetric: x is the radius.
  if (axisymmetric(ctl)) {
    if (const int n = node_off_half_plane(m, axis_tolerance(m)); n != 0) {
      std::ostringstream x;
      x << m.CORD(n, 1);
      refuse(res, console,
             "node " + std::to_string(n) + " has x = " + x.str() +
                 ": with icoord = 1 (axisymmetric) x is the radius and cannot be negative");
    }
  }
  if (ctl.icoord == 0) put(res, node_heading_cartesian);
  if (ctl.icoord == 1) put(res, node_heading_cylindrical);
  for (int n = 1; n <= m.nnp; ++n) {
    // 1X, I10, then three times 10X, F10.6.
    res << ' ' << records::fmt_i(n, 10);
    for (int c = 1; c <= 3; ++c) res << "          " << listing_f(m.CORD(n, c), 10, 6);
    res << '\n';
  }
}

void GETELM(MeshData& m, records::LineSource& data, std::ostream& res, std::ostream& console) {
  std::vector<records::Target> targets;
  int number = 0;
  std::array<int, kTaylorHoodNodes> nodes{};
  std::string after;  // a 27-node record's second line after node 27
  const bool two_lines = taylor_hood(m);
  targets.push_back(&number);
  for (int j = 0; j < m.ncn; ++j) targets.push_back(&nodes[static_cast<std::size_t>(j)]);
  if (two_lines) targets.push_back(&after);

  // The line of the record that filled each row, for the messages.
  std::vector<int> line_of(static_cast<std::size_t>(std::max(m.nel, 0)) + 1, 0);
  int i = 1;
  while (i <= m.nel) {
    if (!data.at_end()) {
      try {
        after.clear();
        get(data, two_lines ? element_record27 : element_record, targets);
      } catch (const records::ReadError& e) {
        refuse(res, console, counted_record_failure(e, "element", i, "nel", m.nel));
      }
      // More than nodes 21..27 on the second line: that line is the next
      // record, and this record's second line is missing.
      if (two_lines && after.find_first_not_of(' ') != std::string::npos)
        refuse(res, console,
               "element record (" + where(data) +
                   "): a 27-node element's record is two lines, element number and nodes 1 to 20, then "
                   "nodes 21 to 27 alone, but this second line holds more than 7 numbers: is a line of "
                   "the record missing?");
      if (number < 1 || number > m.nel)
        refuse(res, console, "element record (" + where(data) + "): element number " + range(number, m.nel));
      for (int j = 1; j <= m.ncn; ++j)
        if (const int n = nodes[static_cast<std::size_t>(j - 1)]; n < 1 || n > m.nnp)
          refuse(res, console, "element record (" + where(data) + "): node number " + range(n, m.nnp));
      i = number;
      for (int j = 1; j <= m.ncn; ++j) m.NODE(i, j) = nodes[static_cast<std::size_t>(j - 1)];
      line_of[static_cast<std::size_t>(i)] = data.line_number();
    }
    ++i;
  }
  // A row that no record filled (the file ended, or the numbers skipped it)
  // would hand node 0 to the element routines.
  for (int e = 1; e <= m.nel; ++e)
    for (int j = 1; j <= m.ncn; ++j)
      if (m.NODE(e, j) < 1 || m.NODE(e, j) > m.nnp)
        refuse(res, console,
               "element " + std::to_string(e) + " has no element record in " + data.name() +
                   ": node number " + range(m.NODE(e, j), m.nnp));
  // Two elements on the same nodes would be assembled twice.
  std::vector<std::pair<std::array<int, kTaylorHoodNodes>, int>> sorted;
  sorted.reserve(static_cast<std::size_t>(m.nel));
  for (int e = 1; e <= m.nel; ++e) {
    std::array<int, kTaylorHoodNodes> key{};
    for (int j = 1; j <= m.ncn; ++j) key[static_cast<std::size_t>(j - 1)] = m.NODE(e, j);
    std::sort(key.begin(), key.begin() + m.ncn);
    sorted.emplace_back(key, e);
  }
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 1; k < sorted.size(); ++k) {
    if (sorted[k].first != sorted[k - 1].first) continue;
    const int a = sorted[k - 1].second, b = sorted[k].second;
    refuse(res, console,
           "elements " + std::to_string(a) + " and " + std::to_string(b) + " (" + data.name() + ", lines " +
               std::to_string(line_of[static_cast<std::size_t>(a)]) + " and " +
               std::to_string(line_of[static_cast<std::size_t>(b)]) + ") have the same " +
               std::to_string(m.ncn) + " nodes");
  }
  say(console, "nodal connectivity array read");
  put(res, element_heading);
  std::vector<records::Value> line;
  for (int e = 1; e <= m.nel; ++e) {
    line.clear();
    line.emplace_back(e);
    for (int j = 1; j <= m.ncn; ++j) line.emplace_back(m.NODE(e, j));
    res << records::format(element_line, line);
  }
}

void GETBCD(const MeshData& m, const Controls& ctl, Constraints& bc, records::LineSource& data,
            std::ostream& res, std::ostream& console) {
  std::vector<int> line_of(static_cast<std::size_t>(std::max(bc.nbc, 0)) + 1, 0);
  if (!data.at_end()) {
    for (int i = 1; i <= bc.nbc; ++i) {
      try {
        get(data, ctl.wide ? constraint_record_wide : constraint_record, &bc.IBC(i), &bc.JBC(i), &bc.VBC(i));
      } catch (const records::ReadError& e) {
        refuse(res, console, counted_record_failure(e, "constraint", i, "nbc", bc.nbc));
      }
      line_of[static_cast<std::size_t>(i)] = data.line_number();
      if (bc.IBC(i) < 1 || bc.IBC(i) > m.nnp)
        refuse(res, console,
               "constraint record (" + where(data) + "): node number " + range(bc.IBC(i), m.nnp));
      if (bc.JBC(i) < 1)
        refuse(res, console,
               "constraint record (" + where(data) + "): degree-of-freedom code " +
                   std::to_string(bc.JBC(i)) + " is below 1");
    }
  }
  // Constraints that the file ended before would name node 0 with code 0.
  for (int i = 1; i <= bc.nbc; ++i)
    if (bc.IBC(i) < 1 || bc.IBC(i) > m.nnp || bc.JBC(i) < 1)
      refuse(res, console, "constraint " + std::to_string(i) + " has no constraint record in " + data.name());
  // Two values for one unknown: the later would silently stand. The same
  // value twice is harmless; codes of 5 or more impose nothing.
  std::map<std::pair<int, int>, int> first;
  bool pressure = false;
  for (int i = 1; i <= bc.nbc; ++i) {
    if (bc.JBC(i) > 4) continue;
    pressure = pressure || bc.JBC(i) == 4;
    const auto [at, added] = first.emplace(std::make_pair(bc.IBC(i), bc.JBC(i)), i);
    const int k = at->second;
    if (added || bc.VBC(k) == bc.VBC(i)) continue;
    std::ostringstream values;
    values << bc.VBC(k) << " and " << bc.VBC(i);
    refuse(res, console,
           "constraint records " + std::to_string(k) + " and " + std::to_string(i) + " (" + data.name() +
               ", lines " + std::to_string(line_of[static_cast<std::size_t>(k)]) + " and " +
               std::to_string(line_of[static_cast<std::size_t>(i)]) + ") give node " +
               std::to_string(bc.IBC(i)) + ", code " + std::to_string(bc.JBC(i)) + " two values, " +
               values.str());
  }
  // Axisymmetric: the layer carries w = 0 and the axis u = 0 (both are
  // prescribed by the program); a constraint that says otherwise is refused.
  if (axisymmetric(ctl)) {
    const double tolerance = axis_tolerance(m);
    for (int i = 1; i <= bc.nbc; ++i) {
      const bool w = bc.JBC(i) == 3, u_on_axis = bc.JBC(i) == 1 && on_axis(m, bc.IBC(i), tolerance);
      if ((!w && !u_on_axis) || bc.VBC(i) == 0.0) continue;
      std::ostringstream value;
      value << bc.VBC(i);
      refuse(res, console,
             "constraint record " + std::to_string(i) + " (" + data.name() + ", line " +
                 std::to_string(line_of[static_cast<std::size_t>(i)]) + ") gives node " +
                 std::to_string(bc.IBC(i)) + (w ? " w = " : " on the axis u = ") + value.str() +
                 (w ? ": with icoord = 1 (axisymmetric) the brick layer carries w = 0"
                    : ": with icoord = 1 (axisymmetric) the radial velocity on the axis is 0"));
    }
  }
  // The 27-node brick's pressure lives on the corners: a node that is no
  // element's corner has no pressure to prescribe.
  if (taylor_hood(m)) {
    const std::vector<char> corner = pressure_nodes(m);
    for (int i = 1; i <= bc.nbc; ++i)
      if (bc.JBC(i) == 4 && corner[static_cast<std::size_t>(bc.IBC(i) - 1)] == 0)
        refuse(res, console,
               "constraint record " + std::to_string(i) + " (" + data.name() + ", line " +
                   std::to_string(line_of[static_cast<std::size_t>(i)]) +
                   ") prescribes the pressure (code 4) at node " + std::to_string(bc.IBC(i)) +
                   ", which is no element's corner: the 27-node brick's pressure is carried by the corner "
                   "nodes only");
  }
  say(console, "boundary conditions array read");
  // The 27-node brick's open boundaries (a velocity not held) take the
  // traction 0, which sets the pressure's level.
  if (!pressure && taylor_hood(m))
    say(console, "warning: no pressure is prescribed in " + data.name() +
                     " (no constraint of code 4): the pressure level is that of the open boundaries, where a "
                     "velocity is not held; in a closed domain it stays at its start, 0");
  else if (!pressure)
    say(console, "warning: no pressure is prescribed in " + data.name() +
                     " (no constraint of code 4): the pressure level is free");
  put(res, constraint_heading);
  for (int i = 1; i <= bc.nbc; ++i) put(res, constraint_line, bc.IBC(i), bc.JBC(i), bc.VBC(i));
}

}  // namespace uvwp::input
