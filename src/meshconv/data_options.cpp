/*
 * Turns the converter's command-line options into values for the data file, held to what its
 * fixed-width fields can carry. Each option's parser checks its text in full and writes into the
 * caller's DataControls, or throws OptionRefusal with the reason. After parsing, one function lays
 * the given material values over the defaults, and another lists the values that change when
 * written and read back. Both the fit check and that list use the same field formatting, so they
 * judge the very text that the field descriptions produce.
 */
#include "meshconv/data_options.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "cli/option_table.hpp"
#include "records/fields.hpp"

namespace uvwp::meshconv {

namespace {

// The fields the converter writes these values to (one column of each record).
struct Field {
  // Total width in columns and digits after the point, as in Fortran's F10.3: w = 10, d = 3.
  int w, d;
  char kind;  // 'F' or 'D'
};
constexpr Field kGravityField{10, 3, 'F'};
constexpr Field kToleranceField{10, 5, 'F'};
constexpr Field kMaterialField{10, 5, 'D'};

// Any kind other than 'F' is written with an exponent, marked by the letter D.
std::string field_text(double v, const Field& f) {
  return f.kind == 'F' ? records::fmt_f(v, f.w, f.d) : records::fmt_e(v, f.w, f.d, 'D');
}

// The value the data file's reader takes from the written field.
double read_back(double v, const Field& f) { return records::parse_real(field_text(v, f), f.d); }

// The words after "option --name VALUE: ".
[[noreturn]] void refuse(const std::string& why) { throw cli::OptionRefusal(why); }

double number(const std::string& text) {
  // strtod sets errno on a range error but does not clear it, so an earlier error would otherwise
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Empty text needs its own test, since strtod then stops at the terminator just as after a full
  // number. "1.5x" leaves end at the x, 1e999 sets errno, and "inf" and "nan", which strtod
  // accepts, are caught by isfinite.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v))
    refuse(text.empty() ? "a value is missing" : "'" + text + "' is not a number");
  return v;
}

// A value of the data file's I5 fields.
int whole_number(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0) refuse("the value must be a whole number");
  // Five columns hold 99999, but only four digits after a minus sign. The range is tested on the
  // long, before the cast to int could change the value.
  if (v < -9999 || v > 99999) refuse("the value does not fit the data file's I5 field (-9999 to 99999)");
  return static_cast<int>(v);
}

std::string field_name(const Field& f) {
  return std::string(1, f.kind) + std::to_string(f.w) + "." + std::to_string(f.d);
}

// A value that the field cannot hold is written as asterisks, which no
// reader can take back.
void check_fits(double v, const Field& f) {
  // An F10.3 field holds 999999.999 in its ten columns, while 1000000.000 needs eleven. The
  // formatted text is tested rather than the number, so rounding up to one more digit counts too.
  if (field_text(v, f).find('*') != std::string::npos)
    refuse("the value does not fit the data file's " + field_name(f) + " field");
}

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, at)) parts.push_back(part);
  // getline gives no part for what follows a last separator. Without this line "1,2,3," would pass
  // as three numbers; with it there are four parts, and "K=80," has an empty item that is refused.
  // Empty text gives no parts at all.
  if (!text.empty() && text.back() == at) parts.emplace_back();
  return parts;
}

std::array<double, 3> triple(const std::string& value, const std::string& names, const Field& f) {
  const std::vector<std::string> parts = split(value, ',');
  if (parts.size() != 3) refuse("expected " + names);
  std::array<double, 3> v{};
  for (std::size_t i = 0; i < 3; ++i) {
    // The values gather in a local array, so a refusal at the third number leaves the caller's
    // earlier setting untouched.
    v[i] = number(parts[i]);
    check_fits(v[i], f);
  }
  return v;
}

