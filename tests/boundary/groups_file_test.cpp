// The groups file written and read back, what its reader passes over, and
// its refusals, against the faces of one brick of nodes 1 to 8.
#include "boundary/groups_file.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace uvwp::boundary {
namespace {

// Three of the brick's boundary faces, in the mesh's corner order.
const std::vector<Face> kMeshFaces = {{1, 2, 3, 4}, {5, 8, 7, 6}, {1, 5, 6, 2}};

using Named = std::vector<std::pair<std::string, std::vector<Face>>>;

// The groups of `text` read against the brick's faces, as names and faces.
Named read(const std::string& text) {
  std::istringstream in(text);
  Named named;
  for (const BoundaryGroup& g : read_groups_file(in, "g", kMeshFaces)) named.emplace_back(g.name, g.faces);
  return named;
}

// The writer's text names each group in one word and leaves out a group
// without faces; read back, each face takes the mesh's corner order.
TEST(GroupsFile, WrittenAndReadBack) {
  const std::string text = groups_file_text(
      {{"inlet\tface one", {{4, 3, 2, 1}}}, {"empty", {}}, {"sides", {{2, 6, 5, 1}, {6, 7, 8, 5}}}});
  EXPECT_EQ(text,
            "uvwp boundary groups\n"
            "group inlet_face_one 1\n4 3 2 1\n"
            "group sides 2\n2 6 5 1\n6 7 8 5\n");
  EXPECT_EQ(read(text), (Named{{"inlet_face_one", {{1, 2, 3, 4}}}, {"sides", {{1, 5, 6, 2}, {5, 8, 7, 6}}}}));
  EXPECT_EQ(groups_file_name("die.mgn"), "die.mgn.groups");
}

// Words after those a line needs, empty lines between groups and a group of
// no faces are taken.
TEST(GroupsFile, WhatTheReaderPassesOver) {
  EXPECT_EQ(read("uvwp boundary groups, by hand\n\ngroup a 1 faces\n3 1 4 2 x\n  \ngroup b 0\n"),
            (Named{{"a", {{1, 2, 3, 4}}}, {"b", {}}}));
}

TEST(GroupsFile, RefusalsNameTheLine) {
  const struct {
    std::string text, message;
  } bad[] = {
      {"", "g, line 1: the first line is not \"uvwp boundary groups\""},
      {"boundary groups\n", "g, line 1: the first line is not \"uvwp boundary groups\""},
      {"uvwp boundary groups\ngroups inlet 2\n", "g, line 2: not a line \"group NAME COUNT\""},
      {"uvwp boundary groups\ngroup inlet\n", "g, line 2: not a line \"group NAME COUNT\""},
      {"uvwp boundary groups\ngroup inlet -1\n", "g, line 2: not a line \"group NAME COUNT\""},
      {"uvwp boundary groups\ngroup inlet 1\n1 2 3\n", "g, line 3: not a line of four node numbers"},
      {"uvwp boundary groups\ngroup inlet 1\n\n1 2 3 4\n", "g, line 3: not a line of four node numbers"},
      {"uvwp boundary groups\ngroup mid 1\n1 2 6 7\n",
       "g, line 3: the face of nodes 1 2 6 7 is not a boundary face of the mesh"},
      {"uvwp boundary groups\ngroup inlet 2\n4 3 2 1\n", "g, line 4: the file ends inside group inlet"},
  };
  for (const auto& c : bad) {
    try {
      read(c.text);
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const GroupsFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace uvwp::boundary
