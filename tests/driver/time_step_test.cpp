// The continuation in the power-law index on a model of several materials:
// each element's index rises from 1 to that of its own material, and the rest
// of its material stays its own.
#include "driver/time_step.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/flow_harness.hpp"

namespace uvwp::driver {
namespace {

using testing::InProcessRun;

bool same(const uvwp::Material& a, const uvwp::Material& b) {
  return a.K == b.K && a.n == b.n && a.T_ref == b.T_ref && a.b == b.b && a.a == b.a &&
         a.dispersion == b.dispersion && a.p_ref == b.p_ref && a.density == b.density &&
         a.shear_rate == b.shear_rate;
}

TEST(Continuation, EachElementRisesToItsOwnMaterial) {
  struct Case {
    const char* name;
    double n_odd, n_even;  // of the odd and the even elements
    const char* says;      // the listing's line of step 2
  };
  const Case cases[] = {
      {"two indices", 0.5, 0.8,
       "  continuation: each element's power-law index of this step is 1 + 0.5 (n - 1), n that of its "
       "material"},
      {"the first element Newtonian", 1.0, 0.6,
       "  continuation: each element's power-law index of this step is 1 + 0.5 (n - 1), n that of its "
       "material"},
      {"one index", 0.5, 0.5, "  continuation: the power-law index of this step is 0.75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run(testing::duct(4, 2, 2, 1.0), 3.0, 10.0, 1.0);
    Model& m = run.model();
    ASSERT_GE(m.nel, 2);
    std::vector<uvwp::Material> own;
    for (int e = 1; e <= m.nel; ++e) {
      uvwp::Material& mat = m.MATERIAL(e);
      mat.n = e % 2 == 1 ? c.n_odd : c.n_even;
      if (e % 2 == 0) {
        mat.K *= 2.0;
        mat.density *= 3.0;
      }
      own.push_back(mat);
    }
    run.stepper().set_continuation(2);
    // Step k of the first 2 has n = 1 + (n_e - 1)(k - 1)/2; from step 3 each element's own n.
    for (int step = 1; step <= 4; ++step) {
      ASSERT_EQ(run.run(1), 1);
      for (int e = 1; e <= m.nel; ++e) {
        uvwp::Material want = own[static_cast<std::size_t>(e - 1)];
        if (step <= 2) want.n = 1.0 + (want.n - 1.0) * (step - 1) / 2.0;
        EXPECT_TRUE(same(m.MATERIAL(e), want))
            << "step " << step << ", element " << e << ": n " << m.MATERIAL(e).n << ", want " << want.n;
      }
    }
    EXPECT_NE(run.listing().find(std::string(c.says) + "\n"), std::string::npos) << run.listing();
  }
}

}  // namespace
}  // namespace uvwp::driver
