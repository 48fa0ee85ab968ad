// Data files of 27-node bricks (ncn = 27): each element record on two
// lines, nodes 1..20 and then 21..27, read and listed so; the rule, the
// records and the pressure's constraints that such a model cannot take,
// refused in words that name the record.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "input/data_file.hpp"
#include "model/element_kind.hpp"
#include "model/stop.hpp"
#include "records/fields.hpp"
#include "support/flow_harness.hpp"

namespace uvwp::input {
namespace {

using testing::FlowCase;

// Two 27-node bricks side by side in x (45 nodes), the pressure held at
// corner node 1 (line 57) and u at node 2 (line 58). Lines: 1-7 the controls
// and the material, 8-52 the nodes, 53-56 the two element records.
std::vector<std::string> two_bricks() {
  FlowCase c;
  c.mesh.nx = 2;
  c.mesh.order = 2;
  c.ngaus = 3;
  c.constraints = {{1, 4, 0.5}, {2, 1, 1.0}};
  std::vector<std::string> lines;
  std::istringstream in(testing::data_file_text(c));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

struct Case {
  const char* name;
  std::function<void(std::vector<std::string>&)> change;
  std::string refusal;  // empty: read
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Hex27DataFile : public ::testing::TestWithParam<Case> {};

TEST_P(Hex27DataFile, IsReadOrRefusedInWords) {
  const Case& c = GetParam();
  std::vector<std::string> lines = two_bricks();
  ASSERT_EQ(lines.size(), 58u);
  if (c.change) c.change(lines);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  std::istringstream in(text);
  records::LineSource data(in, "t.dat");
  std::ostringstream res, console;
  Model m;
  m.zero();
  std::string stopped;
  try {
    read_data_file(m, data, res, console);
  } catch (const RunStop& stop) {
    stopped = stop.what();
    EXPECT_NE(console.str().find(stopped), std::string::npos) << console.str();
  }
  if (!c.refusal.empty()) {
    EXPECT_EQ(stopped, c.refusal);
    return;
  }
  ASSERT_EQ(stopped, "");
  ASSERT_TRUE(taylor_hood(m));
  // Brick 1's nodes in Gmsh's order, lattice (i, j, k) of 5 x 3 x 3 points:
  // corner 0 at (0, 0, 0), corner 6 at (2, 2, 2), node 20 (mid-face u = -1)
  // at (1, 1, 0) and the centre at (1, 1, 1); brick 2 is 2 steps along i.
  const auto node = [](int i, int j, int k) { return 1 + i + 5 * (j + 3 * k); };
  EXPECT_EQ(m.NODE(1, 1), node(0, 0, 0));
  EXPECT_EQ(m.NODE(1, 7), node(2, 2, 2));
  EXPECT_EQ(m.NODE(1, 21), node(1, 1, 0));
  EXPECT_EQ(m.NODE(1, 27), node(1, 1, 1));
  EXPECT_EQ(m.NODE(2, 27), node(3, 1, 1));
  // The listing gives each element on two lines, as the records are.
  EXPECT_NE(res.str().find(lines[52] + "\n" + lines[53] + "\n" + lines[54] + "\n" + lines[55] + "\n"),
            std::string::npos)
      << res.str();
}

const Case kCases[] = {
    {"two_bricks", nullptr, ""},
    {"ngaus_2", [](auto& l) { l[1] = "   27    2"; },
     "element description record (t.dat, line 2): ngaus = 2, the 27-node brick is integrated with 3 Gauss "
     "points per direction: ngaus must be 3"},
    {"ncn_20", [](auto& l) { l[1] = "   20    3"; },
     "element description record (t.dat, line 2): ncn = 20, the elements are 8-node or 27-node bricks (ncn = "
     "8 "
     "or 27)"},
    // Node 2 is the middle of brick 1's edge 0-1.
    {"pressure_on_a_mid_node", [](auto& l) { l[57] = "    2    4    0.0000"; },
     "constraint record 2 (t.dat, line 58) prescribes the pressure (code 4) at node 2, which is no element's "
     "corner: the 27-node brick's pressure is carried by the corner nodes only"},
    // Brick 1's second line is gone: brick 2's first line would be read as nodes 21..27.
    {"second_line_missing", [](auto& l) { l.erase(l.begin() + 53); },
     "element record (t.dat, line 54): a 27-node element's record is two lines, element number and nodes 1 "
     "to 20, then nodes 21 to 27 alone, but this second line holds more than 7 numbers: is a line of the "
     "record missing?"},
    {"second_line_short", [](auto& l) { l[53].resize(35); },
     "element record (t.dat, line 54): node number 0 is outside 1 to 45"},
    // Brick 2 on brick 1's 27 nodes, in another order.
    {"elements_on_the_same_27_nodes",
     [](auto& l) {
       l[54] = "      2" + l[52].substr(14) + l[52].substr(7, 7);
       l[55] = l[53];
     },
     "elements 1 and 2 (t.dat, lines 54 and 56) have the same 27 nodes"},
};

INSTANTIATE_TEST_SUITE_P(Records, Hex27DataFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace uvwp::input
