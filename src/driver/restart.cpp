/*
 * Saves the unknowns and shear-rate invariants as a text header followed by raw doubles, and loads
 * them back. Writer and reader share the helpers for the counts, the mesh hash and the byte order,
 * so a change to one of these changes both sides together. The reader needs a model whose mesh is
 * already in place, since it compares the header with that mesh and takes the length of the data
 * from it.
 */
#include "driver/restart.hpp"

#include <bit>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "records/replaced_file.hpp"

namespace uvwp::driver {

namespace {

constexpr const char* kMagic = "uvwp restart 1";

struct Fnv {
  std::uint64_t h = 14695981039346656037ull;
  // Takes the low n bytes of v, lowest first, so the hash does not depend on the machine's byte
  // order.
  void bytes(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
      h ^= (v >> (8 * i)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
};

int points_of(const Model& m) { return m.ngaus * m.ngaus * m.ngaus; }

std::string header_counts(int nnp, int nel, int ncn, int ngaus) {
  return "nodes " + std::to_string(nnp) + " elements " + std::to_string(nel) + " nodes-per-element " +
         std::to_string(ncn) + " gauss " + std::to_string(ngaus);
}

std::string hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The value 1.0, with bits 3FF0000000000000, is stored as six zero bytes, then F0 and 3F.
void put_double(std::string& out, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xffu);
}

double get_double(const unsigned char* p) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  return std::bit_cast<double>(bits);
}

}  // namespace

std::uint64_t mesh_hash(const Model& m) {
  Fnv f;
  for (int n = 1; n <= m.nnp; ++n)
    for (int a = 1; a <= 3; ++a) f.bytes(std::bit_cast<std::uint64_t>(m.CORD(n, a)), 8);
  // Node numbers are hashed with their sign, so a changed sign alone gives another mesh.
  for (int e = 1; e <= m.nel; ++e)
    for (int j = 1; j <= m.ncn; ++j) f.bytes(static_cast<std::uint32_t>(m.NODE(e, j)), 4);
  return f.h;
}

void write_restart(const Model& m, const std::string& name) {
  std::string text = std::string(kMagic) + "\nstep " + std::to_string(m.istep) + "\n" +
                     header_counts(m.nnp, m.nel, m.ncn, m.ngaus) + "\nmesh " + hex(mesh_hash(m)) + "\ndata\n";
  const int points = points_of(m);
  // The 4 extra bytes are for the closing "end" and its newline.
  text.reserve(text.size() +
               8 * (static_cast<std::size_t>(4 * m.nnp) +
                    static_cast<std::size_t>(m.nel) * static_cast<std::size_t>(points)) +
               4);
  for (int i = 1; i <= 4 * m.nnp; ++i) put_double(text, m.VEL(i));
  for (int e = 1; e <= m.nel; ++e)
    for (int g = 1; g <= points; ++g) put_double(text, m.SINV(e, g));
  text += "end\n";
  records::ReplacedFile file(name);
  file.stream() << text;
  file.commit();
}

int read_restart(Model& m, const std::string& file) {
  auto refuse = [&file](const std::string& why) -> RestartError {
    return RestartError("the restart file " + file + " " + why);
  };
  std::ifstream in(file, std::ios::binary);
  if (!in) throw refuse("cannot be opened");
  std::string magic, step_line, counts, mesh, data;
  if (!std::getline(in, magic) || magic != kMagic) throw refuse("is not a restart file of this program");
  int step = 0;
  char extra = 0;
  // A result of exactly 1 means a number with nothing but blanks after it: "step 12x" also fills
  // extra, gives 2 and is refused.
  if (!std::getline(in, step_line) || std::sscanf(step_line.c_str(), "step %d %c", &step, &extra) != 1 ||
      step < 1)
    throw refuse("cannot be read: its step line is \"" + step_line + "\"");
  // A failed read leaves the stream failed, so the one test after the third line covers all three.
  std::getline(in, counts);
  std::getline(in, mesh);
  std::getline(in, data);
  if (!in || data != "data") throw refuse("cannot be read: its header is incomplete");
  // The mesh it was written for must be this one.
  const std::string here = header_counts(m.nnp, m.nel, m.ncn, m.ngaus);
  if (counts != here)
    throw refuse("is of another mesh: it was written for " + counts + ", and this run has " + here);
  const std::string hash = "mesh " + hex(mesh_hash(m));
  if (mesh != hash)
    throw refuse("is of another mesh: the same counts, but other coordinates or elements (" + mesh +
                 ", this run's " + hash + ")");

  const int points = points_of(m);
  const std::size_t values = static_cast<std::size_t>(4 * m.nnp) +
                             static_cast<std::size_t>(m.nel) * static_cast<std::size_t>(points);
  std::vector<unsigned char> bytes(8 * values);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::string end;
  // Too few bytes, a wrong end line and anything after it are all refused.
  if (static_cast<std::size_t>(in.gcount()) != bytes.size() || !std::getline(in, end) || end != "end" ||
      in.peek() != std::char_traits<char>::eof())
    throw refuse("is incomplete or damaged: it does not hold exactly the values of this mesh");
  // VEL, SINV and PRESS are first touched here, after the last check, so a refused file leaves the
  // model as it was.
  const unsigned char* p = bytes.data();
  for (int i = 1; i <= 4 * m.nnp; ++i, p += 8) m.VEL(i) = get_double(p);
  for (int e = 1; e <= m.nel; ++e)
    for (int g = 1; g <= points; ++g, p += 8) m.SINV(e, g) = get_double(p);
  // The pressures are the last nnp unknowns: with 100 nodes, PRESS(1) is VEL(301).
  for (int n = 1; n <= m.nnp; ++n) m.PRESS(n) = m.VEL(3 * m.nnp + n);
  return step;
}

}  // namespace uvwp::driver
