/*
 * Saves the state of a run in one file and brings it back into a model of the same mesh. The file
 * is a text header, then raw 8-byte values, then an end mark and a checksum line. Reading walks it
 * in that order through one Reader, which keeps every byte taken, and tests the form, size,
 * checksum, mesh, coordinate system, step and finiteness before the first value is put into the
 * model, so a refusal leaves the model as it was. Differences of scheme, solver or fluid do not
 * refuse the file; the restart line reports them.
 */
#include "driver/restart.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "records/replaced_file.hpp"

namespace uvwp::driver {

namespace {

// New files carry format 2; format 1 is only read, and has neither the lines from icoord to the
// materials nor a checksum. The first line must be compared whole, since it decides how the rest
// is read.
constexpr const char* kMagic = "uvwp restart 2";
constexpr const char* kMagicFormat1 = "uvwp restart 1";
constexpr std::size_t kLongestLine = 255;
constexpr std::size_t kChecksumLine = 9 + 16 + 1;  // "checksum " SUM '\n'

// 64-bit FNV-1a: the byte is mixed in before the multiplication. Another order or constant would
// change the sum of the files already written, and they would be refused.
struct Fnv {
  std::uint64_t h = 14695981039346656037ull;
  // Takes the low n bytes of v, lowest first, so the hash does not depend on the machine's byte
  // order.
  void bytes(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) byte(static_cast<unsigned char>((v >> (8 * i)) & 0xffu));
  }
  void byte(unsigned char c) {
    h ^= c;
    h *= 1099511628211ull;
  }
  void text(std::string_view s) {
    for (char c : s) byte(static_cast<unsigned char>(c));
  }
};

int points_of(const Model& m) { return m.ngaus * m.ngaus * m.ngaus; }

// Four unknowns per node and one invariant per Gauss point: 8 nodes, 1 element and ngaus = 2 give
// 32 + 8 = 40 values, 320 bytes.
std::size_t values_of(const Model& m) {
  return static_cast<std::size_t>(4 * m.nnp) +
         static_cast<std::size_t>(m.nel) * static_cast<std::size_t>(points_of(m));
}

// Writer and reader share this text, and the reader compares whole lines with it, so a change of
// wording makes older files unreadable.
std::string header_counts(int nnp, int nel, int ncn, int ngaus) {
  return "nodes " + std::to_string(nnp) + " elements " + std::to_string(nel) + " nodes-per-element " +
         std::to_string(ncn) + " gauss " + std::to_string(ngaus);
}

std::string hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The shortest decimal that reads back as the same double.
std::string shortest(double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// The whole text must be used up: "1.5x", an empty value and a leading blank are refused.
bool read_double(std::string_view s, double& v) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

void put_double(std::string& out, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xffu);
}

double get_double(const char* p) {
  std::uint64_t bits = 0;
  // Starts at the highest byte to undo the writer's order; without the cast a byte above 127 could
  // be sign-extended and spoil the bits above it.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(p[i]);
  return std::bit_cast<double>(bits);
}

// The distinct fluids of the elements, in the order of their first element.
std::vector<RestartFluid> fluids_of(const Model& m) {
  std::vector<RestartFluid> fluids;
  for (int e = 1; e <= m.nel; ++e) {
    const Material& mat = m.MATERIAL(e);
    const RestartFluid f{mat.K, mat.n, mat.density};
    bool known = false;
    // The order is part of the result, since the lists are later compared entry by entry: the same
    // two fluids met in the other order count as a difference.
    for (const RestartFluid& g : fluids) known = known || g == f;
    if (!known) fluids.push_back(f);
  }
  return fluids;
}

std::string fluid_words(const std::vector<RestartFluid>& fluids) {
  std::string words;
  for (const RestartFluid& f : fluids)
    words += (words.empty() ? "" : "; ") + std::string("K = ") + shortest(f.K) + ", n = " + shortest(f.n) +
             ", density = " + shortest(f.density);
  return words;
}

// "sparse lagged" becomes "--solver=sparse --reuse=lagged"; a text without a blank is returned
// unchanged.
std::string solver_words(const std::string& solver) {
  const auto blank = solver.find(' ');
  if (blank == std::string::npos) return solver;
  return "--solver=" + solver.substr(0, blank) + " --reuse=" + solver.substr(blank + 1);
}

// A regular file read from its descriptor: lines of at most kLongestLine
// characters, then bytes; every byte taken is kept for the checksum.
class Reader {
 public:
  // Takes over the descriptor, and closes it on every way out of the caller, a throw included;
  // copying is deleted so that it is closed once.
  explicit Reader(int fd) : fd_(fd) {}
  ~Reader() { ::close(fd_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The next line without its '\n'; false at the end of the file, after a
  // read error, or for a longer line.
  bool line(std::string& text) {
    text.clear();
    for (;;) {
      if (at_ == taken_.size() && !fill()) return false;
      const char c = taken_[at_++];
      if (c == '\n') return true;
      // A line of exactly 255 characters still passes, as its line end is tested first.
      if (text.size() == kLongestLine) return false;
      text += c;
    }
  }
  // The next n bytes; false when the file ends first or a read fails.
  bool bytes(std::size_t n) {
    while (taken_.size() - at_ < n)
      if (!fill()) return false;
    at_ += n;
    return true;
  }
  // Everything taken so far, and the bytes of it not yet consumed.
  std::size_t consumed() const { return at_; }
  const std::string& taken() const { return taken_; }
  int error() const { return error_; }

 private:
  bool fill() {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got > 0) {
        taken_.append(buffer, static_cast<std::size_t>(got));
        return true;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error_ = errno;
      return false;
    }
  }
  int fd_;
  std::string taken_;
  std::size_t at_ = 0;
  int error_ = 0;
};

// "WORD VALUE" with VALUE the rest of the line.
bool field(const std::string& line, const char* word, std::string_view& value) {
  const std::size_t n = std::strlen(word);
  if (line.size() <= n + 1 || line.compare(0, n, word) != 0 || line[n] != ' ') return false;
  value = std::string_view(line).substr(n + 1);
  return true;
}

// The words of a line, between single blanks.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const std::size_t blank = std::min(line.find(' '), line.size());
    // Two blanks in a row give an empty word, which upsets the word counts of the callers; one
    // blank at the end goes unnoticed.
    words.push_back(line.substr(0, blank));
    line.remove_prefix(std::min(blank + 1, line.size()));
  }
  return words;
}

