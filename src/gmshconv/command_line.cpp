/*
 * Turns the arguments of the converter into a CommandLine, with one option table as the only
 * source for parsing, usage, help and reference. Each option's handler writes straight into the
 * CommandLine that table_of was given, and refuses a bad value by throwing OptionRefusal. The
 * condition handlers share two small parsers, one splitting NAME=VALUE and one reading a finite
 * number. parse_command_line runs the table, gathers the file names apart and checks their count
 * last, while the three text functions build the same table over a CommandLine they then drop.
 */
#include "gmshconv/command_line.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "cli/option_table.hpp"

namespace uvwp::gmshconv {

namespace {

using cli::Option;
using cli::OptionRefusal;

// Takes the whole text or nothing: "2.5" gives 2.5, while "2.5mm" is refused because strtod stops
// at the 'm'. The condition handlers rely on it to refuse their empty or malformed numbers.
double number(const std::string& text) {
  // strtod sets errno on a range error but never clears it, so an older error would make a good
  // number look bad.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The empty text needs its own test: strtod then leaves `end` on the terminating zero, which
  // looks like a full read. "1e999" is caught by errno, and "inf" and "nan", which strtod accepts,
  // by isfinite.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v))
    throw OptionRefusal(text.empty() ? "a value is missing" : "'" + text + "' is not a number");
  return v;
}

// "NAME=VALUE" split at its first '='.
std::pair<std::string, std::string> assignment(const std::string& arg, const std::string& expected) {
  // Later '=' signs stay in the value, so "a=b=c" gives "a" and "b=c".
  const auto eq = arg.find('=');
  // An empty name is refused here, but an empty value is let through: "in=" gives "in" and "", and
  // the caller has to judge the "".
  if (eq == std::string::npos || eq == 0) throw OptionRefusal("expected " + expected);
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

const std::string kTakesAGroup = "a physical group's name";

// The command line, taking its values into `c`.
cli::OptionTable table_of(CommandLine& c) {
  // The handlers below hold `c` by reference, so the returned table must not be used after that
  // CommandLine is gone.
  cli::OptionTable t;
  t.program = "uvwp-gmsh";
  t.plain_setting = "a setting of the conversion";
  t.operands = "GMSH_FILE MESHGEN_FILE";
  t.help_column = 26;
  t.description =
      "Converts a Gmsh mesh of hexahedra (formats 2.2 and 4.1, ASCII or binary) into a\n"
      "MESHGEN file for uvwp, with boundary conditions on named physical groups: 8-node\n"
      "bricks, or with --order 2 27-node ones.\n";
  // Shared start of the stands_for texts; each condition appends the kind of MESHGEN lines it
  // leads to.
  const std::string condition = "a condition of the MESHGEN file on the group's nodes";
  t.groups.push_back(
      {.title = "Conditions",
       .heading = "Conditions (each may be given several times):\n",
       .options =
           {{.name = "velocity",
             .value = {"NAME=U,V,W", kTakesAGroup + ", '=' and three numbers, comma-separated",
                       [&c](const std::string& v) {
                         auto [name, text] = assignment(v, "NAME=U,V,W");
                         // Counting the commas first is what refuses a fourth number: the three
                         // getline calls below would silently drop the end of "1,2,3,4".
                         if (std::count(text.begin(), text.end(), ',') != 2)
                           throw OptionRefusal("expected NAME=U,V,W");
                         // With two commas sure, a part can still be empty: "1,,3" leaves `vv`
                         // empty and "1,2," leaves `w` empty, and number() refuses both as a
                         // missing value.
                         std::istringstream parts(text);
                         std::string u, vv, w;
                         std::getline(parts, u, ',');
                         std::getline(parts, vv, ',');
                         std::getline(parts, w, ',');
                         // The braces evaluate from left to right, so the first bad component is
                         // the one reported, and nothing is added to the list when one is refused.
                         c.conditions.velocity.push_back({name, number(u), number(vv), number(w)});
                       }},
             .fallback = "none",
             .stands_for = condition + " (VND lines)",
             .help = "the velocity (u, v, w) on the group's nodes"},
            {.name = "wall",
             .value = {"NAME", kTakesAGroup, [&c](const std::string& v) { c.conditions.walls.push_back(v); }},
             .fallback = "none",
             .stands_for = condition + " (VND lines)",
             .help = "u = v = w = 0"},
            {.name = "pressure",
             .value = {"NAME=P", kTakesAGroup + ", '=' and a number",
                       [&c](const std::string& v) {
                         auto [name, text] = assignment(v, "NAME=VALUE");
                         // Any finite number passes, zero and negative ones included.
                         c.conditions.pressure.push_back({name, number(text)});
                       }},
             .fallback = "none",
             .stands_for = condition + " (NPRND lines)",
             .help = "the pressure P"},
            {.name = "symmetry",
             .value = {"NAME=x|y|z", kTakesAGroup + ", '=' and the plane's normal: x, y or z",
                       [&c](const std::string& v) {
                         auto [name, axis] = assignment(v, "NAME=VALUE");
                         // The match is exact, so "X" or "-x" is refused. The mapping below
                         // depends on this test, as its last branch takes whatever is neither x
                         // nor y for z.
                         if (axis != "x" && axis != "y" && axis != "z")
                           throw OptionRefusal("the normal is x, y or z");
                         // The normal is stored as a number counted from 1: x is 1, y is 2, z is
                         // 3.
                         c.conditions.symmetry.push_back({name, axis == "x" ? 1 : axis == "y" ? 2 : 3});
                       }},
             .fallback = "none",
             .stands_for = condition + " (VND lines)",
             .help = "the velocity component along the plane's normal is 0"},
            {.name = "outlet",
             .value = {"NAME=P", kTakesAGroup + ", '=' and a number",
                       [&c](const std::string& v) {
                         auto [name, text] = assignment(v, "NAME=VALUE");
                         c.conditions.outlets.push_back({name, number(text)});
                       }},
             .fallback = "none",
             .stands_for = condition + " (NPRND and VND lines)",
             .help = "the pressure P and no velocity along the group's plane\n"
                     "(a plane normal to x, y or z): a parallel outflow"},
            {.name = "flow-rate",
             .value = {"NAME=Q", kTakesAGroup + ", '=' and a positive number",
                       [&c](const std::string& v) {
                         auto [name, text] = assignment(v, "NAME=Q");
                         const double q = number(text);
                         // The sign carries no direction: flow_rate_inlet itself points the
                         // profile against the outward normal, into the domain, and scales it to
                         // Q.
                         if (!(q > 0.0)) throw OptionRefusal("the flow rate Q must be positive");
                         c.conditions.flow_rates.push_back({name, q});
                       }},
             .fallback = "none",
             .stands_for = condition + " (VND lines)",
             .help = "the fully developed velocity profile of the fluid, carrying\n"
                     "the volume flow rate Q into the domain through the group\n"
                     "(a plane); Q = mass flow / density"},
            {.name = "power-law-index",
             .value = cli::positive_number([&c](double n) { c.conditions.power_law_index = n; }, "N"),
             .fallback = "1",
             .help = "the fluid's power-law index for the --flow-rate profiles:\n"
                     "give the n of the run's material"}},
       .note = "A node on several groups takes the wall, then the flow rate, then the velocity,\n"
               "then symmetry and outlet. A flow-rate profile is 0 on walls and on the group's rim,\n"
               "except where the rim lies on a symmetry group (free of shear stress there).\n"});
  // The fallback texts here repeat the initial values of CommandLine (both switches off, scale 1,
  // refinements 0, order 1), so a changed default has to be changed in both places.
  t.groups.push_back({.title = "The mesh",
                      .about = "How the Gmsh mesh is taken.\n",
                      .options = {{.name = "merge",
                                   .value = cli::switch_value(c.merge),
                                   .fallback = "off",
                                   .help = "merge nodes that stand at one place (volumes meshed\n"
                                           "apart); without it such nodes are refused"},
                                  {.name = "subdivide",
                                   .value = cli::switch_value(c.subdivide),
                                   .fallback = "off",
                                   .help = "split every volume element into hexahedra with Gmsh's\n"
                                           "all-hexahedra subdivision (a tetrahedron into 4, a prism\n"
                                           "into 6, a hexahedron into 8): any Gmsh volume mesh converts"},
                                  {.name = "scale",
                                   .value = cli::positive_number([&c](double s) { c.scale = s; }, "S"),
                                   .fallback = "1",
                                   .help = "multiply the coordinates by S (a mesh drawn in mm:\n"
                                           "0.001 gives metres), after the file's own\n"
                                           "Mesh.ScalingFactor"},
                                  {.name = "refinements",
                                   .value = cli::whole_number([&c](int k) { c.refinements = k; }, 0, 2, "K"),
                                   .fallback = "0",
                                   .help = "also write the mesh refined 1 to K times by Gmsh, each\n"
                                           "hexahedron into 8 (on a geometry the new nodes lie on\n"
                                           "it), as NAME.r1.EXT ... beside NAME.EXT, with the same\n"
                                           "conditions and groups: uvwp --error-estimate takes them"},
                                  {.name = "order",
                                   .value = cli::whole_number([&c](int k) { c.order = k; }, 1, 2, "N"),
                                   .fallback = "1",
                                   .help = "the bricks written: 1 for 8-node ones, 2 for 27-node ones\n"
                                           "(Gmsh's 27-node hexahedra as they are, 8-node ones raised by\n"
                                           "Gmsh: mid-edge, mid-face and centre nodes, on the geometry's\n"
                                           "curves and surfaces when it has one; refined and subdivided\n"
                                           "meshes first refined, then raised)"}},
                      .note =
                          "A geometry without a mesh (a .geo file) is meshed in 3D first. The coordinates\n"
                          "written are those Gmsh saves: multiplied by the file's Mesh.ScalingFactor.\n"});
  // Either of these switches makes parse_command_line return before it asks for the two file
  // names.
  t.groups.push_back({.title = "Help",
                      .options = {{.name = "help",
                                   .value = cli::switch_value(c.help),
                                   .fallback = "off",
                                   .help = "print this help and exit",
                                   .in_usage = false,
                                   .short_name = "-h"},
                                  {.name = "version",
                                   .value = cli::switch_value(c.version),
                                   .fallback = "off",
                                   .help = "print the version and exit",
                                   .in_usage = false}}});
  return t;
}

}  // namespace

// Options and file names may be judged only after the whole line is parsed, since a help or
// version switch lifts the need for files. On that early return the file names are empty, so a
// caller must look at `help` and `version` before using them.
CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine c;
  std::vector<std::string> files;
  try {
    table_of(c).parse(args, [&files](const std::string& file) { files.push_back(file); });
  } catch (const cli::CommandLineError& e) {
    // The text is kept and only the type changes, so callers can catch UsageError without knowing
    // the cli library's errors.
    throw UsageError(e.what());
  }
  if (c.help || c.version) return c;
  // files[2] is read only when there are at least three names, as two are excluded by the test and
  // fewer take the other branch. Of four names, the third is the one reported.
  if (files.size() != 2)
    throw UsageError(files.size() < 2 ? "the Gmsh file and the MESHGEN file to write are both needed"
                                      : "more than two file names: " + files[2]);
  // The order is fixed: the first name is the mesh read, the second the file written.
  c.gmsh_file = files[0];
  c.meshgen_file = files[1];
  return c;
}

// Nothing is parsed here; the CommandLine exists only because the table's handlers need an object
// to refer to, and it outlives the table within this call.
std::string usage_line() {
  CommandLine c;
  return table_of(c).usage();
}

std::string help_text() {
  CommandLine c;
  return table_of(c).help();
}

std::string reference_text() {
  CommandLine c;
  return table_of(c).reference();
}

}  // namespace uvwp::gmshconv
