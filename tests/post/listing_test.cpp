// The nodal result listing and its extremes. Expected lines are derived by
// hand from the field rules (and agree with gfortran's formatted output).
#include "post/listing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.hpp"

namespace uvwp::post {
namespace {

// Checks the text of the nodal listing line by line and the node numbers and values of the
// extremes behind it. One static model serves all the tests: fresh_model zeroes it and hands back
// the same reference, so a test must finish with it before the next call. set_nodes then fills the
// velocities, pressure and first stress of a few nodes. From there a test either captures the
// listing as a vector of lines or calls extremes directly.
Model& fresh_model() {
  static Model m(100, 100, 100);
  m.zero();
  return m;
}

struct NodeValues {
  double u, v, w, p, s1;
};

// The node count must be set first, because VEL holds all u, then all v, then all w, each block
// nnp long. With 4 nodes, node 2 has its u at VEL(2), v at VEL(6) and w at VEL(10).
void set_nodes(Model& m, const std::vector<NodeValues>& nodes) {
  m.nnp = static_cast<int>(nodes.size());
  for (int n = 1; n <= m.nnp; ++n) {
    const NodeValues& x = nodes[static_cast<std::size_t>(n - 1)];
    m.VEL(n) = x.u;
    m.VEL(m.nnp + n) = x.v;
    m.VEL(2 * m.nnp + n) = x.w;
    m.PPHYS(n) = x.p;
    m.STRES(n, 1) = x.s1;
  }
}

// getline yields no extra entry after a final newline, so an empty last string in an expected
// listing stands for a blank line really written.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> listing(const Model& m) {
  std::ostringstream res;
  write_listing(m, m, m, res);
  return lines_of(res.str());
}

TEST(Listing, FourNodesWithTiesLineByLine) {
  Model& m = fresh_model();
  m.icoord = 0;
  // u ties at nodes 2 and 3, v ties at 2 and 4 (max) and 1 and 3 (min),
  // w is zero everywhere, p ties at 1 and 3: the lowest node is reported.
  set_nodes(m, {{1.5, -0.25, 0.0, 2.5, 2.5},
                {3.0, 0.5, 0.0, -1.0, 0.05},
                {3.0, -0.25, 0.0, 2.5, 123.4},
                {-2.0, 0.5, 0.0, 0.0, 0.0}});
  // The stress column keeps five significant digits and changes form with size: 2.5 gives 2.5000
  // and 123.4 gives 123.40, each followed by four blanks, while 0.05 lies below 0.1 and takes the
  // exponent form.
  const std::vector<std::string> expected = {
      "",
      " nodal velocities and  pressures  ",
      "",
      "  id.      ux         uy          uz     press  stress",
      "",
      "    1   0.1500E+01  -0.2500E+00   0.0000E+00        0.25000000E+01     2.5000    ",
      "    2   0.3000E+01   0.5000E+00   0.0000E+00       -0.10000000E+01    0.50000E-01",
      "    3   0.3000E+01  -0.2500E+00   0.0000E+00        0.25000000E+01     123.40    ",
      "    4  -0.2000E+01   0.5000E+00   0.0000E+00        0.00000000E+00     0.0000    ",
      "node no.         max ux    node no.         min ux",
      "    2        0.30000000E+01    4       -0.20000000E+01",
      "",
      "node no.         max uy    node no.         min uy",
      "    2        0.50000000E+00    1       -0.25000000E+00",
      "",
      "node no.         max uz    node no.         min uz",
      "    1        0.00000000E+00    1        0.00000000E+00",
      "",
      "node no.         max p     node no.         min p",
      "    1        0.25000000E+01    2       -0.10000000E+01",
      "",
  };
  EXPECT_EQ(listing(m), expected);
}

TEST(Listing, HeadingFollowsTheCoordinateSystem) {
  struct Case {
    int icoord;
    std::vector<std::string> head;  // lines 4 on, up to the node line
  };
  const Case cases[] = {
      {1, {"  id.      ur         uz          uz             press", ""}},
      {2, {}},
      {-1, {}},
  };
  const std::string node_line =
      "    1  -0.1000E+01   0.2000E+01   0.3000E+01        0.40000000E+01     5.0000    ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icoord);
    Model& m = fresh_model();
    m.icoord = c.icoord;
    set_nodes(m, {{-1.0, 2.0, 3.0, 4.0, 5.0}});
    const std::vector<std::string> got = listing(m);
    std::vector<std::string> head(got.begin() + 3, got.end());
    // Keeps the heading lines and the first node line. With an empty heading that is one line, so
    // the node line must directly follow the three opening lines.
    head.resize(c.head.size() + 1);
    std::vector<std::string> want = c.head;
    want.push_back(node_line);  // the stress is written whatever icoord is
    EXPECT_EQ(head, want);
  }
}

TEST(Listing, SingleNodeIsEveryExtreme) {
  Model& m = fresh_model();
  set_nodes(m, {{-1.0, 2.0, 3.0, 4.0, 5.0}});
  const std::vector<std::string> got = listing(m);
  // Three opening lines, two of heading, one node and four blocks of three make 18. The assertion
  // stops the test before the indexing below could run past the end.
  ASSERT_EQ(got.size(), 18u);
  EXPECT_EQ(got[7], "    1       -0.10000000E+01    1       -0.10000000E+01");
  EXPECT_EQ(got[10], "    1        0.20000000E+01    1        0.20000000E+01");
  EXPECT_EQ(got[13], "    1        0.30000000E+01    1        0.30000000E+01");
  EXPECT_EQ(got[16], "    1        0.40000000E+01    1        0.40000000E+01");
}

TEST(Minimax, StrictComparisonsKeepTheLowestNode) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<double> u;
    int imax, imin;
  };
  // Expected nodes count from 1. In the last case comparisons with NaN are false, so node 2 is
  // passed over, 3 wins at node 3 and -2 at node 4.
  const Case cases[] = {
      {"largest at nodes 4 and 9", {0, 1, 2, 7, 1, 0, -3, 2, 7, -3}, 4, 7},
      {"all equal", {2, 2, 2, 2}, 1, 1},
      {"extremes at the last node", {0, 1, 2, 3}, 4, 1},
      {"a NaN moves nothing", {1, nan, 3, -2}, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model& m = fresh_model();
    std::vector<NodeValues> nodes;
    // Negating and doubling are exact here, so ties in u remain ties in the other fields.
    for (double u : c.u) nodes.push_back({u, -u, 2 * u, u, 0.0});
    set_nodes(m, nodes);
    const Extremes x = extremes(m, m);
    EXPECT_EQ(x.iumax, c.imax);
    EXPECT_EQ(x.iumin, c.imin);
    // v = -u swaps the roles; w = 2u and p = u follow u.
    EXPECT_EQ(x.ivmax, c.imin);
    EXPECT_EQ(x.ivmin, c.imax);
    EXPECT_EQ(x.iwmax, c.imax);
    EXPECT_EQ(x.ipmin, c.imin);
    EXPECT_EQ(x.umax, c.u[static_cast<std::size_t>(c.imax - 1)]);
    EXPECT_EQ(x.pmin, c.u[static_cast<std::size_t>(c.imin - 1)]);
  }
}

}  // namespace
}  // namespace uvwp::post
