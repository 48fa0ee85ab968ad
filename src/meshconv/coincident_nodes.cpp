/*
 * Guards a mesh against nodes that share a place and against coordinates out of range. One pass
 * over the points, in index order, sorts them into cubic cells and compares each point only with
 * those filed before it, so a first index never points forward. The mesh checks copy the node
 * lines into a point list in the same order, which lets an index lead back to a node's number and
 * line, and report by throwing Refusal. The coincidence arithmetic squares coordinate differences,
 * so the coordinate bound belongs before it.
 */
#include "meshconv/coincident_nodes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "meshconv/meshgen_file.hpp"
#include "model/capacities.hpp"

namespace uvwp::meshconv {

namespace {

struct Cell {
  std::int64_t i, j, k;
  bool operator==(const Cell&) const = default;
};

struct CellHash {
  std::size_t operator()(const Cell& c) const {
    // Unsigned arithmetic wraps by definition, so negative cell numbers hash without overflow. Two
    // cells with the same hash cost only time, because the map still compares i, j and k.
    std::uint64_t h = static_cast<std::uint64_t>(c.i) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<std::uint64_t>(c.j) + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(c.k) + 0x94D049BB133111EBULL + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

bool finite(const Point& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

}  // namespace

double coincidence_tolerance(const std::vector<Point>& x) {
  Point lo{}, hi{};
  bool any = false;
  for (const Point& p : x) {
    if (!finite(p)) continue;
    for (int c = 0; c < 3; ++c) {
      // The first finite point seeds all three axes, hence `any` is set after this loop. Starting
      // from the zeros of lo and hi would stretch the box to the origin: points from x = 100 to
      // 103 and y = 0 to 4 have a diagonal of 5 and a tolerance of 5e-9, wherever they lie.
      lo[c] = any ? std::min(lo[c], p[c]) : p[c];
      hi[c] = any ? std::max(hi[c], p[c]) : p[c];
    }
    any = true;
  }
  const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  return kCoincidenceFraction * std::sqrt(dx * dx + dy * dy + dz * dz);
}

Coincidence coincident_points(const std::vector<Point>& x, double tolerance) {
  Coincidence c;
  c.tolerance = tolerance;
  c.first.resize(x.size());
  // Cells of the tolerance's size, so that a point's partners are in the 27
  // cells around its own; all points at one place when the tolerance is 0.
  const double h = tolerance > 0.0 ? tolerance : 1.0;
  Point origin{};
  for (const Point& p : x)
    if (finite(p)) {
      // Counting cells from a point of the mesh keeps their numbers small: with a tolerance of
      // 1e-9 of the diagonal they stay within about 1e9 on each axis, even for a mesh far from
      // zero.
      origin = p;
      break;
    }
  std::unordered_map<Cell, std::vector<std::size_t>, CellHash> cells;
  cells.reserve(x.size());
  const double limit = 4e18;  // cell numbers beyond this do not fit an int64
  for (std::size_t n = 0; n < x.size(); ++n) {
    c.first[n] = n;
    const Point& p = x[n];
    if (!finite(p)) continue;
    double q[3];
    for (int a = 0; a < 3; ++a) q[a] = std::floor((p[a] - origin[a]) / h);
    // Converting a double outside the int64 range is undefined, and the limit also leaves room for
    // the -1 and +1 of the neighbour search. A point skipped here stays its own first and is filed
    // in no cell.
    if (std::abs(q[0]) > limit || std::abs(q[1]) > limit || std::abs(q[2]) > limit) continue;
    const Cell own{static_cast<std::int64_t>(q[0]), static_cast<std::int64_t>(q[1]),
                   static_cast<std::int64_t>(q[2])};
    std::size_t best = n;
    for (std::int64_t di = -1; di <= 1; ++di)
      for (std::int64_t dj = -1; dj <= 1; ++dj)
        for (std::int64_t dk = -1; dk <= 1; ++dk) {
          const auto it = cells.find(Cell{own.i + di, own.j + dj, own.k + dk});
          if (it == cells.end()) continue;
          // The cell's points are in ascending order: its first partner is
          // its lowest.
          for (std::size_t m : it->second) {
            if (m >= best) break;
            const double ex = p[0] - x[m][0], ey = p[1] - x[m][1], ez = p[2] - x[m][2];
            if (std::sqrt(ex * ex + ey * ey + ez * ez) <= tolerance) {
              best = m;
              break;
            }
          }
        }
    // The partner's own first point is earlier still, or itself.
    c.first[n] = c.first[best];
    if (c.first[n] != n) ++c.count;
    cells[own].push_back(n);
  }
  return c;
}

std::string tolerance_text(double tolerance) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1E", tolerance);
  return text;
}

void refuse_far_coordinates(const MeshgenMesh& mesh, double scale) {
  for (const NodeLine& n : mesh.nodes) {
    const double xyz[3] = {n.x, n.y, n.z};
    for (int c = 0; c < 3; ++c) {
      // Written as "within the bound, go on" so that a NaN, for which the comparison is false,
      // falls through to the refusal.
      if (std::abs(xyz[c] / scale) <= kCoordinateBound) continue;
      char value[40], factor[40], divided[40];
      std::snprintf(value, sizeof value, "%.1E", xyz[c]);
      std::snprintf(factor, sizeof factor, "%g", scale);
      std::snprintf(divided, sizeof divided, "%.1E", xyz[c] / scale);
      throw Refusal("MESHGEN file " + mesh.file + ", line " + std::to_string(n.line) + ": node " +
                    std::to_string(n.number) + " has " + "xyz"[c] + " = " + value +
                    (scale == 1.0
                         ? std::string()
                         : std::string(", which divided by the scale factor ") + factor + " is " + divided) +
                    ", beyond " + tolerance_text(kCoordinateBound) +
                    ", the largest coordinate the program holds: correct the node or scale the mesh down");
    }
  }
}

void refuse_coincident_nodes(const MeshgenMesh& mesh) {
  std::vector<Point> x;
  x.reserve(mesh.nodes.size());
  for (const NodeLine& n : mesh.nodes) x.push_back({n.x, n.y, n.z});
  // The tolerance follows the mesh's own size, so the unscaled coordinates serve here.
  const Coincidence c = coincident_points(x, coincidence_tolerance(x));
  if (c.count == 0) return;
  constexpr std::size_t kShown = 4;
  std::string pairs;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < x.size() && shown < kShown; ++i) {
    if (c.first[i] == i) continue;
    const NodeLine& a = mesh.nodes[i];
    const NodeLine& b = mesh.nodes[c.first[i]];
    pairs += (shown++ == 0 ? "" : ", ") + std::string("node ") + std::to_string(a.number) + " (line " +
             std::to_string(a.line) + ") at node " + std::to_string(b.number) + " (line " +
             std::to_string(b.line) + ")";
  }
  // With six coincident nodes, four pairs are listed and the dots stand for the other two.
  if (c.count > shown) pairs += ", ...";
  throw Refusal("MESHGEN file " + mesh.file + ": " + std::to_string(c.count) + " node" +
                (c.count == 1 ? " stands" : "s stand") + " where another node stands (within " +
                tolerance_text(c.tolerance) + ", 1e-9 of the mesh's diagonal): " + pairs +
                "; the elements on either side are not joined there: merge the coincident nodes where the "
                "mesh is made (Gmsh: Coherence, or uvwp-gmsh --merge) and convert again");
}

}  // namespace uvwp::meshconv
