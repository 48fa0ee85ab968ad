/*
 * Reads the last step of the boundary reports of a mesh and its refinements, lines up the same
 * numbers across the meshes and works out how far the given mesh's values lie from the
 * extrapolated ones. report_error_estimate() drives it: last_step_rows() for each file,
 * report_quantities() to pair the groups, estimates() for the scales and the Richardson step, then
 * the three text builders. Quantities and estimates travel as two vectors matched by index, and
 * the values of a quantity run from the given mesh to the finest, so neither order may change on
 * the way.
 */
#include "driver/error_estimate.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "records/fields.hpp"
#include "records/replaced_file.hpp"

namespace uvwp::driver {

namespace {

constexpr double kWarnAbove = 0.05;  // the relative error that is warned of
// The bounds within which an observed order is believed; outside them estimate() stays with the
// calibrated one. The text of its warning spells out 0.5 to 4 and has to change with them.
constexpr double kLowestOrder = 0.5, kHighestOrder = 4.0;
// Meshes whose values differ by less than this part of the number agree: an
// order from such differences is not warned of.
constexpr double kSettled = 1e-3;

// Cuts at every comma and knows no quotes, so a group name cannot hold a comma.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  // getline() gives no cell after a final comma: "a,b," yields two, and the third, empty one is
  // added here so that the count matches the header's.
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

double number(const std::string& text, const std::string& where) {
  // strtod() sets errno on a range error but does not clear it, so a value left from an earlier
  // call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // An empty cell would otherwise read as 0; "1.5x" stops at the x, "1e999" sets errno, and "nan"
  // and "inf" parse but are not finite. A blank or a carriage return after the digits is refused
  // too.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v))
    throw EstimateError(where + ": \"" + text + "\" is not a number");
  return v;
}

// `format` must take exactly one double; text beyond 63 characters is cut.
std::string formatted(const char* format, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, v);
  return buffer;
}

// A longer name is kept whole, which shifts the columns of its row instead of cutting the name.
std::string padded(std::string s, std::size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::FlowRate:
      return "flow rate";
    case Kind::MeanPressure:
      return "mean pressure";
    case Kind::Force:
      return "force";
    case Kind::PressureDrop:
      return "pressure drop";
  }
  return "";
}

// The scale of a kind: the pressures and their drops share one.
int scale_class(Kind k) {
  return k == Kind::PressureDrop ? static_cast<int>(Kind::MeanPressure) : static_cast<int>(k);
}

}  // namespace

// One pass that keeps the rows of the highest step met so far. With steps 1, 1, 2, 2 the first row
// of step 2 clears both rows of step 1, and two rows are returned. A row of a lower step that
// comes after a higher one is dropped.
std::vector<ReportRow> last_step_rows(std::istream& csv, const std::string& name) {
  std::string line;
  if (!std::getline(csv, line)) throw EstimateError(name + " is empty");
  const std::vector<std::string> header = split(line);
  auto column = [&](const std::string& title) {
    const auto at = std::find(header.begin(), header.end(), title);
    if (at == header.end()) throw EstimateError(name + " has no column " + title);
    return static_cast<std::size_t>(at - header.begin());
  };
  const std::size_t step = column("step"), group = column("group"), flow = column("flow_rate"),
                    pressure = column("mean_pressure");
  const std::size_t force[3] = {column("force_x"), column("force_y"), column("force_z")};
  long last = -1;
  std::vector<ReportRow> rows;
  int number_of_line = 1;
  while (std::getline(csv, line)) {
    // Counted before blank lines are skipped, so that a refusal gives the line's true place in the
    // file.
    ++number_of_line;
    if (line.empty()) continue;
    const std::vector<std::string> cells = split(line);
    const std::string where = name + ", line " + std::to_string(number_of_line);
    // Cells are indexed by their column's place in the header, so a shorter row would be read past
    // its end. Extra cells are ignored.
    if (cells.size() < header.size()) throw EstimateError(where + ": fewer cells than the header's");
    const long s = std::lround(number(cells[step], where));
    if (s < last) continue;
    if (s > last) rows.clear();
    last = s;
    ReportRow r;
    r.group = cells[group];
    r.flow_rate = number(cells[flow], where);
    r.mean_pressure = number(cells[pressure], where);
    for (int c = 0; c < 3; ++c) r.force[c] = number(cells[force[c]], where);
    rows.push_back(r);
  }
  if (rows.empty()) throw EstimateError(name + " holds no step");
  return rows;
}

