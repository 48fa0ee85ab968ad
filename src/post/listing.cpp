// The result listing of a step (nodal table and extremes) and the two graphics
// files of the last step.
#include "post/listing.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "model/element_kind.hpp"
#include "model/stop.hpp"
#include "post/hex27_cells.hpp"
#include "records/fields.hpp"
#include "records/replaced_file.hpp"

namespace uvwp::post {

using records::Layout;
using records::put;

namespace {

const Layout node_result("I5, 3E13.4, E22.8, G15.5");
const Layout extreme_line("I5, E22.8, I5, E22.8");

const Layout cosmos_counts("3I5");
const Layout cosmos_heading("8X, 'U', 8X, 'V', 5X, 'W', 5X, 'M', 8X, 'PRESSURE'");
const Layout cosmos_node("I5, 4E13.4, E22.8");

const Layout tecplot_zone("'ZONE N=', I5, ',E=', I5, ',F=FEPOINT,ET=BRICK'");
const Layout tecplot_node("3E20.12, 3E13.4, E13.4, E22.8");
const Layout tecplot_brick("8I8");
// The same with node numbers and counts in 10 columns, for a model beyond
// the I5 fields' 99 999.
const Layout node_result_wide("I10, 3E13.4, E22.8, G15.5");
const Layout extreme_line_wide("I10, E22.8, I10, E22.8");
const Layout cosmos_counts_wide("3I10");
const Layout cosmos_node_wide("I10, 4E13.4, E22.8");
const Layout tecplot_zone_wide("'ZONE N=', I10, ',E=', I10, ',F=FEPOINT,ET=BRICK'");
// A node line of a 27-node model: the pressure followed by a mark, '*' where
// the node carries no pressure unknown and P is interpolated, else a blank.
// The mark takes the first column of the stress field, which G15.5 always
// leaves blank, so a corner's line is the 8-node model's.
const Layout node_result_marked("I5, 3E13.4, E22.8, A1, G14.5");
const Layout node_result_marked_wide("I10, 3E13.4, E22.8, A1, G14.5");

bool wide(const MeshData& m) { return m.nnp > 99999 || m.nel > 99999; }

// The bricks of the Tecplot zone: one per 8-node element, the 8 sub-bricks of
// each 27-node one.
std::int64_t tecplot_bricks(const MeshData& m) {
  return taylor_hood(m) ? 8 * static_cast<std::int64_t>(m.nel) : m.nel;
}

void line(std::ostream& out, const char* text) { out << text << '\n'; }

// One extreme table: heading, the line of largest and smallest, an empty line.
void extreme_table(std::ostream& res, const char* heading, int imax, double vmax, int imin, double vmin,
                   bool wide_lines) {
  line(res, heading);
  put(res, wide_lines ? extreme_line_wide : extreme_line, imax, vmax, imin, vmin);
  line(res, "");
}

// Speed of node i: sqrt(u^2 + v^2 + w^2).
double speed(const MeshData& m, const Solution& sol, int i) {
  const double u = sol.VEL(i);
  const double v = sol.VEL(m.nnp + i);
  const double w = sol.VEL(2 * m.nnp + i);
  return std::sqrt(u * u + v * v + w * w);
}

// A graphics file, replaced in the working directory only when it is
// complete. A file that cannot be created, or whose writing fails, is
// reported on the console with the reason and stops the run; the temporary
// file is removed and an earlier file of that name stays as it was.
class GraphicsFile {
 public:
  GraphicsFile(const char* name, std::ostream& console) : console_(console) {
    try {
      file_.emplace(name);
    } catch (const records::FileError& e) {
      fail(e.what());
    }
  }
  std::ostream& out() { return file_->stream(); }
  void close() {
    try {
      file_->commit();
    } catch (const records::FileError& e) {
      fail(e.what());
    }
  }

