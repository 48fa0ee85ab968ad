// Element systems kept from one step to the next: a build whose inputs are
// those of the kept build takes the kept matrices and forms its right-hand
// side from the new unknowns, the bits of a build that integrates; a change
// of any input the matrices depend on builds again; a step that restores
// nothing ends the keeping, and a budget too small keeps nothing.
#include "schemes/kept_systems.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "support/flow_harness.hpp"

namespace uvwp::schemes {
namespace {

using testing::InProcessRun;

// A Newtonian lid-driven box of 18 elements after its first step: the cache,
// the unknowns and the shear rates of a run going on.
class KeptSystemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.reset();  // its working directory given back first
    run_ = std::make_unique<InProcessRun>(testing::lid_box(3, 3, 2), 3.0, 1.0, 0.8);
    run_->run(1);
  }
  Model& m() { return run_->model(); }

  // AA, AK, C and RR of every element, built by `element` at the model's step.
  std::vector<double> build_all(FlowElement& element) {
    const FlowInputs in{m(), m(), m()};
    const int nvel = 4 * m().ncn, npts = m().ngaus * m().ngaus * m().ngaus;
    std::vector<double> bits;
    element::ElementRecords records;
    std::ostringstream res;
    for (int e = 1; e <= m().nel; ++e) {
      if (m().istep == m().first_step)
        records.clear();
      else
        run_->cache().read_element(e, npts, records);
      const ElementSystem& s = element.build(in, e, records, SchemeOutputs{res});
      for (int j = 1; j <= nvel; ++j)
        for (int i = 1; i <= nvel; ++i) {
          bits.push_back(s.AA(i, j));
          bits.push_back(s.AK(i, j));
        }
      for (int i = 1; i <= nvel; ++i) {
        bits.push_back(s.C(i));
        bits.push_back(s.RR(i));
      }
    }
    return bits;
  }
  // One step's builds through the kept systems.
  std::vector<double> step_with(KeptSystems& kept) {
    FlowElement element(SCHEME3);
    element.keep_systems(&kept);
    const FlowInputs in{m(), m(), m()};
    kept.begin_step(in);
    std::vector<double> bits = build_all(element);
    kept.end_step(in);
    return bits;
  }
  std::vector<double> fresh() {
    FlowElement element(SCHEME3);
    return build_all(element);
  }

  std::unique_ptr<InProcessRun> run_;
};

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct Change {
  const char* name;
  std::function<void(Model&)> apply;
  std::vector<int> rebuilt;  // the elements built again; {0}: every one
};

TEST_F(KeptSystemsTest, TheNextStepRestoresWhatItWouldBuildAndBuildsTheRest) {
  const std::vector<Change> changes = {
      {"new unknowns alone",
       [](Model& m) {
         for (int i = 1; i <= m.neq; ++i) m.VEL(i) = 1.5 * m.VEL(i) + 0.01;
         for (int n = 1; n <= m.nnp; ++n) m.PRESS(n) = m.VEL(3 * m.nnp + n);
       },
       {}},
      {"another dt", [](Model& m) { m.dt *= 2.0; }, {0}},
      {"another alpha", [](Model& m) { m.alpha = 0.6; }, {0}},
      {"a body force", [](Model& m) { m.grav2 = -9.81; }, {0}},
      {"icoord", [](Model& m) { m.icoord = 1; }, {0}},
      {"a power law everywhere",
       [](Model& m) {
         for (int e = 1; e <= m.nel; ++e) m.MATERIAL(e).n = 0.5;
       },
       {0}},
      {"element 5's consistency", [](Model& m) { m.MATERIAL(5).K *= 1.0 + 1e-15; }, {5}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    SetUp();
    KeptSystems kept(1e9);
    m().istep = m().first_step;
    step_with(kept);  // the first step keeps every element's system
    m().istep = m().first_step + 1;
    change.apply(m());
    const std::vector<double> got = step_with(kept);
    EXPECT_TRUE(same_bits(got, fresh()));
    for (int e = 1; e <= m().nel; ++e) {
      const bool rebuilt = change.rebuilt == std::vector<int>{0} ||
                           std::find(change.rebuilt.begin(), change.rebuilt.end(), e) != change.rebuilt.end();
      EXPECT_EQ(kept.unchanged(e), !rebuilt) << "element " << e;
    }
    // A step that restored nothing ends the keeping.
    EXPECT_EQ(kept.active(), change.rebuilt != std::vector<int>{0});
  }
}

TEST_F(KeptSystemsTest, NothingIsRestoredInTheFirstStepOrBeyondTheBudget) {
  for (const double budget : {1e9, 0.0}) {
    SCOPED_TRACE(budget);
    SetUp();
    KeptSystems kept(budget);
    m().istep = m().first_step;
    step_with(kept);
    step_with(kept);  // the first step again: every build computes the cache's records
    EXPECT_EQ(kept.restored(), 0);
    EXPECT_TRUE(kept.active());
    m().istep = m().first_step + 1;
    EXPECT_TRUE(same_bits(step_with(kept), fresh()));
    EXPECT_EQ(kept.restored(), budget > 0.0 ? m().nel : 0);
  }
}

}  // namespace
}  // namespace uvwp::schemes
