// The restart file: the state of a run after one of its steps, from which a
// later run goes on as if it had not stopped.
//
//   uvwp restart 2
//   step S
//   nodes NNP elements NEL nodes-per-element NCN gauss NGAUS
//   mesh HASH
//   icoord I
//   scheme K
//   solver SOLVER REUSE
//   materials M
//   material K VALUE n VALUE density VALUE        (M lines)
//   data
//   <the unknowns VEL(1..4 nnp), then the shear-rate invariants SINV(e, g)
//    for e = 1..nel, g = 1..ngaus^3: IEEE doubles, 8 bytes each, least
//    significant byte first>
//   end
//   checksum SUM
//
// S is the step after which the file was written, in decimal. HASH (16 hex
// digits) is a 64-bit FNV-1a hash of the bytes of the nodes' coordinates and
// of the elements' nodes, so that a file of another mesh is recognised. I is
// the coordinate system (0 Cartesian, 1 axisymmetric), K the scheme, SOLVER
// "frontal" or "sparse" and REUSE "lagged" or "exact", as the options name
// them. The material lines are the distinct fluids of the elements as the
// step used them (under a continuation, its index of that step), in the order
// of their first element; every number is written in the shortest form that
// reads back as the same double. SUM (16 hex digits) is the 64-bit FNV-1a hash
// of every byte before its line, so that any one changed byte is seen.
//
// A file is read only when it is a regular file whose size is the one its
// header gives; its header lines are read up to 255 characters each. Then, in
// this order: the counts must be this run's, the checksum must match, the mesh
// hash must be this run's, icoord must be this run's (its velocities are other
// components in the other system), the step must leave room for at least one
// more step (the last step a run numbers is kLastStep), and every value must
// be finite. Another scheme, solver or material is allowed, and named in the
// restart line. The earlier format 1 ("uvwp restart 1": no icoord, scheme,
// solver or material lines, and no checksum line) is still read, its values
// checked only for their size and for being finite, and the restart line says
// so.
//
// The file is written to a temporary name and renamed into place, so
// "restart.uvwp" is always a complete one.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/capacities.hpp"
#include "model/model.hpp"

namespace uvwp::driver {

inline constexpr const char* kRestartFile = "restart.uvwp";

// The last step a run numbers (the listing's step fields have 5 digits).
inline constexpr std::int64_t kLastStep = MXSTEP;

// A restart file that cannot be taken; what() names it and says why.
class RestartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fluid as the restart file records it.
struct RestartFluid {
  double K = 0.0, n = 0.0, density = 0.0;
  bool operator==(const RestartFluid&) const = default;
};

// What a restart file that has been read says of the run that wrote it.
struct RestartState {
  std::string file;       // its name, as given
  std::int64_t step = 0;  // the step after which it was written
  int format = 2;         // 1: the earlier format, without the lines below
  double scheme = 0.0;    // the scheme's answer
  std::string solver;     // "frontal lagged", "sparse exact", ...
  std::vector<RestartFluid> fluids;
};

// The hash of the mesh: CORD(n, 1..3) and NODE(e, 1..ncn), in that order.
std::uint64_t mesh_hash(const Model& m);

// Writes the state after step m.istep to `name`, `solver` being the run's
// solver and reuse ("frontal lagged"); throws records::FileError.
void write_restart(const Model& m, const std::string& solver, const std::string& name = kRestartFile);

// Reads `file` into m.VEL, m.PRESS and m.SINV of a model whose data file has
// been read. Throws RestartError on a file that cannot be read, is not whole,
// or is not of this mesh and coordinate system.
RestartState read_restart(Model& m, const std::string& file);

// "restart from FILE: the state after step S", followed by what differs
// between the file's run and this one (scheme, solver, fluids) and, for a
// file of format 1, that it carries no checksum.
std::string restart_line(const RestartState& state, const Model& m, const std::string& solver);

}  // namespace uvwp::driver
