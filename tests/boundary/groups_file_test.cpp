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

// The writer's text names each group in one word (a blank of any kind
// becomes '_', a comma or a quote stays) and leaves out a group without
// faces; read back, the names are as written and each face takes the mesh's
// corner order.
TEST(GroupsFile, WrittenAndReadBack) {
  const std::string text = groups_file_text({{"inlet\tface one\r\n", {{4, 3, 2, 1}}},
                                             {"empty", {}},
                                             {"in,let \"b\"", {{1, 5, 6, 2}}},
                                             {"sides", {{2, 6, 5, 1}, {6, 7, 8, 5}}}});
  EXPECT_EQ(text,
            "uvwp boundary groups\n"
            "group inlet_face_one__ 1\n4 3 2 1\n"
            "group in,let_\"b\" 1\n1 5 6 2\n"
            "group sides 2\n2 6 5 1\n6 7 8 5\n");
  EXPECT_EQ(read(text), (Named{{"inlet_face_one__", {{1, 2, 3, 4}}},
                               {"in,let_\"b\"", {{1, 5, 6, 2}}},
                               {"sides", {{1, 5, 6, 2}, {5, 8, 7, 6}}}}));
  EXPECT_EQ(groups_file_name("die.mgn"), "die.mgn.groups");
}

// Groups that the reader would refuse are not written: two names that are
// one word alike, and a group without a name.
TEST(GroupsFile, TheWriterRefusesWhatTheReaderWould) {
  const struct {
    std::vector<BoundaryGroup> groups;
    std::string message;
  } bad[] = {
      {{{"in let", {{1, 2, 3, 4}}}, {"top", {{5, 8, 7, 6}}}, {"in_let", {{1, 5, 6, 2}}}},
       "the groups \"in let\" and \"in_let\" would both be named in_let in the groups file: rename one"},
      {{{"", {{1, 2, 3, 4}}}}, "a group of boundary faces has no name"},
  };
  for (const auto& c : bad) {
    try {
      groups_file_text(c.groups);
      ADD_FAILURE() << "written: " << c.message;
    } catch (const GroupsFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Two names alike are refused only where both have faces to write.
  EXPECT_NO_THROW(groups_file_text({{"in let", {{1, 2, 3, 4}}}, {"in_let", {}}}));
}

// Words after those a line needs, empty lines between groups and a group of
// no faces are taken; so are a UTF-8 byte order mark before the first line
// and the line ends of an editor that writes CR LF.
TEST(GroupsFile, WhatTheReaderPassesOver) {
  EXPECT_EQ(read("uvwp boundary groups, by hand\n\ngroup a 1 faces\n3 1 4 2 x\n  \ngroup b 0\n"),
            (Named{{"a", {{1, 2, 3, 4}}}, {"b", {}}}));
  EXPECT_EQ(read("\xEF\xBB\xBFuvwp boundary groups\r\ngroup a 1\r\n3 1 4 2\r\n\r\ngroup b 1\r\n6 2 1 5\r\n"),
            (Named{{"a", {{1, 2, 3, 4}}}, {"b", {{1, 5, 6, 2}}}}));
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
      // The same face in one group, in another corner order: its area would count twice.
      {"uvwp boundary groups\ngroup inlet 3\n1 2 3 4\n5 8 7 6\n3 4 1 2\n",
       "g, line 5: the face of nodes 3 4 1 2 is in group inlet twice (first on line 3)"},
      {"uvwp boundary groups\ngroup a 1\n1 2 3 4\n\ngroup b 0\ngroup a 1\n5 8 7 6\n",
       "g, line 6: group a is named twice (first on line 2)"},
      {"uvwp boundary groups\n", "g, line 2: the file ends before its first group"},
      {"uvwp boundary groups\n\n  \n", "g, line 4: the file ends before its first group"},
      // A byte order mark is taken before the first line only, and only once.
      {"\xEF\xBB\xBF\xEF\xBB\xBFuvwp boundary groups\ngroup a 0\n",
       "g, line 1: the first line is not \"uvwp boundary groups\""},
      {"\xEF\xBB\xBF", "g, line 1: the first line is not \"uvwp boundary groups\""},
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