void material(const std::string& value, DataControls& c) {
  // Splitting empty text gives no items, so the loop below would accept it without a word.
  if (value.empty()) refuse("expected NAME=VALUE,... (names K, n, tref, b, a, dispersion, pref, rho, shear)");
  for (const std::string& item : split(value, ',')) {
    const auto eq = item.find('=');
    const std::string name = eq == std::string::npos ? item : item.substr(0, eq);
    int column = -1;
    for (int k = 0; k < kMaterialColumns; ++k)
      if (name == kMaterialColumn[k].name) column = k;
    // Both tests are needed: "K" alone has a known name but no value, and "X=3" a value but no
    // known name. Past this point eq is a real position, which the substr below relies on, since
    // npos + 1 would wrap to 0 and take the whole item.
    if (eq == std::string::npos || column < 0)
      refuse("'" + item +
             "' is not NAME=VALUE with a NAME of K, n, tref, b, a, dispersion, pref, rho, shear");
    const double v = number(item.substr(eq + 1));
    // The reader refuses a consistency, index or density of zero or below.
    static const char* const what[kMaterialColumns] = {"the consistency K",
                                                       "the power-law index n",
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       "the density rho",
                                                       nullptr};
    // The table above is indexed by column, so its order must follow kMaterialColumn; a null entry
    // means that the sign is not restricted.
    if (what[column] != nullptr && !(v > 0.0)) refuse(std::string(what[column]) + " must be greater than 0");
    check_fits(v, kMaterialField);
    // Items are stored one by one: a name given twice keeps its last value, and a refusal at a
    // later item leaves the earlier ones stored.
    c.material[static_cast<std::size_t>(column)] = v;
  }
}

}  // namespace

Material DataControls::material_record() const {
  // Columns that were not given keep their default. The test below asks whether a value is
  // present, not whether it is nonzero, so b=0 does replace the default.
  Material record = kDefaultMaterial;
  for (int k = 0; k < kMaterialColumns; ++k)
    if (const auto& v = material[static_cast<std::size_t>(k)]) record.*kMaterialColumn[k].value = *v;
  return record;
}

std::vector<std::string> rounded_data_options(const DataControls& c) {
  std::vector<std::string> lines;
  auto check = [&lines](const std::string& what, double v, const Field& f) {
    // Exact equality is meant, as any difference is a change the user should see. A gravity of
    // 9.80665 in F10.3 becomes 9.807 and is listed; a tolerance of 1e-6 in F10.5 becomes 0.00000
    // and is listed too.
    if (read_back(v, f) == v) return;
    std::ostringstream given;
    given << v;
    std::string text = field_text(v, f);
    // Fields are padded with blanks on the left, which would leave a gap in the sentence.
    text.erase(0, text.find_first_not_of(' '));
    lines.push_back(what + given.str() + " is written as " + text + " (the data file's " +
                    std::string(1, f.kind) + std::to_string(f.w) + "." + std::to_string(f.d) + " field)");
  };
  // Only values given on the command line are examined; defaults are not reported.
  for (int k = 0; k < kMaterialColumns; ++k)
    if (const auto& v = c.material[static_cast<std::size_t>(k)])
      check(std::string("--material ") + kMaterialColumn[k].name + "=", *v, kMaterialField);
  const char* axes[3] = {"GX", "GY", "GZ"};
  if (c.gravity)
    for (std::size_t i = 0; i < 3; ++i)
      check(std::string("--gravity ") + axes[i] + " = ", (*c.gravity)[i], kGravityField);
  const char* tols[3] = {"V", "P", "C"};
  if (c.tolerances)
    for (std::size_t i = 0; i < 3; ++i)
      check(std::string("--tolerances ") + tols[i] + " = ", (*c.tolerances)[i], kToleranceField);
  return lines;
}

