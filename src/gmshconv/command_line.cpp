/*
 * Turns the converter's arguments into a CommandLine in one pass from left to right, and holds the
 * usage and help texts. Options fill flags or lists of boundary conditions, and whatever is no
 * option is kept as a file name. Values go through two helpers, one splitting NAME=VALUE and one
 * reading a number, and bad input leaves as a UsageError naming the option. The file names are
 * checked only after the pass.
 */
#include "gmshconv/command_line.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace uvwp::gmshconv {

namespace {

double number(const std::string& option, const std::string& text) {
  // strtod reports a range error only through errno and never clears it, so an old error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Empty text needs its own test, because end then already points at the terminator. Trailing
  // characters as in "1.5m" stop end early, 1e999 sets errno, and "inf" or "nan" parse cleanly but
  // are not finite.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v))
    throw UsageError(option + ": " +
                     (text.empty() ? "a value is missing" : "'" + text + "' is not a number"));
  return v;
}

// "NAME=VALUE" split at its first '='.
std::pair<std::string, std::string> assignment(const std::string& option, const std::string& arg) {
  const auto eq = arg.find('=');
  // An empty name is refused here, but an empty value passes: "in=" gives "in" and "", which
  // number then reports as missing. "a=b=c" gives "a" and "b=c".
  if (eq == std::string::npos || eq == 0) throw UsageError(option + " " + arg + ": expected NAME=VALUE");
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine c;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      c.help = true;
      continue;
    }
    if (a == "--version") {
      c.version = true;
      continue;
    }
    if (a == "--subdivide") {
      c.subdivide = true;
      continue;
    }
    if (a == "--merge") {
      c.merge = true;
      continue;
    }
    if (a == "--velocity" || a == "--wall" || a == "--pressure" || a == "--symmetry" || a == "--outlet") {
      if (i + 1 == args.size()) throw UsageError(a + ": the group is missing");
      // Advancing i consumes the value, so the loop does not meet it again as a file name.
      const std::string& v = args[++i];
      if (a == "--wall") {
        c.conditions.walls.push_back(v);
      } else if (a == "--velocity") {
        auto [name, text] = assignment(a, v);
        std::istringstream parts(text);
        std::string u, vv, w, extra;
        std::getline(parts, u, ',');
        std::getline(parts, vv, ',');
        std::getline(parts, w, ',');
        // The three reads would silently drop a fourth part, so the commas are counted: "1,0,0,5"
        // has three and is refused. "1,0," has two and fails later in number, on its empty third
        // part.
        if (std::count(text.begin(), text.end(), ',') != 2)
          throw UsageError(a + " " + v + ": expected NAME=U,V,W");
        c.conditions.velocity.push_back(
            {name, number(a + " " + v, u), number(a + " " + v, vv), number(a + " " + v, w)});
      } else if (a == "--pressure" || a == "--outlet") {
        auto [name, text] = assignment(a, v);
        (a == "--outlet" ? c.conditions.outlets : c.conditions.pressure)
            .push_back({name, number(a + " " + v, text)});
      } else {
        auto [name, axis] = assignment(a, v);
        if (axis != "x" && axis != "y" && axis != "z")
          throw UsageError(a + " " + v + ": the normal is x, y or z");
        // The normal is stored as an axis number, x = 1, y = 2, z = 3.
        c.conditions.symmetry.push_back({name, axis == "x" ? 1 : axis == "y" ? 2 : 3});
      }
      continue;
    }
    // A lone "-" is not an option and counts as a file name.
    if (a.size() > 1 && a[0] == '-') throw UsageError("unknown option " + a);
    files.push_back(a);
  }
  // Help and version need no files, so they return before the count; a bad option anywhere on the
  // line has still thrown by now.
  if (c.help || c.version) return c;
  if (files.size() != 2)
    throw UsageError(files.size() < 2 ? "the Gmsh file and the MESHGEN file to write are both needed"
                                      : "more than two file names: " + files[2]);
  c.gmsh_file = files[0];
  c.meshgen_file = files[1];
  return c;
}

std::string usage_line() {
  return "usage: uvwp-gmsh [--velocity NAME=U,V,W] [--wall NAME] [--pressure NAME=P]"
         " [--symmetry NAME=x|y|z] [--outlet NAME=P] [--merge] [--subdivide] GMSH_FILE MESHGEN_FILE";
}

// Starts with usage_line, so the synopsis is kept in one place; a new option needs an entry there,
// one here and a branch in the parser.
std::string help_text() {
  return usage_line() +
         "\n\n"
         "Converts a Gmsh mesh of 8-node hexahedra (formats 2.2 and 4.1, ASCII or binary)\n"
         "into a MESHGEN file for uvwp, with boundary conditions on named physical groups.\n"
         "\n"
         "Conditions (each may be given several times):\n"
         "  --velocity NAME=U,V,W   the velocity (u, v, w) on the group's nodes\n"
         "  --wall NAME             u = v = w = 0\n"
         "  --pressure NAME=P       the pressure P\n"
         "  --symmetry NAME=x|y|z   the velocity component along the plane's normal is 0\n"
         "  --outlet NAME=P         the pressure P and no velocity along the group's plane\n"
         "                          (a plane normal to x, y or z): a parallel outflow\n"
         "A node on several groups takes the wall, then the velocity, then symmetry and outlet.\n"
         "\n"
         "  --merge                 merge nodes that stand at one place (volumes meshed\n"
         "                          apart); without it such nodes are refused\n"
         "  --subdivide             split every volume element into hexahedra with Gmsh's\n"
         "                          all-hexahedra subdivision (a tetrahedron into 4, a prism\n"
         "                          into 6, a hexahedron into 8): any Gmsh volume mesh converts\n"
         "A geometry without a mesh (a .geo file) is meshed in 3D first.\n"
         "\n"
         "  --help                  print this help and exit\n"
         "  --version               print the version and exit\n";
}

}  // namespace uvwp::gmshconv
