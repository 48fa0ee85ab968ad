#include "driver/preflight.hpp"

#include "post/vtk.hpp"

namespace uvwp::driver {

std::string reason_not_to_start(const Model& m) {
  // The VTK files are written on the listing's steps and the last, which
  // --steady may bring forward: every step's name is checked.
  return post::VtkSeries::unwritable(m.first_step + m.nsteps - 1);
}

}  // namespace uvwp::driver
