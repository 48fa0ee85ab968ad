// The mesh converter's dialogue: the MESHGEN file name and the scale factor
// from the console, the whole file checked, "MESH.FEM" and "input.dat"
// written, and a summary of what was converted.
#include "meshconv/mgnfem.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "meshconv/mesh_files.hpp"
#include "meshconv/meshgen_file.hpp"
#include "model/stop.hpp"
#include "records/fields.hpp"
#include "records/replaced_file.hpp"

namespace uvwp::meshconv {

namespace {

using records::Layout;
using records::say;

const Layout name_prompt("1X, 'Enter MESHGEN file name    ', $");

constexpr std::size_t kNameLength = 30;
const char* const MESH_FEM = "MESH.FEM";
const char* const DATA_FILE = "input.dat";

[[noreturn]] void stop(Console& console, const std::string& message) {
  say(console.out, message);
  throw RunStop(RunStop::Reported::Console, message);
}

// The first 30 characters of the typed line, blank-padded to 30.
std::string typed_name(const std::string& line) {
  std::string name = line.substr(0, std::min(line.size(), kNameLength));
  name.resize(kNameLength, ' ');
  return name;
}

// The name as a file name: without leading and trailing blanks.
std::string file_name(const std::string& typed) {
  const auto first = typed.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return typed.substr(first, typed.find_last_not_of(' ') - first + 1);
}

// Asks until 0.5 <= s <= 2 (a NaN is refused as well).
double scale_factor(Console& console) {
  for (;;) {
    say(console.out, " Enter the scale factor: any number between 0.5 and 2 ");
    double s = 0.0;
    console.in.read(&s);
    if (s >= 0.5 && s <= 2.0) return s;
    say(console.out, " Invalid scale factor, try again.");
  }
}

// Both files are written to temporary names first and put in place only when
// both are complete, so that a failure leaves the old files as they were.
void write_outputs(Console& console, const std::string& mesh_fem, const std::string& data_file) {
  try {
    records::ReplacedFile fem(MESH_FEM);
    records::ReplacedFile data(DATA_FILE);
    fem.stream() << mesh_fem;
    data.stream() << data_file;
    fem.close();
    data.close();
    fem.commit();
    data.commit();
  } catch (const records::FileError& e) {
    stop(console, e.what());
  }
}

// VND lines whose component is not VX, VY or VZ are not converted: their
// count and first line numbers, as a column shift drops a condition this way.
void skipped_velocity_lines(Console& console, const MeshgenMesh& mesh) {
  const std::vector<int>& lines = mesh.skipped_velocity_lines;
  if (lines.empty()) return;
  std::string at;
  const std::size_t shown = std::min<std::size_t>(lines.size(), 5);
  for (std::size_t i = 0; i < shown; ++i) at += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
  if (shown < lines.size()) at += ", ...";
  say(console.out, "warning: " + std::to_string(lines.size()) + " VND line" + (lines.size() == 1 ? "" : "s") +
                       " of " + mesh.file +
                       " skipped (component in columns 12-13 not VX, VY or VZ), at line" +
                       (lines.size() == 1 ? " " : "s ") + at);
}

void summary(Console& console, const MeshgenMesh& mesh, const ConditionCounts& counts) {
  std::ostream& out = console.out;
  say(out, "");
  say(out, "The geometry is discretized into a finite element mesh of: ");
  say(out, "");
  say(out, static_cast<int>(mesh.nodes.size()), " Nodes");
  say(out, "");
  say(out, static_cast<int>(mesh.elements.size()), " Elements");
  say(out, "With");
  say(out, static_cast<int>(mesh.pressure.size()), " Applied nodal pressure boundary conditions");
  say(out, "And");
  say(out, counts.velocity, " Applied nodal velocity boundary conditions");
  say(out, "Giving a");
  say(out, counts.total, " total number of applied boundary conditions");
}

// The condition records keep four decimals: say once how many values lost
// digits and where the first stands, so that a weaker drive is no surprise.
void rounding_notice(Console& console, const RoundedConditions& rounded) {
  if (rounded.count == 0) return;
  say(console.out, "");
  say(console.out, "warning:", rounded.count,
      " condition values have more digits than the data file's F10.4 field keeps and are rounded"
      " to 4 decimals; the first is on line",
      rounded.first_line, " of the MESHGEN file");
}

}  // namespace

void convert_meshgen(Console& console) {
  records::put(console.out, name_prompt);
  console.out.flush();
  const std::string title = typed_name(console.in.read_line());
  const std::string name = file_name(title);

  std::error_code ec;
  std::ifstream meshgen;
  if (!name.empty() && !std::filesystem::is_directory(name, ec)) meshgen.open(name);
  if (!meshgen.is_open()) stop(console, "cannot open the MESHGEN file " + name);

  const double s = scale_factor(console);

  MeshgenMesh mesh;
  std::string mesh_fem, data_file;
  try {
    mesh = read_meshgen(meshgen, name);
    mesh_fem = mesh_fem_text(mesh, s);
    data_file = data_file_text(mesh, s, title);
  } catch (const Refusal& refusal) {
    stop(console, refusal.what());
  }
  meshgen.close();

  write_outputs(console, mesh_fem, data_file);
  summary(console, mesh, count_conditions(mesh));
  rounding_notice(console, rounded_conditions(mesh));
  skipped_velocity_lines(console, mesh);
  say(console.out, "      ");
  say(console.out, "      ");
}

}  // namespace uvwp::meshconv