 private:
  [[noreturn]] void fail(const std::string& message) {
    records::say(console_, message);
    throw RunStop(RunStop::Reported::Console, message);
  }
  std::ostream& console_;
  std::optional<records::ReplacedFile> file_;
};

// The node lines of a 27-node model, each pressure marked as interpolated or not.
void nodal_table_hex27(const MeshData& m, const Solution& sol, std::ostream& res) {
  const int nnp = m.nnp;
  const std::vector<char> carries_p = pressure_nodes(m);
  for (int n = 1; n <= nnp; ++n) {
    const char* mark = carries_p[static_cast<std::size_t>(n - 1)] ? " " : "*";
    put(res, wide(m) ? node_result_marked_wide : node_result_marked, n, sol.VEL(n), sol.VEL(nnp + n),
        sol.VEL(2 * nnp + n), sol.PPHYS(n), std::string(mark), sol.STRES(n, 1));
  }
}

}  // namespace

Extremes extremes(const MeshData& m, const Solution& sol) {
  const int nnp = m.nnp;
  Extremes x{};
  // Every extreme starts at node 1.
  x.umax = x.umin = sol.VEL(1);
  x.vmax = x.vmin = sol.VEL(nnp + 1);
  x.wmax = x.wmin = sol.VEL(2 * nnp + 1);
  // P is that of the nodes with a pressure unknown (every node of an 8-node
  // mesh), from the first of them: the interpolated P of a 27-node mesh's
  // other nodes lies between its corners' and is no extreme of its own.
  const std::vector<char> carries_p = pressure_nodes(m);
  int first_p = 1;
  while (first_p < nnp && !carries_p[static_cast<std::size_t>(first_p - 1)]) ++first_p;
  x.pmax = x.pmin = sol.PPHYS(first_p);
  x.iumax = x.iumin = x.ivmax = x.ivmin = x.iwmax = x.iwmin = 1;
  x.ipmax = x.ipmin = first_p;
  // Only a strictly greater (smaller) value moves an extreme, so among equal
  // values the lowest node stays; a comparison with NaN moves nothing.
  auto track = [](double value, int n, double& vmax, int& imax, double& vmin, int& imin) {
    if (value > vmax) {
      vmax = value;
      imax = n;
    }
    if (value < vmin) {
      vmin = value;
      imin = n;
    }
  };
  for (int n = 2; n <= nnp; ++n) {
    track(sol.VEL(n), n, x.umax, x.iumax, x.umin, x.iumin);
    track(sol.VEL(nnp + n), n, x.vmax, x.ivmax, x.vmin, x.ivmin);
    track(sol.VEL(2 * nnp + n), n, x.wmax, x.iwmax, x.wmin, x.iwmin);
    if (n > first_p && carries_p[static_cast<std::size_t>(n - 1)])
      track(sol.PPHYS(n), n, x.pmax, x.ipmax, x.pmin, x.ipmin);
  }
  return x;
}

void write_listing(const MeshData& m, const Solution& sol, const Controls& ctl, std::ostream& res) {
  const int nnp = m.nnp;
  line(res, "");
  line(res, " nodal velocities and  pressures  ");
  line(res, "");
  // Under the heading of a 27-node model, in place of the empty line (so the
  // node lines still begin four lines below the title), what its mark means.
  const char* under_heading =
      taylor_hood(m)
          ? "  * after press: no pressure unknown at the node, P interpolated from the element's corners"
          : "";
  if (ctl.icoord == 0) {
    line(res, "  id.      ux         uy          uz     press  stress");
    line(res, under_heading);
  } else if (ctl.icoord == 1) {
    line(res, "  id.      ur         uz          uz             press");
    line(res, under_heading);
  }
  if (taylor_hood(m)) {
    nodal_table_hex27(m, sol, res);
  } else {
    for (int n = 1; n <= nnp; ++n) {
      put(res, wide(m) ? node_result_wide : node_result, n, sol.VEL(n), sol.VEL(nnp + n),
          sol.VEL(2 * nnp + n), sol.PPHYS(n), sol.STRES(n, 1));
    }
  }

  const Extremes x = extremes(m, sol);
  // The values are taken from the tables at the nodes found.
  extreme_table(res, "node no.         max ux    node no.         min ux", x.iumax, sol.VEL(x.iumax), x.iumin,
                sol.VEL(x.iumin), wide(m));
  extreme_table(res, "node no.         max uy    node no.         min uy", x.ivmax, sol.VEL(nnp + x.ivmax),
                x.ivmin, sol.VEL(nnp + x.ivmin), wide(m));
  extreme_table(res, "node no.         max uz    node no.         min uz", x.iwmax,
                sol.VEL(2 * nnp + x.iwmax), x.iwmin, sol.VEL(2 * nnp + x.iwmin), wide(m));
  extreme_table(res, "node no.         max p     node no.         min p", x.ipmax, sol.PPHYS(x.ipmax),
                x.ipmin, sol.PPHYS(x.ipmin), wide(m));
}

void write_cosmos_file(const MeshData& m, const Solution& sol, std::ostream& console) {
  GraphicsFile file("cosmGraph", console);
  std::ostream& out = file.out();
  put(out, wide(m) ? cosmos_counts_wide : cosmos_counts, m.nnp, 0, 5);
  put(out, cosmos_heading);
  line(out, "");
  for (int i = 1; i <= m.nnp; ++i) {
    put(out, wide(m) ? cosmos_node_wide : cosmos_node, i, sol.VEL(i), sol.VEL(m.nnp + i),
        sol.VEL(2 * m.nnp + i), speed(m, sol, i), sol.ACTPRESS(i));
  }
  file.close();
}

void write_tecplot_file(const MeshData& m, const Solution& sol, std::ostream& console) {
  GraphicsFile file("tecpGraph.dat", console);
  std::ostream& out = file.out();
  line(out, "");
  line(out, "Variables = \"X\", \"Y\",\"Z\",\"U\",\"V\",\"W\",\"M\",\"P\"");
  line(out, "");
  line(out, "");
  const std::int64_t bricks = tecplot_bricks(m);
  put(out, m.nnp > 99999 || bricks > 99999 ? tecplot_zone_wide : tecplot_zone, m.nnp, bricks);
  line(out, "");
  for (int i = 1; i <= m.nnp; ++i) {
    put(out, tecplot_node, m.CORD(i, 1), m.CORD(i, 2), m.CORD(i, 3), sol.VEL(i), sol.VEL(m.nnp + i),
        sol.VEL(2 * m.nnp + i), speed(m, sol, i), sol.ACTPRESS(i));
  }
  // Corners in the order a brick zone expects: the face s = -1 (local nodes
  // 1, 2, 6, 5), then the face s = +1 (4, 3, 7, 8).
  if (m.ncn == 8) {
    for (int e = 1; e <= m.nel; ++e) {
      put(out, tecplot_brick, m.NODE(e, 1), m.NODE(e, 2), m.NODE(e, 6), m.NODE(e, 5), m.NODE(e, 4),
          m.NODE(e, 3), m.NODE(e, 7), m.NODE(e, 8));
    }
  } else if (taylor_hood(m)) {
    // The 8 sub-bricks of each 27-node element, their corners in the brick's
    // own corner order (the face u = -1 of the sub-brick, then u = +1).
    for (int e = 1; e <= m.nel; ++e)
      for (const SubBrick& b : hex27_sub_bricks()) {
        const auto node = [&](int c) { return std::abs(m.NODE(e, b[static_cast<std::size_t>(c)] + 1)); };
        put(out, tecplot_brick, node(0), node(1), node(2), node(3), node(4), node(5), node(6), node(7));
      }
  }
  file.close();
}

}  // namespace uvwp::post