// Sets the divisor 2^p - 1 in estimate(): 3 for a flow rate, about 2.03 for the other kinds. A
// lower order means a larger correction.
double calibrated_order(Kind kind) {
  // The pressures and the forces (mostly pressure) of a contraction converge
  // more slowly than at second order as the mesh resolves its corners.
  return kind == Kind::FlowRate ? 2.0 : 1.6;
}

// Gives five quantities for each group that all runs report, in the order of the given mesh, then
// the pressure drops. Groups are matched by name, so the runs may list them in different orders.
std::vector<Quantity> report_quantities(const std::vector<std::vector<ReportRow>>& runs) {
  std::vector<Quantity> out;
  if (runs.empty()) return out;
  const std::vector<ReportRow>& given = runs.front();
  // A group's rows in every run, or none when a run lacks it.
  auto rows_of = [&](const std::string& group) {
    // These point into `runs`, which outlives them. Of two rows with the same name in a run, the
    // first is taken.
    std::vector<const ReportRow*> rows;
    for (const std::vector<ReportRow>& run : runs) {
      const auto at =
          std::find_if(run.begin(), run.end(), [&](const ReportRow& r) { return r.group == group; });
      if (at == run.end()) return std::vector<const ReportRow*>{};
      rows.push_back(&*at);
    }
    return rows;
  };
  const char* axis[3] = {"force_x", "force_y", "force_z"};
  for (const ReportRow& g : given) {
    const std::vector<const ReportRow*> rows = rows_of(g.group);
    if (rows.empty()) continue;
    Quantity flow{g.group + " flow_rate", Kind::FlowRate, {}},
        pressure{g.group + " mean_pressure", Kind::MeanPressure, {}};
    Quantity force[3] = {{g.group + " " + axis[0], Kind::Force, {}},
                         {g.group + " " + axis[1], Kind::Force, {}},
                         {g.group + " " + axis[2], Kind::Force, {}}};
    for (const ReportRow* r : rows) {
      flow.values.push_back(r->flow_rate);
      pressure.values.push_back(r->mean_pressure);
      for (int c = 0; c < 3; ++c) force[c].values.push_back(r->force[c]);
    }
    out.push_back(flow);
    out.push_back(pressure);
    for (const Quantity& f : force) out.push_back(f);
  }
  // The drops, between the groups of the given mesh's net inflow and outflow.
  double largest = 0.0;
  for (const ReportRow& r : given) largest = std::max(largest, std::abs(r.flow_rate));
  for (const ReportRow& in : given) {
    // A net inflow is negative. The bound of 1e-9 of the largest flow rate keeps round-off at a
    // wall from counting as a flow; with no flow at all both tests are false and no drop is made.
    // Only the given mesh decides the direction.
    if (!(in.flow_rate < -1e-9 * largest)) continue;
    for (const ReportRow& out_group : given) {
      if (!(out_group.flow_rate > 1e-9 * largest)) continue;
      const std::vector<const ReportRow*> from = rows_of(in.group), to = rows_of(out_group.group);
      if (from.empty() || to.empty()) continue;
      Quantity drop{"pressure drop " + in.group + " to " + out_group.group, Kind::PressureDrop, {}};
      // Inflow side minus outflow side, run by run, so a drop is positive when the pressure falls
      // along the flow.
      for (std::size_t k = 0; k < from.size(); ++k)
        drop.values.push_back(from[k]->mean_pressure - to[k]->mean_pressure);
      out.push_back(drop);
    }
  }
  return out;
}

