// VTK result files: "result_NNNN.vtu" (an XML unstructured grid of the step's
// nodal fields) and "result.pvd" (the collection of every step written, whose
// time is the step number), for ParaView and other VTK readers.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "post/nodal_fields.hpp"

namespace uvwp::post {

// VTK's node order of a hexahedron, corners (0,0,0), (1,0,0), (1,1,0), (0,1,0),
// then the same at z = 1, as the brick's local nodes: the brick numbers its
// faces' corners the other way round, (s, t) = (-1,-1), (-1,1), (1,1), (1,-1).
inline constexpr int vtk_hexahedron_order[8] = {1, 4, 3, 2, 5, 8, 7, 6};

// The whole .vtu file of the model's current state: points (CORD), the cells
// (VTK's hexahedra of the 8-node bricks, or its triquadratic hexahedra, cell
// type 29, of the 27-node ones, so that a reader draws their quadratic
// fields), and the point fields in physical units: velocity (u, v, w), speed,
// pressure (P·ρ, ACTPRESS), stress (σ = 2η·D − P·ρ of the recovered fields,
// in VTK's symmetric-tensor order xx, yy, zz, xy, yz, xz), shear_rate and
// viscosity (η). Float64 values and Int64 connectivity, in the machine's byte
// order, as raw binary appended data; each block is preceded by its length in
// bytes as a UInt64 (header_type="UInt64").
std::string vtu_text(const MeshData& mesh, const Solution& solution, const NodalFields& fields);

// "result_0007.vtu" for step 7 (more digits from step 10000 on).
std::string vtu_name(std::int64_t step);

class VtkSeries {
 public:
  // Writes the step's .vtu file and rewrites "result.pvd" with every step
  // written so far, each to a temporary name renamed into place. A file that
  // cannot be written is reported on the console and stops the run.
  void write(const MeshData& mesh, const Solution& solution, const Controls& controls,
             const NodalFields& fields, std::ostream& console);

  // A run that goes on after step `step` of an earlier one keeps its history:
  // the "result_NNNN.vtu" files of steps 1 to `step` in the working directory
  // (regular files of the names vtu_name gives) stay as they are and head the
  // collection, "result.pvd" is rewritten now to list them (or removed when
  // there are none), and the result files of the steps after `step`, which
  // this run replaces, are removed. A "result.pvd" that cannot be written is
  // reported on the console and stops the run.
  void go_on_after(std::int64_t step, std::ostream& console);

  // Why a VTK file of steps `first_step` to `last_step` could not be written:
  // a name among "result.pvd" and "result_NNNN.vtu" that is a directory, a
  // symbolic link or anything but a regular file ("cannot write
  // result_0002.vtu: Is a directory"); empty when every name can take its
  // file.
  static std::string unwritable(std::int64_t first_step, std::int64_t last_step);

  // Removes "result.pvd" and the "result_*.vtu" files of an earlier run from
  // the working directory.
  static void remove_earlier();

 private:
  std::vector<std::int64_t> steps_;
};

}  // namespace uvwp::post
