// What the converter writes into the data file besides the mesh, as given on
// the command line: the material, the body force, the listing interval, the
// Gauss rule, the coordinate system, the tolerances and the title. A value
// not given keeps the converter's default.
//
// Each value is checked when it is given, as the data file's reader checks
// its record, and must fit the field it is written to; a value the field
// rounds is reported once on the console when the file is written.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cli/option_table.hpp"
#include "model/material.hpp"
#include "model/material_columns.hpp"

namespace uvwp::meshconv {

struct DataControls {
  std::array<std::optional<double>, kMaterialColumns> material;  // --material NAME=V,..., by column
  std::optional<std::array<double, 3>> gravity;                  // --gravity GX,GY,GZ
  std::optional<int> nprint;                                     // --nprint N
  std::optional<int> ngaus;                                      // --ngaus N
  std::optional<int> icoord;                                     // --icoord 0|1
  std::optional<std::array<double, 3>> tolerances;               // --tolerances V,P,C
  std::optional<std::string> title;                              // --title TEXT

  // The material record: the given columns over the defaults.
  Material material_record() const;
};

// The given values that the data file's fields round, one line each
// ("--material K=12345.678 is written as 0.12346D+05"), in option order.
std::vector<std::string> rounded_data_options(const DataControls& controls);

// These options, for the command line's table; each takes its value into
// `controls`, which must outlive them.
std::vector<cli::Option> data_options(DataControls& controls);

}  // namespace uvwp::meshconv
