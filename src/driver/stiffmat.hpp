// "stiffmat": the implicit matrix AA of one element, element 14, at every
// step, for checking the element routine by hand.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "model/table.hpp"
#include "records/fields.hpp"

namespace uvwp::driver {

// The element whose matrix goes to "stiffmat".
inline constexpr int kStiffmatElement = 14;

class StiffmatDump {
 public:
  // The banner, the step number and AA(1..nvel, 1..nvel) row by row, 27
  // values to a line in E15.8.
  void write(std::ostream& stiffmat, std::int64_t step, const Table2<double>& AA, int nvel);

 private:
  std::vector<records::Value> values_;  // capacity kept from step to step
};

}  // namespace uvwp::driver
