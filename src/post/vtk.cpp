/*
 * Packs the nodal fields of a step into one self-contained .vtu text and keeps result.pvd in line
 * with the step files. The text is built in two strands, XML headers and raw blocks, which are
 * joined at the end, so the headers' offsets hold only if both grow together. VtkSeries carries
 * the list of steps from write to write, and go_on_after replaces that list with what the working
 * directory holds, so it belongs before the first write of a continued run. The directory scans
 * share one test of file names and work on the current directory.
 */
#include "post/vtk.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <optional>
#include <sstream>

#include "model/element_kind.hpp"
#include "model/stop.hpp"
#include "post/hex27_cells.hpp"
#include "records/fields.hpp"
#include "records/output_file.hpp"
#include "records/replaced_file.hpp"

namespace uvwp::post {

namespace {

constexpr std::uint8_t kVtkHexahedron = 12;
constexpr std::uint8_t kVtkTriquadraticHexahedron = 29;

// The blocks are copied from memory as they are, so the file has to state the byte order of the
// machine that wrote it.
const char* byte_order() { return std::endian::native == std::endian::little ? "LittleEndian" : "BigEndian"; }

// The appended-data block and the inline headers that point into it.
class Appended {
 public:
  // Adds one array: its header element (with the offset of its block) and
  // its block, the byte count as UInt64 followed by the values.
  template <class T>
  void array(std::ostringstream& xml, const char* type, const std::string& name, int components,
             const std::vector<T>& values) {
    xml << "        <DataArray type=\"" << type << "\" Name=\"" << name << "\"";
    if (components > 1) xml << " NumberOfComponents=\"" << components << "\"";
    if (name == "stress") {
      const char* c[6] = {"XX", "YY", "ZZ", "XY", "YZ", "XZ"};
      for (int k = 0; k < 6; ++k) xml << " ComponentName" << k << "=\"" << c[k] << "\"";
    }
    // The offset is the block's start, so it must be taken before the appends below. With 10
    // points, velocity sits at 0 and fills 8 + 3·10·8 = 248 bytes, so the next array gets offset
    // 248.
    xml << " format=\"appended\" offset=\"" << data_.size() << "\"/>\n";
    const std::uint64_t bytes = values.size() * sizeof(T);
    append(&bytes, sizeof bytes);
    append(values.data(), bytes);
  }
  const std::string& data() const { return data_; }