bool read_count(std::string_view s, int& v) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty() && v >= 0;
}

// The fields of "material K a n b density c".
bool read_fluid(const std::string& line, RestartFluid& f) {
  const std::vector<std::string_view> w = words_of(line);
  return w.size() == 7 && w[0] == "material" && w[1] == "K" && read_double(w[2], f.K) && w[3] == "n" &&
         read_double(w[4], f.n) && w[5] == "density" && read_double(w[6], f.density);
}

// The counts of "nodes NNP elements NEL nodes-per-element NCN gauss NGAUS".
bool read_counts(const std::string& line, int& nnp, int& nel, int& ncn, int& ngaus) {
  // The counts are written out again and compared with the line, which refuses forms such as "08"
  // or a blank at the end that the word tests let through. ngaus of at most 3 keeps the later
  // products small.
  const std::vector<std::string_view> w = words_of(line);
  return w.size() == 8 && w[0] == "nodes" && read_count(w[1], nnp) && w[2] == "elements" &&
         read_count(w[3], nel) && w[4] == "nodes-per-element" && read_count(w[5], ncn) && w[6] == "gauss" &&
         read_count(w[7], ngaus) && ngaus <= 3 && header_counts(nnp, nel, ncn, ngaus) == line;
}

}  // namespace

// Hashes the bits of the coordinates, so even 0 and -0 count as different. A node number is hashed
// with its sign, so NODE must hold the same signs when the file is written and when it is read.
std::uint64_t mesh_hash(const Model& m) {
  Fnv f;
  for (int n = 1; n <= m.nnp; ++n)
    for (int a = 1; a <= 3; ++a) f.bytes(std::bit_cast<std::uint64_t>(m.CORD(n, a)), 8);
  for (int e = 1; e <= m.nel; ++e)
    for (int j = 1; j <= m.ncn; ++j) f.bytes(static_cast<std::uint32_t>(m.NODE(e, j)), 4);
  return f.h;
}