// The parsers in the returned table hold references into `c`, so it must outlive the table and
// stay at its address.
std::vector<cli::Option> data_options(DataControls& c) {
  using cli::Option;
  using cli::OptionValue;
  // `into` is captured by reference and so refers to the member of `c` after this call ends; names
  // and f are copied, because the arguments they come from may be temporaries.
  auto triple_value = [](std::optional<std::array<double, 3>>& into, const std::string& names,
                         const Field& f) {
    return OptionValue{names, "three numbers that fit the data file's " + field_name(f) + " fields",
                       [&into, names, f](const std::string& v) { into = triple(v, names, f); }};
  };
  return {
      {.name = "material",
       .value = {"NAME=V,...",
                 "NAME=VALUE items, comma-separated, with the names K, n, tref, b, a, dispersion, pref, rho, "
                 "shear; K, n and rho greater than 0; each value fits the data file's " +
                     field_name(kMaterialField) + " field",
                 [&c](const std::string& v) { material(v, c); }},
       .fallback = "K=80, n=1, tref=293, b=0.014, a=0.2, dispersion=0.2, pref=101325, rho=1000, shear=1",
       .stands_for = "the data file's material record (one column each)",
       .help = "the material record by column names: K consistency [80],\n"
               "n power-law index [1], tref reference temperature [293],\n"
               "b [0.014], a [0.2], dispersion [0.2], pref reference\n"
               "pressure [101325], rho density [1000], shear rate [1]"},
      {.name = "gravity",
       .value = triple_value(c.gravity, "GX,GY,GZ", kGravityField),
       .fallback = "0,0,0",
       .stands_for = "the data file's body-force record",
       .help = "the body force [0,0,0]"},
      {.name = "nprint",
       .value = {"N", "a whole number from 0 to 99999 (0 lists every step, as 1 does)",
                 [&c](const std::string& v) {
                   const int n = whole_number(v);
                   // whole_number admits negative values down to -9999, the range of the field, so
                   // the lower bound of this option has to be tested here.
                   if (n < 0)
                     refuse("the listing interval must be 0 or more (0 lists every step, as 1 does)");
                   c.nprint = n;
                 }},
       .fallback = "1",
       .stands_for = "the data file's nprint field",
       .help = "the listing and VTK interval in steps [1]"},
      {.name = "ngaus",
       .value =
           {"N", "2 or 3",
            [&c](const std::string& v) {
              const int n = whole_number(v);
              // One gets a message of its own, ahead of the general test, because it is a usual
              // choice elsewhere and the reason against it is worth giving.
              if (n == 1)
                refuse(
                    "one Gauss point per direction leaves hourglass modes in the viscous terms of a brick; "
                    "use 2 or 3");
              if (n != 2 && n != 3) refuse("must be 2 or 3");
              c.ngaus = n;
            }},
       .fallback = "3",
       .stands_for = "the data file's ngaus field",
       .help = "Gauss points per direction, 2 or 3 [3]"},
      {.name = "icoord",
       .value = {"0|1", "0 (Cartesian) or 1 (axisymmetric)",
                 [&c](const std::string& v) {
                   const int n = whole_number(v);
                   if (n != 0 && n != 1) refuse("must be 0 (Cartesian) or 1 (axisymmetric)");
                   c.icoord = n;
                 }},
       .fallback = "0",
       .stands_for = "the data file's icoord field",
       .help = "0 Cartesian, 1 axisymmetric weighting [0]"},
      {.name = "tolerances",
       .value = triple_value(c.tolerances, "V,P,C", kToleranceField),
       .fallback = "1e-5,1e-5,1e-5",
       .stands_for = "the data file's tolerances record (tolv, tolp, tolc)",
       .help = "the three tolerances of the data file (not used) [1e-5]"},
      {.name = "title",
       .value = {"TEXT", "one line of up to 639 characters; may be empty",
                 [&c](const std::string& v) {
                   // The title record is read as 640 columns, the first of
                   // them the blank the converter writes before the text.
                   if (v.find_first_of("\n\r") != std::string::npos)
                     throw cli::OptionRefusal("the title must be one line", false);
                   // size() counts bytes, so an accented letter in UTF-8 takes two of the 639.
                   if (v.size() > 639)
                     throw cli::OptionRefusal("the title is longer than the 639 characters its record holds",
                                              false);
                   c.title = v;
                 },
                 true},
       .fallback = "the MESHGEN file name as given",
       .stands_for = "the data file's title record",
       .help = "the title [the MESHGEN file name as given]"},
  };
}

}  // namespace uvwp::meshconv