 private:
  void append(const void* p, std::size_t n) { data_.append(static_cast<const char*>(p), n); }
  std::string data_;
};

// VEL holds all u, then all v, then all w, counted from 1: with nnp = 10, node 3 has its
// components at 3, 13 and 23.
double speed(const MeshData& m, const Solution& sol, int i) {
  const double u = sol.VEL(i), v = sol.VEL(m.nnp + i), w = sol.VEL(2 * m.nnp + i);
  return std::sqrt(u * u + v * v + w * w);
}

void commit(records::ReplacedFile& file, const std::string& text) {
  // Written by length, since the raw blocks may contain zero bytes.
  file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
  file.commit();
}

// The collection of the steps' .vtu files, whose times are the step numbers.
std::string pvd_text(const std::vector<std::int64_t>& steps) {
  std::ostringstream pvd;
  pvd << "<?xml version=\"1.0\"?>\n"
      << "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"" << byte_order() << "\">\n"
      << "  <Collection>\n";
  for (std::int64_t step : steps)
    pvd << "    <DataSet timestep=\"" << step << "\" part=\"0\" file=\"" << vtu_name(step) << "\"/>\n";
  pvd << "  </Collection>\n</VTKFile>\n";
  return pvd.str();
}

// The step of a name "result_", digits, ".vtu" (the largest count for digits
// beyond it), or none for any other name.
std::optional<std::int64_t> result_step(const std::string& name) {
  // 12 is the prefix (7), one digit and the suffix (4). The length is tested first, so size() - 4
  // cannot wrap and "result_.vtu" is refused.
  if (name.size() < 12 || name.compare(0, 7, "result_") != 0 || name.compare(name.size() - 4, 4, ".vtu") != 0)
    return std::nullopt;
  const char* const first = name.data() + 7;
  const char* const last = name.data() + name.size() - 4;
  // from_chars alone would accept a minus sign or stop at a letter; after this test its only
  // possible failure is a number too large.
  if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::int64_t step = 0;
  if (std::from_chars(first, last, step).ec != std::errc()) return std::numeric_limits<std::int64_t>::max();
  return step;
}

// The 8-node bricks as VTK's hexahedra.
void brick_cells(const MeshData& m, std::vector<std::int64_t>& connectivity,
                 std::vector<std::int64_t>& offsets, std::vector<std::uint8_t>& types) {
  for (int e = 1; e <= m.nel; ++e) {
    for (int k : vtk_hexahedron_order) connectivity.push_back(m.NODE(e, k) - 1);
    // VTK wants the end of each cell in the connectivity, not its start: 8, 16, 24 and so on.
    offsets.push_back(8 * static_cast<std::int64_t>(e));
  }
  types.assign(static_cast<std::size_t>(m.nel), kVtkHexahedron);
}

// The 27-node bricks as VTK's triquadratic hexahedra, which interpolate the
// point fields as the element does.
void hex27_cells(const MeshData& m, std::vector<std::int64_t>& connectivity,
                 std::vector<std::int64_t>& offsets, std::vector<std::uint8_t>& types) {
  for (int e = 1; e <= m.nel; ++e) {
    // The order counts local nodes from 0 and NODE from 1, hence a + 1. The node number is the
    // entry's magnitude, and the final - 1 makes it VTK's zero-based point index.
    for (int a : vtk_triquadratic_order()) connectivity.push_back(std::abs(m.NODE(e, a + 1)) - 1);
    offsets.push_back(kTaylorHoodNodes * static_cast<std::int64_t>(e));
  }
  types.assign(static_cast<std::size_t>(m.nel), kVtkTriquadraticHexahedron);
}

}  // namespace

std::string vtu_name(std::int64_t step) {
  std::ostringstream s;
  s << "result_" << std::setw(4) << std::setfill('0') << step << ".vtu";
  return s.str();
}

std::string vtu_text(const MeshData& m, const Solution& sol, const NodalFields& fields) {
  const std::size_t nnp = static_cast<std::size_t>(m.nnp);
  std::vector<double> velocity, speeds, pressure, stress, points;
  velocity.reserve(3 * nnp);
  stress.reserve(6 * nnp);
  points.reserve(3 * nnp);
  // The stress components in VTK's symmetric-tensor order xx, yy, zz, xy, yz, xz.
  constexpr int stress_column[6] = {1, 2, 3, 4, 6, 5};
  for (int i = 1; i <= m.nnp; ++i) {
    for (int c = 0; c < 3; ++c) velocity.push_back(sol.VEL(c * m.nnp + i));
    speeds.push_back(speed(m, sol, i));
    pressure.push_back(sol.ACTPRESS(i));
    // Columns 5 and 6 of sigma are xz and yz, the reverse of VTK's order, so yz is taken from
    // column 6 before xz from column 5.
    for (int k : stress_column) stress.push_back(fields.sigma(i, k));
    for (int c = 1; c <= 3; ++c) points.push_back(m.CORD(i, c));
  }
  std::vector<std::int64_t> connectivity, offsets;
  std::vector<std::uint8_t> types;
  if (taylor_hood(m))
    hex27_cells(m, connectivity, offsets, types);
  else
    brick_cells(m, connectivity, offsets, types);

  std::ostringstream xml;
  Appended data;
  xml << "<?xml version=\"1.0\"?>\n"
      << "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"" << byte_order()
      << "\" header_type=\"UInt64\">\n"
      << "  <UnstructuredGrid>\n"
      << "    <Piece NumberOfPoints=\"" << m.nnp << "\" NumberOfCells=\"" << m.nel << "\">\n"
      << "      <PointData Scalars=\"speed\" Vectors=\"velocity\" Tensors=\"stress\">\n";
  data.array(xml, "Float64", "velocity", 3, velocity);
  data.array(xml, "Float64", "speed", 1, speeds);
  data.array(xml, "Float64", "pressure", 1, pressure);
  data.array(xml, "Float64", "stress", 6, stress);
  data.array(xml, "Float64", "shear_rate", 1, fields.shear_rate);
  data.array(xml, "Float64", "viscosity", 1, fields.viscosity);
  xml << "      </PointData>\n      <Points>\n";
  data.array(xml, "Float64", "Points", 3, points);
  xml << "      </Points>\n      <Cells>\n";
  data.array(xml, "Int64", "connectivity", 1, connectivity);
  data.array(xml, "Int64", "offsets", 1, offsets);
  data.array(xml, "UInt8", "types", 1, types);
  // Raw data begins right after the underscore, and the offsets count from there; any character
  // put between the two would shift every array.
  xml << "      </Cells>\n    </Piece>\n  </UnstructuredGrid>\n"
      << "  <AppendedData encoding=\"raw\">\n   _" << data.data() << "\n  </AppendedData>\n"
      << "</VTKFile>\n";
  return xml.str();
}

void VtkSeries::write(const MeshData& m, const Solution& sol, const Controls& ctl, const NodalFields& fields,
                      std::ostream& console) {
  // Writing the same step twice in a row replaces its file but lists it once.
  if (steps_.empty() || steps_.back() != ctl.istep) steps_.push_back(ctl.istep);
  try {
    // The step's file is in place before the collection that names it, so a failure between the
    // two leaves no entry without its file.
    records::ReplacedFile vtu(vtu_name(ctl.istep));
    commit(vtu, vtu_text(m, sol, fields));
    records::ReplacedFile collection("result.pvd");
    commit(collection, pvd_text(steps_));
  } catch (const records::FileError& e) {
    records::say(console, e.what());
    throw RunStop(RunStop::Reported::Console, e.what());
  }
}

void VtkSeries::go_on_after(std::int64_t step, std::ostream& console) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::int64_t> kept;
  std::vector<fs::path> later;
  // Paths are only gathered here and removed after the loop, because whether an iterator sees
  // changes made during the scan is unspecified.
  for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::optional<std::int64_t> of = result_step(name);
    // symlink_status does not follow links, so a link is neither listed nor removed.
    if (!of || !fs::is_regular_file(it->symlink_status(ec))) continue;
    if (*of > step)
      later.push_back(it->path());
    else if (*of >= 1 && vtu_name(*of) == name)
      kept.push_back(*of);
  }
  for (const fs::path& p : later) fs::remove(p, ec);
  // A directory scan has no set order; the collection needs rising steps, and write compares with
  // the last one.
  std::sort(kept.begin(), kept.end());
  steps_ = kept;
  if (steps_.empty()) {
    if (fs::is_regular_file(fs::symlink_status("result.pvd", ec))) fs::remove("result.pvd", ec);
    return;
  }
  try {
    records::ReplacedFile collection("result.pvd");
    commit(collection, pvd_text(steps_));
  } catch (const records::FileError& e) {
    records::say(console, e.what());
    throw RunStop(RunStop::Reported::Console, e.what());
  }
}

