// The columns of the material record by name, the default material that the
// converter writes, and the columns that no computation reads.
#pragma once

#include <cmath>
#include <string>

#include "model/material.hpp"

namespace uvwp {

// The columns of the material record, in the record's order, by their short
// names (those of the converter's --material option). The flow reads K, n and
// rho only; the other columns are read, listed and kept.
inline constexpr int kMaterialColumns = 9;
struct MaterialColumn {
  const char* name;
  double Material::*value;
  bool used;  // read by the computation
};
inline constexpr MaterialColumn kMaterialColumn[kMaterialColumns] = {
    {"K", &Material::K, true},
    {"n", &Material::n, true},
    {"tref", &Material::T_ref, false},
    {"b", &Material::b, false},
    {"a", &Material::a, false},
    {"dispersion", &Material::dispersion, false},
    {"pref", &Material::p_ref, false},
    {"rho", &Material::density, true},
    {"shear", &Material::shear_rate, false}};

// The converter's default material.
inline constexpr Material kDefaultMaterial{.K = 80.0,
                                           .n = 1.0,
                                           .T_ref = 293.0,
                                           .b = 0.014,
                                           .a = 0.2,
                                           .dispersion = 0.2,
                                           .p_ref = 101325.0,
                                           .density = 1000.0,
                                           .shear_rate = 1.0};

// True when `value` is `fallback` as a field of five significant digits holds
// it (the record's D10.5 and E10.4 fields): 101320 and 101330 are both the
// default 101325.
inline bool is_default_value(double value, double fallback) {
  if (value == fallback) return true;
  if (fallback == 0.0) return false;
  const double half_unit = 0.5 * std::pow(10.0, std::floor(std::log10(std::abs(fallback))) - 4.0);
  return std::abs(value - fallback) <= half_unit * (1.0 + 1e-9);
}

// True when the flow never reads column `c` and `m` holds a value other than
// the default there.
inline bool unused_column_set(const Material& m, const MaterialColumn& c) {
  return !c.used && !is_default_value(m.*c.value, kDefaultMaterial.*c.value);
}

// The unused columns of `m` that hold a value other than the default, by
// name, comma-separated in the record's order ("tref, b"); empty when none.
inline std::string unused_columns_set(const Material& m) {
  std::string names;
  for (const MaterialColumn& c : kMaterialColumn)
    if (unused_column_set(m, c)) names += (names.empty() ? "" : ", ") + std::string(c.name);
  return names;
}

// The words that name them: "the material's tref, b are not used by this
// program: they are kept in the data file only".
inline std::string unused_columns_notice(const std::string& names) {
  const bool one = names.find(',') == std::string::npos;
  return "the material's " + names + (one ? " is" : " are") +
         " not used by this program: " + (one ? "it is" : "they are") + " kept in the data file only";
}

}  // namespace uvwp
