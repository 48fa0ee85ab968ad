// The two files the converter writes from a checked MESHGEN mesh: the plain
// listing "MESH.FEM" and the data file "input.dat".
#pragma once

#include <string>

#include "meshconv/data_options.hpp"
#include "meshconv/meshgen_file.hpp"

namespace uvwp::meshconv {

// Counts of what the condition records hold.
struct ConditionCounts {
  int velocity = 0;  // velocity condition records
  int total = 0;     // velocity plus pressure condition records
};

ConditionCounts count_conditions(const MeshgenMesh& mesh);

// True when a count or a node number of the mesh does not fit the I5 fields:
// the data file and MESH.FEM then have the wide records ("WIDE" in columns
// 11-15 of the element description; the counts and the conditions' node
// numbers in 10 columns). A smaller mesh gets the narrow records.
bool needs_wide_records(const MeshgenMesh& mesh);

// The condition values that the F10.4 field of a condition record cannot hold
// exactly: how many, and the MESHGEN line of the first, in the order the
// records are written (0 when none).
struct RoundedConditions {
  int count = 0;
  int first_line = 0;
};

RoundedConditions rounded_conditions(const MeshgenMesh& mesh);

// The text of "MESH.FEM", coordinates divided by the scale factor s (any
// positive number; a coordinate that s puts beyond the range of a normal
// double is refused). A 27-node brick's 9I8 element record continues on 4
// lines.
std::string mesh_fem_text(const MeshgenMesh& mesh, double s);

// The text of the data file; `title` is the file name as typed, 30 columns,
// unless the controls give one; the controls not given keep their defaults.
// A mesh of 27-node bricks gives ncn = 27 and takes 3 Gauss points only (a
// Refusal for --ngaus 2); each brick's record is its number and 27 nodes in
// the 21I7 record continued by format reversion, on two lines.
std::string data_file_text(const MeshgenMesh& mesh, double s, const std::string& title,
                           const DataControls& controls = {});

}  // namespace uvwp::meshconv