// Needs at least two values. For flow rates of 100, 103 and 103.75, with a scale of that size, the
// differences are -3 and -0.75, p = log2(4) = 2, the extrapolated value is 103.75 + 0.75 / 3 =
// 104, the error is -4 and the relative error 4 / 104, about 3.8 %, which is not warned of.
Estimate estimate(const Quantity& q, double scale) {
  Estimate e;
  const std::vector<double>& f = q.values;
  const std::size_t n = f.size();
  const double fine = f[n - 1], next = f[n - 2];
  const double calibrated = calibrated_order(q.kind);
  // Differences at round-off: the number does not change with the mesh.
  const double noise = 1e-9 * std::max({scale, std::abs(fine), 1e-300});
  e.order = calibrated;
  // Without this exit an order would be taken from round-off. It also catches values that are all
  // zero, which would lead to 0 / 0 in the relative error below. That error stays 0 here, and no
  // warning is given.
  if (std::all_of(f.begin(), f.end() - 1, [&](double v) { return std::abs(v - fine) <= noise; })) {
    e.extrapolated = fine;
    e.error = f[0] - fine;
    return e;
  }
  if (n == 3) {
    const double d1 = f[0] - f[1], d2 = f[1] - f[2];
    // A difference of exactly zero makes the product zero and so counts as no common sign, which
    // keeps the quotient below from dividing by zero.
    const bool same_sign = d1 * d2 > 0.0;
    const double p = same_sign ? std::log2(std::abs(d1) / std::abs(d2)) : 0.0;
    if (same_sign && p >= kLowestOrder && p <= kHighestOrder) {
      e.order = p;
      e.observed = true;
    } else if (std::max(std::abs(d1), std::abs(d2)) > kSettled * std::max(std::abs(fine), 0.01 * scale)) {
      e.warned = true;
      e.note = same_sign ? "observed order " + formatted("%.2f", p) +
                               " outside 0.5 to 4: the estimate is not reliable"
                         : "the differences between the meshes change sign: the estimate is not reliable";
    }
  }
  // Uses the two finest meshes whichever order was chosen. As the order is at least 0.5, the
  // divisor is at least about 0.41.
  e.extrapolated = fine + (fine - next) / (std::pow(2.0, e.order) - 1.0);
  e.error = f[0] - e.extrapolated;
  e.relative = std::abs(e.error) / std::max(std::abs(e.extrapolated), 0.01 * scale);
  // Written as a negated <= so that a NaN, which an overflowing extrapolation can leave, is warned
  // of as well.
  if (!(e.relative <= kWarnAbove)) {
    const std::string more = "estimated error " + formatted("%.3g", 100.0 * e.relative) + " % of the value";
    // A doubt about the order noted above is kept, after the size of the error.
    e.note = e.note.empty() ? more + ": refine the mesh" : more + "; " + e.note;
    e.warned = true;
  }
  return e;
}

// Two passes, because a scale is the largest magnitude over all meshes and all quantities of its
// class, and has to be complete before the first estimate uses it.
std::vector<Estimate> estimates(const std::vector<Quantity>& quantities) {
  std::map<int, double> scale;
  for (const Quantity& q : quantities)
    for (double v : q.values) scale[scale_class(q.kind)] = std::max(scale[scale_class(q.kind)], std::abs(v));
  std::vector<Estimate> out;
  out.reserve(quantities.size());
  for (const Quantity& q : quantities) out.push_back(estimate(q, scale[scale_class(q.kind)]));
  return out;
}

std::string listing_block(const std::vector<Quantity>& q, const std::vector<Estimate>& e,
                          const std::string& how) {
  std::string text = "\n error estimate of the last step's boundary report (" + how + ")\n\n";
  // The first quantity stands for the rest, since report_quantities() gives each of them one value
  // per run.
  const std::size_t meshes = q.empty() ? 0 : q.front().values.size();
  auto right = [](const std::string& title, int width) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%*s", width, title.c_str());
    return std::string(buffer);
  };
  std::string head = padded(" number", 44) + right("given mesh", 15);
  for (std::size_t k = 1; k < meshes; ++k) head += right("refined " + std::to_string(k), 15);
  head +=
      right("order ", 8) + right("extrapolated", 15) + right("error of given", 16) + right("relative", 11);
  text += head + "\n";
  for (std::size_t i = 0; i < q.size(); ++i) {
    std::string line = padded(" " + q[i].name, 44);
    for (double v : q[i].values) line += formatted(" %14.6E", v);
    // The number and the mark after it fill the eight columns of the "order " heading. A changed
    // width here needs the same change in `head`.
    line += formatted(" %6.2f", e[i].order) + (e[i].observed ? " " : "c");
    line += formatted(" %14.6E", e[i].extrapolated) + formatted("  %14.6E", e[i].error);
    line += formatted(" %8.2f %%", 100.0 * e[i].relative);
    text += line + "\n";
  }
  text += "\n order: observed from the three meshes, or c: calibrated for its kind\n";
  bool any = false;
  for (std::size_t i = 0; i < q.size(); ++i)
    if (e[i].warned) {
      if (!any) text += "\n";
      any = true;
      text += " warning: " + q[i].name + ": " + e[i].note + "\n";
    }
  return text + "\n";
}

