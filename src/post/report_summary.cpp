/*
 * Formats the boundary report's rows as text lines for the caller to print: a heading with the
 * step, a line for each group, then a line for each pressure drop that pressure_drops derives from
 * the same rows.
 */
#include "post/report_summary.hpp"

#include <cstdio>

namespace uvwp::post {

namespace {

// The width of 13 supplies the gap after the label: 1.0 becomes "  1.00000E+00".
std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%13.5E", v);
  return text;
}

// A longer text is kept whole, shifting its line's later columns.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

std::vector<std::string> report_summary(std::int64_t step, const std::vector<GroupResult>& rows) {
  std::vector<std::string> lines;
  if (rows.empty()) return lines;
  lines.push_back(" the boundary report of step " + std::to_string(step) + " (report.csv):");
  for (const GroupResult& r : rows)
    lines.push_back("   " + padded(r.name, 20) + " " + padded(r.kind, 12) + "flow rate" +
                    number(r.flow_rate) + "   mean pressure" + number(r.mean_pressure));
  for (const PressureDrop& d : pressure_drops(rows))
    lines.push_back("   pressure drop from " + d.in->name + " to " + d.out->name + ":" + number(d.drop) +
                    " at the flow rate" + number(d.out->flow_rate));
  return lines;
}

}  // namespace uvwp::post
