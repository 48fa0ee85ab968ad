/*
 * Prints one element's matrix as text, flattened first into one list so that a single layout
 * formats it.
 */
#include "driver/stiffmat.hpp"

namespace uvwp::driver {

namespace {

const records::Layout stiffmat_banner(
    "///1X, '**********', ' element stiffness matrix for element 14', '**********'///");
const records::Layout stiffmat_step("///' Iteration number =', I5///");
const records::Layout stiffmat_values("27(E15.8, 3X)");

}  // namespace

void StiffmatDump::write(std::ostream& stiffmat, std::int64_t step, const Table2<double>& AA, int nvel) {
  values_.clear();
  // The column runs fastest, so with nvel = 108 each matrix row fills exactly four lines of 27
  // values.
  for (int r = 1; r <= nvel; ++r)
    for (int s = 1; s <= nvel; ++s) values_.emplace_back(AA(r, s));
  records::put(stiffmat, stiffmat_banner);
  records::put(stiffmat, stiffmat_step, step);
  stiffmat << records::format(stiffmat_values, values_);
}

}  // namespace uvwp::driver
