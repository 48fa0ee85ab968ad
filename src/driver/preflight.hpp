// Checks made once the dialogue has given every answer and before the first
// step, so that a run that could only fail later, or succeed and mean
// nothing, is refused at once.
#pragma once

#include <string>

#include "model/model.hpp"

namespace uvwp::driver {

// The first reason not to start the steps, or empty when there is none:
// a VTK result name of the steps to come that cannot take its file.
std::string reason_not_to_start(const Model& m);

}  // namespace uvwp::driver
