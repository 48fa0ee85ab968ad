// The restart file: the state of a run after one of its steps, from which a
// later run goes on as if it had not stopped.
//
//   uvwp restart 1
//   step S
//   nodes NNP elements NEL nodes-per-element NCN gauss NGAUS
//   mesh HASH
//   data
//   <the unknowns VEL(1..4 nnp), then the shear-rate invariants SINV(e, g)
//    for e = 1..nel, g = 1..ngaus^3: IEEE doubles, 8 bytes each, least
//    significant byte first>
//   end
//
// HASH (16 hex digits) is a 64-bit FNV-1a hash of the bytes of the nodes'
// coordinates and of the elements' nodes, so that a file of another mesh is
// recognised. The file is written to a temporary name and renamed into place,
// so "restart.uvwp" is always a complete one.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "model/model.hpp"

namespace uvwp::driver {

inline constexpr const char* kRestartFile = "restart.uvwp";

// A restart file that cannot be taken; what() names it and says why.
class RestartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The hash of the mesh: CORD(n, 1..3) and NODE(e, 1..ncn), in that order.
std::uint64_t mesh_hash(const Model& m);

// Writes the state after step m.istep to `name`; throws records::FileError.
void write_restart(const Model& m, const std::string& name = kRestartFile);

// Reads `file` into m.VEL, m.PRESS and m.SINV of a model whose data file has
// been read; returns the step after which it was written. Throws RestartError
// on a file that cannot be read or is not of this mesh.
int read_restart(Model& m, const std::string& file);

}  // namespace uvwp::driver