// solver must be one of the four texts that read_restart accepts, such as "frontal lagged", and
// istep must lie from 1 to below kLastStep, or the file written is refused on reading.
void write_restart(const Model& m, const std::string& solver, const std::string& name) {
  const std::vector<RestartFluid> fluids = fluids_of(m);
  std::string text = std::string(kMagic) + "\nstep " + std::to_string(m.istep) + "\n" +
                     header_counts(m.nnp, m.nel, m.ncn, m.ngaus) + "\nmesh " + hex(mesh_hash(m)) +
                     "\nicoord " + std::to_string(m.icoord) + "\nscheme " + shortest(m.scheme) + "\nsolver " +
                     solver + "\nmaterials " + std::to_string(fluids.size()) + "\n";
  for (const RestartFluid& f : fluids)
    text += "material K " + shortest(f.K) + " n " + shortest(f.n) + " density " + shortest(f.density) + "\n";
  text += "data\n";
  const int points = points_of(m);
  text.reserve(text.size() + 8 * values_of(m) + 4 + kChecksumLine);
  for (int i = 1; i <= 4 * m.nnp; ++i) put_double(text, m.VEL(i));
  for (int e = 1; e <= m.nel; ++e)
    for (int g = 1; g <= points; ++g) put_double(text, m.SINV(e, g));
  text += "end\n";
  // The sum covers all bytes from the first line to the end mark, so it is taken before its own
  // line is added.
  Fnv sum;
  sum.text(text);
  text += "checksum " + hex(sum.h) + "\n";
  records::ReplacedFile file(name);
  file.stream() << text;
  file.commit();
}

