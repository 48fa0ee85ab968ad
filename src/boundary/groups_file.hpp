// The groups file: named groups of boundary faces of a mesh, beside its
// MESHGEN file as "<MESHGEN file>.groups". uvwp-gmsh writes it from the
// mesh's named physical surfaces; uvwp reads it for the boundary report.
//
// A text file of lines:
//   uvwp boundary groups
//   group NAME COUNT
//   N1 N2 N3 N4
//   ...
// The first line begins with "uvwp boundary groups" (after a UTF-8 byte
// order mark, which an editor may put first and the reader passes over).
// Then, for each group, a line "group NAME COUNT" and COUNT lines that each
// hold the four corner nodes of one face, by their numbers in the MESHGEN
// file. NAME is one word: any characters but blanks (spaces, tabs, line
// breaks), a comma or a quote among them (the report's CSV file quotes such
// a name). Words after the last that a line needs are passed over, and so
// are empty lines between groups.
//
// The writer puts '_' for each blank of a name, writes the corners in order
// around the face and leaves out groups without a face; it refuses a group
// without a name and two groups whose names are one word alike ("in let" and
// "in_let"). The reader takes the corners in any order: each face must be a
// boundary face of the mesh, and takes that face's corner order. It refuses,
// naming the file and the line,
//   a first line that does not begin with "uvwp boundary groups",
//   a line where "group NAME COUNT" belongs (COUNT a whole number, 0 or more),
//   a group of the name of an earlier group,
//   a line of a face without four node numbers,
//   a face that is not a boundary face of the mesh,
//   a face that its group holds already (its corners in any order),
//   a file that ends inside a group,
//   a file without a group.
#pragma once

#include <array>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace uvwp::boundary {

// The node numbers of a face's four corners.
using Face = std::array<int, 4>;

struct BoundaryGroup {
  std::string name;
  std::vector<Face> faces;
};

// "<meshgen_file>.groups".
std::string groups_file_name(const std::string& meshgen_file);

// The text of a groups file of these groups; refuses (GroupsFileError) a
// group without a name and two whose names are written alike.
std::string groups_file_text(const std::vector<BoundaryGroup>& groups);

// A groups file that does not fit the mesh, or groups that cannot be written
// as one; what() says where and why.
class GroupsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The groups of the groups file read from `in` (called `name` in the
// refusals), against the mesh's boundary faces `faces`.
std::vector<BoundaryGroup> read_groups_file(std::istream& in, const std::string& name,
                                            const std::vector<Face>& faces);

}  // namespace uvwp::boundary