std::string csv_text(const std::vector<Quantity>& q, const std::vector<Estimate>& e) {
  std::string text =
      "quantity,kind,given_mesh,refined_1,refined_2,order,order_from,extrapolated,error,"
      "relative_error,warning\n";
  for (std::size_t i = 0; i < q.size(); ++i) {
    text += q[i].name + "," + kind_name(q[i].kind);
    // Both refinement columns are written even for two meshes, refined_2 then being empty, so that
    // each row fits the header.
    for (std::size_t k = 0; k < 3; ++k)
      text += k < q[i].values.size() ? formatted(",%.10g", q[i].values[k]) : std::string(",");
    text += formatted(",%.4g", e[i].order) + (e[i].observed ? ",observed" : ",calibrated");
    text += formatted(",%.10g", e[i].extrapolated) + formatted(",%.10g", e[i].error) +
            formatted(",%.4g", e[i].relative) + "," + e[i].note + "\n";
  }
  return text;
}

std::vector<std::string> console_summary(const std::vector<Quantity>& q, const std::vector<Estimate>& e) {
  std::vector<std::string> lines;
  // The flow rates of the groups that carry a flow (not of the walls).
  double largest = 0.0;
  for (const Quantity& n : q)
    if (n.kind == Kind::FlowRate) largest = std::max(largest, std::abs(n.values.front()));
  auto shown = [&](const Quantity& n, Kind kind) {
    return n.kind == kind && (kind != Kind::FlowRate || std::abs(n.values.front()) > 1e-9 * largest);
  };
  // Drops first, then flow rates, whatever their order in q; the index i stays that of q, as it
  // also picks the estimate.
  for (Kind kind : {Kind::PressureDrop, Kind::FlowRate})
    for (std::size_t i = 0; i < q.size(); ++i)
      if (shown(q[i], kind))
        lines.push_back(" " + q[i].name + formatted(" %.6g", q[i].values.front()) +
                        formatted(": extrapolated %.6g", e[i].extrapolated) +
                        formatted(", error of the given mesh's %.3g", e[i].error) +
                        formatted(" (%.2g %%)", 100.0 * e[i].relative));
  for (std::size_t i = 0; i < q.size(); ++i)
    if (e[i].warned) lines.push_back(" warning: " + q[i].name + ": " + e[i].note);
  return lines;
}

// An unreadable report throws before anything is written. The block goes to res.txt first and
// stays there if error-estimate.csv then fails.
void report_error_estimate(const std::vector<std::string>& directories, const std::string& how,
                           std::ostream& console) {
  std::vector<std::vector<ReportRow>> runs;
  // The working directory's report comes first, which makes it f[0] in estimate(). `directories`
  // must name at least one refinement and run from coarse to fine.
  std::vector<std::string> files{"report.csv"};
  for (const std::string& d : directories) files.push_back(d + "/report.csv");
  for (const std::string& f : files) {
    std::ifstream in(f);
    if (!in) throw EstimateError("cannot read " + f + ": the run wrote no boundary report");
    runs.push_back(last_step_rows(in, f));
  }
  const std::vector<Quantity> q = report_quantities(runs);
  if (q.empty()) throw EstimateError("the reports of the meshes have no group in common");
  const std::vector<Estimate> e = estimates(q);
  {
    std::ofstream res("res.txt", std::ios::app);
    res << listing_block(q, e, how);
    // Closing flushes the buffer, so a write that fails only then, on a full disk for example,
    // still shows in the test below.
    res.close();
    if (!res) throw EstimateError("cannot write the error estimate to res.txt");
  }
  try {
    records::ReplacedFile file("error-estimate.csv");
    file.stream() << csv_text(q, e);
    file.commit();
  } catch (const records::FileError& err) {
    throw EstimateError(err.what());
  }
  records::say(console, " ");
  records::say(console, " error estimate (" + std::to_string(runs.size()) +
                            " meshes; every number in res.txt and error-estimate.csv):");
  for (const std::string& line : console_summary(q, e)) records::say(console, line);
}

}  // namespace uvwp::driver