RestartState read_restart(Model& m, const std::string& file) {
  auto refuse = [&file](const std::string& why) -> RestartError {
    return RestartError("the restart file " + file + " " + why);
  };
  // Not opened for reading until it is known to be a regular file: a FIFO
  // would wait for a writer, a device could be read without end.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw refuse(std::string("cannot be opened: ") + std::strerror(errno));
  // From here on the Reader owns the descriptor. fstat asks the open file and not its name, so
  // what is tested is what is read.
  Reader in(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw refuse(std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    throw refuse(std::string("is not a regular file but ") +
                 (S_ISDIR(st.st_mode)    ? "a directory"
                  : S_ISFIFO(st.st_mode) ? "a FIFO"
                  : S_ISCHR(st.st_mode)  ? "a character device"
                  : S_ISBLK(st.st_mode)  ? "a block device"
                  : S_ISSOCK(st.st_mode) ? "a socket"
                                         : "of another kind") +
                 ", and cannot hold a state");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // A stored read error takes precedence, so a failing disk is not reported as a damaged file.
  auto unreadable = [&](const std::string& what) -> RestartError {
    if (in.error() != 0) return refuse(std::string("cannot be read: ") + std::strerror(in.error()));
    return refuse("is incomplete or damaged: " + what);
  };

  RestartState state;
  state.file = file;
  std::string line;
  if (!in.line(line) || (line != kMagic && line != kMagicFormat1)) {
    if (in.error() != 0) throw unreadable("");
    throw refuse("is not a restart file of this program");
  }
  state.format = line == kMagic ? 2 : 1;

  // Kept in strings of their own because digits points into step_line and the other two are
  // compared much later, while line is reused.
  std::string step_line, counts, mesh;
  if (!in.line(step_line)) throw unreadable("its header ends before its step line");
  std::string_view digits;
  if (!field(step_line, "step", digits) || digits.find_first_not_of("0123456789") != std::string_view::npos)
    throw unreadable("its step line is \"" + step_line + "\"");
  std::uint64_t step = 0;
  // A number beyond 64 bits leaves step at 0, so huge is what tells it from a real 0. The refusal
  // waits until the checksum and mesh have been tested.
  const bool huge = std::from_chars(digits.data(), digits.data() + digits.size(), step).ec ==
                        std::errc::result_out_of_range ||
                    step > static_cast<std::uint64_t>(kLastStep);
  int nnp = 0, nel = 0, ncn = 0, ngaus = 0;
  if (!in.line(counts)) throw unreadable("its header ends after its step line");
  if (!read_counts(counts, nnp, nel, ncn, ngaus)) throw unreadable("its counts line is \"" + counts + "\"");
  if (!in.line(mesh)) throw unreadable("its header ends after its counts line");

  // The rest of the header: of format 2, the run's choices.
  std::string_view value;
  // Format 1 does not record icoord; starting from the model's value lets its comparison pass.
  int file_icoord = m.icoord;
  if (state.format == 2) {
    std::string icoord, scheme, solver, materials;
    if (!in.line(icoord) || !in.line(scheme) || !in.line(solver) || !in.line(materials))
      throw unreadable("its header ends after its mesh line");
    if (!field(icoord, "icoord", value) || (value != "0" && value != "1"))
      throw unreadable("its icoord line is \"" + icoord + "\"");
    file_icoord = value == "1" ? 1 : 0;
    if (!field(scheme, "scheme", value) || !read_double(value, state.scheme))
      throw unreadable("its scheme line is \"" + scheme + "\"");
    if (!field(solver, "solver", value) || (value != "frontal lagged" && value != "frontal exact" &&
                                            value != "sparse lagged" && value != "sparse exact"))
      throw unreadable("its solver line is \"" + solver + "\"");
    state.solver = std::string(value);
    std::size_t fluids = 0;
    // Each fluid belongs to at least one element, so more fluids than elements means damage, and
    // the loop below stays bounded.
    if (!field(materials, "materials", value) ||
        std::from_chars(value.data(), value.data() + value.size(), fluids).ptr !=
            value.data() + value.size() ||
        value.empty() || fluids > static_cast<std::size_t>(std::max(nel, 1)))
      throw unreadable("its materials line is \"" + materials + "\"");
    for (std::size_t i = 0; i < fluids; ++i) {
      RestartFluid f;
      if (!in.line(line) || !read_fluid(line, f)) throw unreadable("its material line is \"" + line + "\"");
      state.fluids.push_back(f);
    }
  }
  if (!in.line(line) || line != "data") throw unreadable("its header does not end with a data line");

  // The size the header gives: its values, "end" and the checksum line.
  const std::size_t header = in.consumed();
  const std::string here = header_counts(m.nnp, m.nel, m.ncn, m.ngaus);
  // Worked out in 64 bits from the file's own counts, which have not yet been compared with the
  // model. For 8 nodes, 1 element and ngaus = 2 a format 2 file must be 320 + 4 + 26 = 350 bytes
  // longer than its header.
  const std::uint64_t values = 4 * static_cast<std::uint64_t>(nnp) +
                               static_cast<std::uint64_t>(nel) * static_cast<std::uint64_t>(ngaus) *
                                   static_cast<std::uint64_t>(ngaus * ngaus);
  const std::uint64_t whole = header + 8 * values + 4 + (state.format == 1 ? 0 : kChecksumLine);
  if (size != whole)
    throw unreadable("it holds " + std::to_string(size) + " bytes, where its header gives " +
                     std::to_string(whole));
  // The mesh it was written for must be this one.
  if (counts != here)
    throw refuse("is of another mesh: it was written for " + counts + ", and this run has " + here);

  if (!in.bytes(8 * values_of(m) + 4)) throw unreadable("it ends before its values do");
  const std::string& text = in.taken();
  if (text.compare(in.consumed() - 4, 4, "end\n") != 0)
    throw unreadable("its values are not followed by \"end\"");
  if (state.format != 1) {
    Fnv sum;
    // The reader may already hold the checksum line, so only the bytes consumed up to the end mark
    // are summed.
    sum.text(std::string_view(text).substr(0, in.consumed()));
    const std::string want = "checksum " + hex(sum.h);
    if (!in.line(line) || line != want)
      throw refuse("is damaged: its content does not match its checksum (\"" + line + "\", the content's " +
                   want + ")");
  }
  // Tested after the checksum, so that in format 2 a damaged hash is reported as damage and not as
  // another mesh.
  const std::string hash = "mesh " + hex(mesh_hash(m));
  if (mesh != hash)
    throw refuse("is of another mesh: the same counts, but other coordinates or elements (" + mesh +
                 ", this run's " + hash + ")");
  if (file_icoord != m.icoord) {
    auto system = [](int icoord) {
      return "icoord " + std::to_string(icoord) + (icoord == 1 ? " (axisymmetric)" : " (Cartesian)");
    };
    throw refuse("was written with " + system(file_icoord) + ", and this run has " + system(m.icoord) +
                 ": its velocities are other components");
  }
  if (huge || step < 1 || step >= static_cast<std::uint64_t>(kLastStep))
    throw refuse(step < 1 && !huge ? "is of step " + std::string(digits) + ": a state follows step 1 or later"
                                   : "is of step " + std::string(digits) +
                                         ": no step can follow it, the last step a run numbers is " +
                                         std::to_string(kLastStep));
  state.step = static_cast<std::int64_t>(step);

  // Every value finite, before any is taken.
  const char* p = text.data() + header;
  const int points = points_of(m);
  const char* fields[] = {"u", "v", "w", "p"};
  for (std::size_t i = 0; i < values_of(m); ++i) {
    if (std::isfinite(get_double(p + 8 * i))) continue;
    if (i < static_cast<std::size_t>(4 * m.nnp)) {
      // The unknowns lie in blocks of nnp, all u first: with nnp = 8, i = 19 gives 19 / 8 = 2, w,
      // and 19 % 8 + 1 = 4, node 4.
      const int eq = static_cast<int>(i);
      throw refuse("holds a value that is not finite: " + std::string(fields[eq / m.nnp]) + " of node " +
                   std::to_string(eq % m.nnp + 1));
    }
    const std::size_t k = i - static_cast<std::size_t>(4 * m.nnp);
    throw refuse("holds a value that is not finite: the shear-rate invariant of element " +
                 std::to_string(k / static_cast<std::size_t>(points) + 1) + ", point " +
                 std::to_string(k % static_cast<std::size_t>(points) + 1));
  }
  // p runs on from the nodes' values into the invariants, so these two loops must keep the
  // writer's order.
  for (int i = 1; i <= 4 * m.nnp; ++i, p += 8) m.VEL(i) = get_double(p);
  for (int e = 1; e <= m.nel; ++e)
    for (int g = 1; g <= points; ++g, p += 8) m.SINV(e, g) = get_double(p);
  // The pressures are the fourth block of VEL and are copied so that PRESS agrees with it.
  for (int n = 1; n <= m.nnp; ++n) m.PRESS(n) = m.VEL(3 * m.nnp + n);
  return state;
}

std::string restart_line(const RestartState& state, const Model& m, const std::string& solver) {
  std::string line = "restart from " + state.file + ": the state after step " + std::to_string(state.step);
  // Format 1 records none of the choices compared below, so there is nothing to report.
  if (state.format == 1) {
    line +=
        " (a file of format 1, without a checksum: only its size and that its values are finite are "
        "checked)";
    return line;
  }
  // An exact comparison is enough, because the shortest decimal reads back as the same double.
  if (state.scheme != m.scheme)
    line += "; written with scheme " + shortest(state.scheme) + ", this run has scheme " + shortest(m.scheme);
  if (state.solver != solver)
    line += "; written with " + solver_words(state.solver) + ", this run has " + solver_words(solver);
  if (const std::vector<RestartFluid> fluids = fluids_of(m); state.fluids != fluids)
    line += "; written for the fluid " + fluid_words(state.fluids) + ", this run has " + fluid_words(fluids);
  return line;
}

}  // namespace uvwp::driver
