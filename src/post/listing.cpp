// The result listing of a step (nodal table and extremes) and the two graphics
// files of the last step.
#include "post/listing.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "model/stop.hpp"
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

bool wide(const MeshData& m) { return m.nnp > 99999 || m.nel > 99999; }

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

}  // namespace

Extremes extremes(const MeshData& m, const Solution& sol) {
  const int nnp = m.nnp;
  Extremes x{};
  // Every extreme starts at node 1.
  x.umax = x.umin = sol.VEL(1);
  x.vmax = x.vmin = sol.VEL(nnp + 1);
  x.wmax = x.wmin = sol.VEL(2 * nnp + 1);
  x.pmax = x.pmin = sol.PPHYS(1);
  x.iumax = x.iumin = x.ivmax = x.ivmin = x.iwmax = x.iwmin = x.ipmax = x.ipmin = 1;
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
    track(sol.PPHYS(n), n, x.pmax, x.ipmax, x.pmin, x.ipmin);
  }
  return x;
}

void write_listing(const MeshData& m, const Solution& sol, const Controls& ctl, std::ostream& res) {
  const int nnp = m.nnp;
  line(res, "");
  line(res, " nodal velocities and  pressures  ");
  line(res, "");
  if (ctl.icoord == 0) {
    line(res, "  id.      ux         uy          uz     press  stress");
    line(res, "");
  } else if (ctl.icoord == 1) {
    line(res, "  id.      ur         uz          uz             press");
    line(res, "");
  }
  for (int n = 1; n <= nnp; ++n) {
    put(res, wide(m) ? node_result_wide : node_result, n, sol.VEL(n), sol.VEL(nnp + n), sol.VEL(2 * nnp + n),
        sol.PPHYS(n), sol.STRES(n, 1));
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
  put(out, wide(m) ? tecplot_zone_wide : tecplot_zone, m.nnp, m.nel);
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
  }
  file.close();
}

}  // namespace uvwp::post
