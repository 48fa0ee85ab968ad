// The entries uvwp-mpi's ranks give MUMPS: SCOTCH's partition of the elements
// into 1 to 4 parts of about equal size, each part's entries, summed where
// several parts give the same row and column, with rank 0's unit rows for the
// prescribed equations and those no element holds, are the matrix the sparse
// solver assembles on one process; and the parts follow the mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>

#include "frontal/front_fixture.hpp"
#include "sparse/assembled_rows.hpp"
#include "sparse/element_partition.hpp"
#include "sparse/sparse_solver.hpp"
#include "support/model_suite.hpp"
#include "support/test_support.hpp"

namespace uvwp::sparse {
namespace {

using namespace uvwp::frontal::test;

class BlockEntriesTest : public uvwp::testing::ModelSuite {
 protected:
  uvwp::testing::TempDir dir_;
};

TEST_F(BlockEntriesTest, ThePartsSumToTheMatrixOfOneProcess) {
  // Prescribed velocities and pressures, and two equations no element holds
  // (one of them prescribed), on a shuffled numbering.
  const Mesh mesh = brick_mesh(3, 2, 2, Numbering::Shuffled, true, 51);
  Problem pb = flow_problem(mesh, Kind::Flow, 52);
  prescribe_velocities(pb, mesh.nnp, 3, 53);
  pb.neq += 2;
  pb.prescribed[pb.neq] = 0.5;

  std::ostringstream res;
  SparseSolver serial(res, (dir_ / "mumps.log").string());
  const solver::ElementPattern pattern = load(m(), pb);
  serial.set_pattern(pattern);
  serial.start(m().NCOD, m().BC);
  ElementTables t;
  for (int e = 1; e <= pb.nel(); ++e) {
    load_element(t, pb, e);
    serial.add_element(e, t.A, t.r);
  }
  serial.finish(m().VEL);
  const SparseSolver::AssembledInput whole = serial.assembled_input();
  double scale = 0.0;
  for (const double a : whole.a) scale = std::max(scale, std::abs(a));

  std::vector<bool> held(static_cast<std::size_t>(pb.neq) + 1, false);
  for (const int eq : pattern.equations) held[static_cast<std::size_t>(eq)] = true;
  for (const int ranks : {1, 2, 3, 4}) {
    SCOPED_TRACE(std::to_string(ranks) + " parts");
    const std::vector<int> part = partition_elements(pattern, ranks);
    ASSERT_EQ(part, partition_elements(pattern, ranks));  // the same parts every time
    const PartOrder by_part = order_by_part(part, ranks);
    for (int r = 0; r < ranks; ++r) {
      const std::size_t size =
          by_part.bounds[static_cast<std::size_t>(r) + 1] - by_part.bounds[static_cast<std::size_t>(r)];
      EXPECT_NEAR(static_cast<double>(size), static_cast<double>(pb.nel()) / ranks,
                  0.1 * pb.nel() / ranks + 1)
          << "part " << r;
      for (std::size_t k = by_part.bounds[static_cast<std::size_t>(r)];
           k < by_part.bounds[static_cast<std::size_t>(r) + 1]; ++k)
        EXPECT_EQ(part[static_cast<std::size_t>(by_part.order[k] - 1)], r);
    }
    std::map<std::pair<int, int>, double> sum;
    for (int eq = 1; eq <= pb.neq; ++eq)
      if (m().NCOD(eq) != 0 || !held[static_cast<std::size_t>(eq)]) sum[{eq, eq}] += 1.0;
    for (int r = 0; r < ranks; ++r) {
      BlockEntries block;
      block.set_pattern(pattern, part, r);
      block.start();
      for (int e = 1; e <= pb.nel(); ++e)
        if (block.holds(e)) {
          load_element(t, pb, e);
          block.add(e, t.A, m().NCOD);
        }
      EXPECT_TRUE(block.finish());
      for (std::int64_t k = 0; k < block.entries(); ++k)
        sum[{block.irn()[k], block.jcn()[k]}] += block.values()[k];
    }
    // Every entry of the whole matrix, to the round-off of a sum in another order.
    std::size_t nonzero = 0;
    for (std::size_t k = 0; k < whole.irn.size(); ++k) {
      const auto at = sum.find({whole.irn[k], whole.jcn[k]});
      const double got = at == sum.end() ? 0.0 : at->second;
      EXPECT_NEAR(got, whole.a[k], 1e-14 * scale) << "entry (" << whole.irn[k] << ", " << whole.jcn[k] << ")";
      if (whole.a[k] != 0.0) ++nonzero;
    }
    // And nothing beside it.
    std::size_t given = 0;
    for (const auto& [place, value] : sum)
      if (value != 0.0) ++given;
    EXPECT_EQ(given, nonzero);
    EXPECT_GT(nonzero, static_cast<std::size_t>(pb.neq));
  }
}

// A chain of 40 elements numbered out of their order along it: the parts
// are runs along the chain, whatever the numbering (3 boundaries for 4
// parts), so that the parts share few equations.
TEST(ElementPartition, FollowsTheMeshNotTheNumbering) {
  constexpr int n = 40;
  solver::ElementPattern pattern;
  pattern.neq = n + 1;
  std::vector<int> at(n);  // element e's place along the chain, at[e - 1]
  for (int e = 0; e < n; ++e) {
    at[static_cast<std::size_t>(e)] = (e * 17) % n;
    const std::vector<int> eqs{at[static_cast<std::size_t>(e)] + 1, at[static_cast<std::size_t>(e)] + 2};
    pattern.add(eqs);
  }
  for (const int parts : {2, 4}) {
    const std::vector<int> part = partition_elements(pattern, parts);
    std::vector<int> along(n);
    for (int e = 0; e < n; ++e)
      along[static_cast<std::size_t>(at[static_cast<std::size_t>(e)])] = part[static_cast<std::size_t>(e)];
    int boundaries = 0;
    for (int k = 1; k < n; ++k)
      boundaries += along[static_cast<std::size_t>(k)] != along[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(boundaries, parts - 1) << parts << " parts";
  }
}

TEST_F(BlockEntriesTest, SaysWhetherItsValuesChangedSinceTheyWereLastGiven) {
  const Mesh mesh = brick_mesh(2, 2, 1, Numbering::Natural, false, 61);
  const Problem pb = flow_problem(mesh, Kind::Flow, 62);
  const solver::ElementPattern pattern = load(m(), pb);
  BlockEntries block;
  std::vector<int> part(static_cast<std::size_t>(pb.nel()), 0);
  part[1] = part[2] = 1;  // elements 2 and 3
  block.set_pattern(pattern, part, 1);
  ElementTables t;
  const auto pass = [&](double bump) {
    block.start();
    for (int e = 2; e <= 3; ++e) {
      load_element(t, pb, e);
      t.A(1, 1) += bump;
      block.add(e, t.A, m().NCOD);
    }
    return block.finish();
  };
  EXPECT_TRUE(pass(0.0));   // the first values
  EXPECT_FALSE(pass(0.0));  // the same bits
  EXPECT_TRUE(pass(1e-12));
  EXPECT_FALSE(pass(1e-12));
}

}  // namespace
}  // namespace uvwp::sparse
