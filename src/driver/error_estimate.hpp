// The error of each number of the boundary report, from the runs of one job
// on a mesh and on its uniform refinements (each brick into 8, so h halves):
// the report's last step of each run, matched by group name; for each group
// its flow rate, mean pressure and force, and the pressure drop from each
// group with a net inflow to each with a net outflow (as the report's).
//
// With three values f1, f2, f3 (coarse to fine) the observed order is
//   p = log2(|f1 − f2| / |f2 − f3|),
// with two it is the order calibrated for the kind of number (kCalibrated);
// Richardson's extrapolation from the two finest is
//   f∞ = fn + (fn − fn−1) / (2^p − 1),
// and the error of the given mesh's value is f1 − f∞. The relative error is
// taken against the larger of |f∞| and 1 % of the largest number of its kind
// (a mean pressure of 0 at an outlet is not a number to be 5 % right about).
// A warning when it is above 5 %, and when the observed order is not to be
// trusted: differences of opposite sign, or p outside [0.5, 4], when the
// meshes differ by more than 0.1 % of that scale; the estimate then takes
// the calibrated order on the two finest meshes.
#pragma once

#include <array>
#include <istream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace uvwp::driver {

// A report that cannot be read or matched; what() says which and why.
class EstimateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One group's numbers in the last step of a report.csv.
struct ReportRow {
  std::string group;
  double flow_rate = 0.0;
  double mean_pressure = 0.0;
  std::array<double, 3> force{};
};

// The rows of the last step of a report.csv, its columns found by their
// header names. `name` names the file in the refusals.
std::vector<ReportRow> last_step_rows(std::istream& csv, const std::string& name);

enum class Kind { FlowRate, MeanPressure, Force, PressureDrop };

// The order assumed with two meshes, by kind, from the calibration runs
// (doc/convergence.md): 2 for the flow rates, 1.6 for the mean pressures,
// the drops and the forces, which the corners of a contraction slow down.
double calibrated_order(Kind kind);

struct Quantity {
  std::string name;  // "inlet flow_rate", "pressure drop inlet to outlet"
  Kind kind;
  std::vector<double> values;  // the given mesh's, then each refinement's
};

// The numbers of the runs (the given mesh's first) that every run reports.
std::vector<Quantity> report_quantities(const std::vector<std::vector<ReportRow>>& runs);

struct Estimate {
  double extrapolated = 0.0;
  double error = 0.0;     // of the given mesh's value: f1 − f∞
  double relative = 0.0;  // |error| / the scale (above)
  double order = 0.0;     // the order used
  bool observed = false;  // the order is the observed one
  bool warned = false;
  std::string note;  // why the estimate warns, empty when it does not
};

// The estimate of one number; `scale` the largest magnitude of its kind.
Estimate estimate(const Quantity& q, double scale);

// The estimates of every number, with the scales of their kinds.
std::vector<Estimate> estimates(const std::vector<Quantity>& quantities);

// The table as res.txt's block, as error-estimate.csv, and the console's
// summary: the pressure drops and the flow rates of the groups that carry
// a flow, then every warning.
std::string listing_block(const std::vector<Quantity>& q, const std::vector<Estimate>& e,
                          const std::string& how);
std::string csv_text(const std::vector<Quantity>& q, const std::vector<Estimate>& e);
std::vector<std::string> console_summary(const std::vector<Quantity>& q, const std::vector<Estimate>& e);

// The estimate from the report.csv of the working directory (the given
// mesh's) and of each of `directories` (its refinements'): the block
// appended to res.txt, error-estimate.csv written, and the summary on the
// console. `how` says where the refinements come from, for res.txt.
void report_error_estimate(const std::vector<std::string>& directories, const std::string& how,
                           std::ostream& console);

}  // namespace uvwp::driver
