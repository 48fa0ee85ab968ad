// A prescribed pressure on the boundary of a 27-node (Taylor-Hood) model as
// the traction it stands for. A boundary face (a face of one element only)
// whose four corners all carry a pressure record (code 4), and whose
// velocity is not held at all of its nine nodes, takes the traction
// σ·n = −P·n (σ the whole stress, as an open boundary takes σ·n = 0) of the
// bilinear pressure P of the corners' values: the consistent forces
// −∫ P·N_a·n dA (boundary/face9_pressure.hpp; with icoord = 1 times r) on
// the momentum rows' right-hand side of its element, per unit density as the
// element's unknowns. The pressure records of those faces' corners are then
// no prescribed values: every corner pressure stays an unknown and keeps its
// continuity row, so that the velocity is divergence-free up to the
// boundary. A pressure record on a node of no such face (a pin of the
// pressure level in a closed cavity, or on a face whose velocity is held
// everywhere, where a traction does nothing) stays a prescribed value. An
// 8-node model has no such faces: its pressure records are values.
#pragma once

#include <array>
#include <set>
#include <vector>

#include "model/model.hpp"
#include "model/table.hpp"

namespace uvwp::schemes {

class PressureTractions {
 public:
  PressureTractions(const MeshData& mesh, const Constraints& constraints, const Controls& controls);

  // The faces that take a traction, and the nodes whose pressure record
  // stays a prescribed value.
  int faces() const { return faces_; }
  int prescribed() const { return prescribed_; }

  // Whether node n (1..nnp) is a corner of a face that takes a traction (its
  // pressure record gives way to it), and whether it is any node of one.
  bool released(int n) const { return released_[static_cast<std::size_t>(n)] != 0; }
  bool loaded(int n) const { return loaded_[static_cast<std::size_t>(n)] != 0; }

  // Whether element e has a face that takes a traction, and whether the
  // face of these corners (in any order) is one.
  bool acts_on(int e) const { return find(e) != nullptr; }
  bool takes(std::array<int, 4> corners) const;

  // Adds element e's forces to its right-hand side RR, in the element layout
  // of schemes/taylor_hood_step.hpp (u, v, w of local node a at a, a + 27,
  // a + 54, 1-based); nothing when e has none.
  void add_to(int e, Table1<double>& RR) const;

 private:
  struct ElementForces {
    int element;
    std::array<std::array<double, 3>, 27> force;  // by local node
  };
  const ElementForces* find(int e) const;
  std::vector<ElementForces> forces_;          // by element, ascending
  std::set<std::array<int, 4>> faces_taking_;  // by their corners in ascending order
  std::vector<char> released_, loaded_;
  int faces_ = 0, prescribed_ = 0;
};

}  // namespace uvwp::schemes
