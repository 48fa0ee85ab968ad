// The mesh converter's dialogue: the MESHGEN file name and the scale factor
// from the console, the whole file checked, "MESH.FEM" and "input.dat"
// written, and a summary of what was converted.
#include "meshconv/mgnfem.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "meshconv/coincident_nodes.hpp"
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

// Asks until 0.5 <= s <= 2 (a NaN is refused as well). A scale factor given
// in advance is not asked again: it may be any positive number (a mesh drawn
// in millimetres is converted to metres with 1000), and is refused otherwise.
double scale_factor(Console& console) {
  for (;;) {
    say(console.out, " Enter the scale factor: any number between 0.5 and 2 ");
    double s = 0.0;
    console.answer("scale", &s);
    if (console.is_given("scale")) {
      if (s > 0.0 && std::isfinite(s)) return s;
      stop(console, " Invalid scale factor " + console.given.at("scale") +
                        " (option --scale): any number greater than 0");
    }
    if (s >= 0.5 && s <= 2.0) return s;
    say(console.out, " Invalid scale factor, try again.");
  }
}

// True when `name` is a file whose text is not `text`: the user's own file,
// which the converter keeps under name~ before it puts its own in place.
bool differs(const std::string& name, const std::string& text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) return false;
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return in.bad() || old != text;
}

// Both files are written to temporary names first and put in place only when
// both are complete, so that a failure leaves the old files as they were. An
// earlier file of either name that holds something else is kept as name~.
void write_outputs(Console& console, const std::string& mesh_fem, const std::string& data_file) {
  std::vector<std::string> kept;
  try {
    records::ReplacedFile fem(MESH_FEM);
    records::ReplacedFile data(DATA_FILE);
    fem.stream() << mesh_fem;
    data.stream() << data_file;
    fem.close();
    data.close();
    for (const auto& [name, text] :
         {std::pair<std::string, const std::string*>{MESH_FEM, &mesh_fem}, {DATA_FILE, &data_file}}) {
      if (!differs(name, *text)) continue;
      std::error_code ec;
      std::filesystem::rename(name, name + "~", ec);
      if (ec)
        throw records::FileError("cannot keep the earlier " + name + " as " + name + "~: " + ec.message());
      kept.push_back(name);
    }
    fem.commit();
    data.commit();
  } catch (const records::FileError& e) {
    stop(console, e.what());
  }
  for (const std::string& name : kept)
    say(console.out, "the earlier " + name + " differs from the converted one and is kept as " + name + "~");
}

// The given values that the data file's fields round, said once each.
void rounded_options(Console& console, const DataControls& controls) {
  for (const std::string& line : rounded_data_options(controls)) say(console.out, "warning: " + line);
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
  if (mesh.bricks27.empty())
    say(out, static_cast<int>(mesh.elements.size()), " Elements");
  else
    say(out, element_count(mesh), " Elements (27-node bricks)");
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

std::string convert_meshgen(Console& console, const DataControls& controls, double* scale) {
  records::put(console.out, name_prompt);
  console.out.flush();
  // A name given in advance is taken whole; a typed one by its first 30 characters.
  const std::string line = console.answer_line("mesh");
  const std::string title = typed_name(line);
  std::string name = console.is_given("mesh") ? line : file_name(title);

  std::error_code ec;
  std::ifstream meshgen;
  if (!name.empty() && !std::filesystem::is_directory(name, ec)) meshgen.open(name);
  if (!meshgen.is_open()) stop(console, "cannot open the MESHGEN file " + name);

  const double s = scale_factor(console);
  if (scale) *scale = s;

  MeshgenMesh mesh;
  std::string mesh_fem, data_file;
  try {
    mesh = read_meshgen(meshgen, name);
    refuse_far_coordinates(mesh, s);
    refuse_coincident_nodes(mesh);
    mesh_fem = mesh_fem_text(mesh, s);
    data_file = data_file_text(mesh, s, title, controls);
  } catch (const Refusal& refusal) {
    stop(console, refusal.what());
  }
  meshgen.close();

  write_outputs(console, mesh_fem, data_file);
  summary(console, mesh, count_conditions(mesh));
  rounding_notice(console, rounded_conditions(mesh));
  rounded_options(console, controls);
  skipped_velocity_lines(console, mesh);
  say(console.out, "      ");
  say(console.out, "      ");
  return name;
}

}  // namespace uvwp::meshconv