std::string VtkSeries::unwritable(std::int64_t first_step, std::int64_t last_step) {
  namespace fs = std::filesystem;
  std::string why = records::unwritable_reason("result.pvd");
  if (!why.empty()) return "cannot write result.pvd: " + why;
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    // A name that vtu_name gives to a step of the run.
    const std::string name = it->path().filename().string();
    const std::optional<std::int64_t> step = result_step(name);
    // Only names present in the directory are checked, so the cost does not grow with the number
    // of steps.
    if (step && *step >= first_step && *step <= last_step && vtu_name(*step) == name) names.push_back(name);
  }
  // Sorting makes the reported name independent of the directory's order.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    why = records::unwritable_reason(name);
    if (!why.empty()) return "cannot write " + name + ": " + why;
  }
  return {};
}

void VtkSeries::remove_earlier() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Any digits count here, even spellings that vtu_name would not give, such as "result_7.vtu".
    if (result_step(name) && fs::is_regular_file(it->symlink_status(ec))) stale.push_back(it->path());
  }
  // A link is left for the check before the first step to refuse.
  if (fs::is_regular_file(fs::symlink_status("result.pvd", ec))) stale.emplace_back("result.pvd");
  for (const fs::path& p : stale) fs::remove(p, ec);
}

}  // namespace uvwp::post
