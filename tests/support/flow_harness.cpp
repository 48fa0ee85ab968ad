/*
 * Builds box-shaped flow problems, writes them as data file text and runs them inside the test
 * process. A case is a lattice with a mapping and a list of constraints; data_file_text turns it
 * into fixed columns, and InProcessRun reads that text back through the program's own reader
 * before stepping. While a run is alive, the process-wide current directory is the run's own, so
 * relative paths resolve there. Closed-form slit flow, a nodal error norm and equation patterns
 * for solver tests complete the set.
 */
#include "support/flow_harness.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>

#include "driver/solver_factory.hpp"
#include "element/hex27.hpp"
#include "input/data_file.hpp"
#include "platform/available_cpus.hpp"
#include "records/fields.hpp"

namespace uvwp::testing {

namespace {

std::string fixed(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// w is a minimum width: a longer number pushes the following columns to the right, so with w = 5
// numbers up to 99999 keep their place.
std::string ints(std::initializer_list<int> values, int w) {
  std::string s;
  for (int v : values) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*d", w, v);
    s += buf;
  }
  return s;
}

// A value in a 10-column field with as many decimals as fit: the field is
// read as F10.4, whose written decimal point overrides the 4.
std::string field10(double v) {
  // Tries the most decimals first: 0.5 fits at once as 0.50000000, while −0.5 needs a column for
  // its sign and becomes −0.5000000.
  for (int decimals = 8; decimals > 0; --decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%10.*f", decimals, v);
    if (std::string(buf).size() <= 10) return buf;
  }
  return fixed("%10.1f", v);
}

// Corner lattice points of a block of 27-node bricks moved off their rows,
// the other nodes half way between the corners of their edge, face or brick,
// so that the bricks are distorted with straight edges.
struct DistortedBlock {
  // L holds the block's edge lengths, n its bricks per direction, and shift bounds a corner's move
  // along each axis as a fraction of the spacing there.
  double L[3];
  int n[3];
  double shift;
  void place(int i, int j, int k, double& x, double& y, double& z) const {
    double p[3] = {0, 0, 0};
    // The mean of the lattice corners around (i, j, k): one, two, four or eight.
    int count = 0;
    // Indices count half spacings, so an even one is on a corner plane and gives a single pass
    // with offset 0, while an odd one takes the corners on both sides: i = 3 averages corners 1
    // and 2.
    for (int di = -(i % 2); di <= i % 2; di += 2)
      for (int dj = -(j % 2); dj <= j % 2; dj += 2)
        for (int dk = -(k % 2); dk <= k % 2; dk += 2) {
          const int c[3] = {(i + di) / 2, (j + dj) / 2, (k + dk) / 2};
          for (int q = 0; q < 3; ++q) {
            // Only corners strictly inside in all three directions move, which keeps the block's
            // faces flat. In hex27_duct, corner (1, 1, 1) has x = 0.667 + 0.133·sin(4.1) ≈ 0.558.
            // Adding q to the phase gives each axis a different move.
            double v = L[q] * c[q] / n[q];
            bool inner = true;
            for (int r = 0; r < 3; ++r) inner = inner && c[r] > 0 && c[r] < n[r];
            // Interior corners move by ±shift of a spacing, in a pattern without symmetry.
            if (inner) v += shift * L[q] / n[q] * std::sin(1.3 * c[0] + 2.1 * c[1] + 0.7 * c[2] + q);
            p[q] += v;
          }
          ++count;
        }
    x = p[0] / count;
    y = p[1] / count;
    z = p[2] / count;
  }
};

}  // namespace

// A duct along x, 3 x 2 x 2 distorted bricks, of the power-law index n: the
// velocity held on the inlet x = 0 (a profile that vanishes on the walls),
// no slip on the four walls, the outlet x = 2 open, gravity off the axis.
FlowCase hex27_duct(double n) {
  FlowCase c;
  c.mesh.nx = 3;
  c.mesh.ny = 2;
  c.mesh.nz = 2;
  // With order 2 the node lattice has two steps per brick, here 7 × 5 × 5 = 175 nodes, hence the
  // loop limits 6, 4 and 4 below.
  c.mesh.order = 2;
  const DistortedBlock block{{2.0, 1.0, 1.0}, {3, 2, 2}, 0.2};
  c.mesh.map = [block](int i, int j, int k, double& x, double& y, double& z) {
    block.place(i, j, k, x, y, z);
  };
  c.ngaus = 3;
  c.material = {2.0, n, 1.0};
  c.grav[0] = 0.5;
  c.grav[1] = -0.3;
  c.grav[2] = 0.2;
  const BoxMesh& m = c.mesh;
  for (int k = 0; k <= 4; ++k)
    for (int j = 0; j <= 4; ++j)
      for (int i = 0; i <= 6; ++i) {
        const int node = m.node(i, j, k);
        const bool wall = j == 0 || j == 4 || k == 0 || k == 4;
        if (wall || i == 0) {
          // Inlet nodes are not displaced, so j/4 and k/4 are their true y and z. The profile
          // peaks at 1 in the middle, y = z = 1/2.
          const double y = j / 4.0, z = k / 4.0;
          c.constraints.push_back({node, 1, wall ? 0.0 : 16.0 * y * (1 - y) * z * (1 - z)});
          c.constraints.push_back({node, 2, 0.0});
          c.constraints.push_back({node, 3, 0.0});
        }
      }
  return c;
}

FlowCase hex27_duct_with_outlet_pressure(double n) {
  FlowCase c = hex27_duct(n);
  // Steps of two visit only the brick corners of the outlet face, 3 × 3 = 9 nodes. The value
  // varies over the face, 0.7 at y = 1, z = 0 but 0.2 at y = 0, z = 1, so the load is not uniform.
  for (int k = 0; k <= 4; k += 2)
    for (int j = 0; j <= 4; j += 2) {
      double x = 0.0, y = 0.0, z = 0.0;
      c.mesh.map(6, j, k, x, y, z);
      c.constraints.push_back({c.mesh.node(6, j, k), 4, 0.4 + 0.3 * y - 0.2 * z});
    }
  return c;
}

// The third record announces the numbers of nodes, elements and constraints, so the loops below
// must write exactly that many of each, in that order.
std::string data_file_text(const FlowCase& c) {
  const BoxMesh& m = c.mesh;
  std::string s = "generated flow case\n";
  s += ints({m.order == 2 ? 27 : 8, c.ngaus}, 5) + "\n";
  s += ints({m.nodes(), m.elements(), static_cast<int>(c.constraints.size()), 1}, 5) + "\n";
  s += ints({99999, c.icoord}, 5) + "\n";
  for (double g : c.grav) s += fixed("%10.5f", g);
  s += "\n   0.00001   0.00001   0.00001\n";
  // K, n, T_ref, b, a, dispersion, p_ref, density, shear rate.
  const double mat[9] = {c.material.K, c.material.n, 293.0, 0.014, 0.2, 0.2, 101325.0, c.material.rho, 1.0};
  // A positive value such as 2.0000E+00 fills all ten columns, so the nine numbers touch and only
  // their column positions separate them.
  for (double v : mat) s += fixed("%10.4E", v);
  s += "\n";
  for (int k = 0; k <= m.order * m.nz; ++k)
    for (int j = 0; j <= m.order * m.ny; ++j)
      for (int i = 0; i <= m.order * m.nx; ++i) {
        // Without a mapping the lattice indices themselves are the coordinates.
        double x = i, y = j, z = k;
        if (m.map) m.map(i, j, k, x, y, z);
        s += ints({m.node(i, j, k)}, 8) + fixed("%20.12E", x) + fixed("%20.12E", y) + fixed("%20.12E", z) +
             "\n";
      }
  int e = 0;
  if (m.order == 2) {
    // Gmsh's 27-node order: natural (s, t, u) of local node a, s along i, t along j, u along k.
    for (int k = 0; k < m.nz; ++k)
      for (int j = 0; j < m.ny; ++j)
        for (int i = 0; i < m.nx; ++i) {
          s += ints({++e}, 7);
          for (int a = 0; a < 27; ++a) {
            const auto& xi = element::kHex27Natural[static_cast<std::size_t>(a)];
            // Brick i covers lattice indices 2i to 2i + 2 around its centre 2i + 1, so natural
            // coordinates −1, 0 and 1 give 2, 3 and 4 for i = 1.
            s += ints({m.node(2 * i + 1 + xi[0], 2 * j + 1 + xi[1], 2 * k + 1 + xi[2])}, 7);
            if (a == 19) s += "\n";  // the record's second line: nodes 21..27
          }
          s += "\n";
        }
  }
  for (int k = 0; k < m.nz && m.order == 1; ++k)
    for (int j = 0; j < m.ny; ++j)
      for (int i = 0; i < m.nx; ++i) {
        // Brick node order: s along i, t along j, u along k.
        s += ints({++e, m.node(i, j, k), m.node(i, j + 1, k), m.node(i + 1, j + 1, k), m.node(i + 1, j, k),
                   m.node(i, j, k + 1), m.node(i, j + 1, k + 1), m.node(i + 1, j + 1, k + 1),
                   m.node(i + 1, j, k + 1)},
                  7) +
             "\n";
      }
  // Codes 1 to 3 hold the velocity components and code 4 gives a pressure.
  for (const Constraint& bc : c.constraints) s += ints({bc.node, bc.code}, 5) + field10(bc.value) + "\n";
  return s;
}

InProcessRun::InProcessRun(const FlowCase& c, double scheme, double dt, double alpha,
                           driver::SolverChoice solver, int threads, driver::Reuse reuse)
    : InProcessRun(data_file_text(c), scheme, dt, alpha, solver, threads, reuse) {}

InProcessRun::InProcessRun(const std::string& data_text, double scheme, double dt, double alpha,
                           driver::SolverChoice solver, int threads, driver::Reuse reuse)
    : old_cwd_(std::filesystem::current_path()) {
  // The case file must exist and its directory be current before files_.open, which gets a bare
  // file name. The solver is then given the opened listing, and the stepper comes last because it
  // is handed the model, files, solver and cache.
  write_file(dir_ / "case.dat", data_text);
  std::filesystem::current_path(dir_.path());
  driver::Options options;
  options.solver = solver;
  options.threads = threads;
  options.reuse = reuse;
  if (!files_.open("case.dat")) throw std::runtime_error("files not opened: " + files_.failure);
  settings_ = driver::solver_settings(options, NMAX);
  solver_.emplace(settings_, files_.res);
  cache_ = std::make_unique<element::ShapeCache>();
  model_ = std::make_unique<Model>();
  model_->zero();
  records::LineSource data(files_.data, "case.dat");
  input::read_data_file(*model_, data, files_.res, console_);
  // Set after the data file is read, so that nothing the reader stores can replace the caller's
  // values.
  model_->dt = dt;
  model_->alpha = alpha;
  model_->scheme = scheme;
  model_->nsteps = 1 << 30;  // no graphics files
  driver::StepSettings step;
  step.threads = platform::threads_for(threads);
  step.lagged = reuse == driver::Reuse::Lagged;
  stepper_ = std::make_unique<driver::TimeStepper>(*model_, files_, *solver_, *cache_, console_, step);
}

InProcessRun::~InProcessRun() {
  // The stepper goes first, as it was built on the solver and cache. Members such as dir_ are
  // destroyed only after this body, when the process has already left that directory. The
  // error_code overload keeps a failed change of directory from throwing out of the destructor.
  stepper_.reset();
  solver_.reset();
  cache_.reset();
  std::error_code ec;
  std::filesystem::current_path(old_cwd_, ec);
}

std::string InProcessRun::listing() {
  // Text still in the stream's buffer would be missing from the file, which is read back
  // separately.
  files_.res.flush();
  return read_file(dir_ / "res.txt");
}

// Returns the number of steps taken, including the one that meets the tolerance; du_tol = 0 runs
// them all. istep lives in the model, so a second call continues the count, and the model's first
// step never ends a run.
int InProcessRun::run(int steps, double du_tol) {
  int taken = 0;
  for (int s = 0; s < steps; ++s) {
    model_->istep += 1;
    stepper_->step();
    ++taken;
    console_.str("");  // keep the console buffer small
    if (du_tol > 0.0 && model_->istep > 1 && stepper_->last_change().du < du_tol) break;
  }
  return taken;
}

// A nonzero wave also sets v_free, so flow_case leaves the second velocity component to be solved
// at nodes inside the bent mesh; with wave = 0 it is held at zero everywhere.
Slit slit_8_long(int ny, double n, double wave) {
  Slit s;
  s.nx = 8;
  s.ny = ny;
  s.wave = wave;
  s.v_free = wave != 0.0;
  s.material.n = n;
  return s;
}

FlowCase Slit::flow_case() const {
  FlowCase c;
  c.mesh.nx = nx;
  c.mesh.ny = ny;
  c.mesh.nz = 1;
  c.material = material;
  c.grav[0] = gx;
  // The mapping can outlive this Slit, for instance a temporary, so it captures a copy and not the
  // object's address.
  const Slit s = *this;
  c.mesh.map = [s](int i, int j, int k, double& x, double& y, double& z) {
    const double dy = 2.0 * s.H / s.ny;
    x = s.Lx * i / s.nx;
    y = -s.H + dy * j;
    // The plates are skipped and the sine vanishes at both ends, so the outline stays a rectangle.
    // All inner rows shift together and only the layers at the plates change height: wave = 0.3
    // leaves them between 0.7 and 1.3 dy, and |wave| must stay below 1 or they fold over.
    if (j > 0 && j < s.ny) y += s.wave * dy * std::sin(2.0 * std::numbers::pi * x / s.Lx);
    z = s.Lz * k;
  };
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const int n = c.mesh.node(i, j, k);
        const bool plate = j == 0 || j == ny, end = i == 0 || i == nx;
        if (plate) c.constraints.push_back({n, 1, 0.0});
        if (!v_free || plate || end) c.constraints.push_back({n, 2, 0.0});
        c.constraints.push_back({n, 3, 0.0});
        if (i == 0) c.constraints.push_back({n, 4, p_in});
        if (i == nx) c.constraints.push_back({n, 4, p_out});
      }
  return c;
}

// Integrates the balance K·|du/dy|ⁿ = ρ·G·|y| from the plate, where u = 0. For n = 1 and all other
// constants 1 the centre value is 1/2, for n = 0.5 it is 1/3. G must not be negative, since a
// fractional power would then give NaN.
double power_law_slit_u(const Material& mat, double G, double H, double y) {
  const double n = mat.n, q = (n + 1.0) / n;
  return n / (n + 1.0) * std::pow(G * mat.rho / mat.K, 1.0 / n) * (std::pow(H, q) - std::pow(std::abs(y), q));
}

// A plain sum over nodes without integration weights, relative to the exact values at the same
// nodes; it needs an exact solution that is nonzero at some node.
double relative_l2_error_u(const InProcessRun& run, const std::function<double(double y)>& exact) {
  const Model& m = run.model();
  double err = 0.0, norm = 0.0;
  for (int n = 1; n <= m.nnp; ++n) {
    const double ue = exact(m.CORD(n, 2));
    err += (run.vel(1, n) - ue) * (run.vel(1, n) - ue);
    norm += ue * ue;
  }
  return std::sqrt(err / norm);
}

FlowCase lid_driven_cavity(int n) {
  FlowCase c;
  c.mesh.nx = n;
  c.mesh.ny = n;
  c.mesh.nz = 1;
  c.mesh.map = [n](int i, int j, int k, double& x, double& y, double& z) {
    x = static_cast<double>(i) / n;
    y = static_cast<double>(j) / n;
    z = static_cast<double>(k) / n;
  };
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const int node = c.mesh.node(i, j, k);
        const bool side = i == 0 || i == n;
        // The two top corners count as side walls and stay at rest, so the lid speed drops from 1
        // to 0 within one element.
        if (j == n && !side) {
          c.constraints.push_back({node, 1, 1.0});
          c.constraints.push_back({node, 2, 0.0});
        } else if (side || j == 0 || j == n) {
          c.constraints.push_back({node, 1, 0.0});
          c.constraints.push_back({node, 2, 0.0});
        }
        c.constraints.push_back({node, 3, 0.0});
      }
  // With velocity given on the whole outline, pressure is fixed only up to a constant; this one
  // value removes that freedom, without which the system would be singular.
  c.constraints.push_back({c.mesh.node(n / 2, 0, 0), 4, 0.0});
  return c;
}

void distort_unit_box(BoxMesh& m) {
  const BoxMesh lattice = m;
  m.map = [lattice](int i, int j, int k, double& x, double& y, double& z) {
    const BoxMesh& b = lattice;
    // Seeding from the node number gives a node the same position on every call, in whatever order
    // nodes are visited. Inner nodes move by at most 0.2 of a spacing per axis, so neighbours stay
    // at least 0.6 apart.
    std::mt19937 rng(static_cast<unsigned>(b.node(i, j, k)));
    std::uniform_real_distribution<double> U(-0.2, 0.2);
    const bool interior = i > 0 && i < b.nx && j > 0 && j < b.ny && k > 0 && k < b.nz;
    x = (i + (interior ? U(rng) : 0.0)) / b.nx;
    y = (j + (interior ? U(rng) : 0.0)) / b.ny;
    z = (k + (interior ? U(rng) : 0.0)) / b.nz;
  };
}

// Unlike in lid_driven_cavity, the lid's edge nodes move too: every node with k = nz gets speed 1
// along x. The single pressure value again fixes the constant left open by a velocity given on the
// whole boundary.
FlowCase lid_box(int nx, int ny, int nz) {
  FlowCase c;
  c.mesh.nx = nx;
  c.mesh.ny = ny;
  c.mesh.nz = nz;
  c.mesh.map = [=](int i, int j, int k, double& x, double& y, double& z) {
    x = double(i) / nx;
    y = double(j) / ny;
    z = double(k) / nz;
  };
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i)
        if (i == 0 || i == nx || j == 0 || j == ny || k == 0 || k == nz)
          for (int code = 1; code <= 3; ++code)
            c.constraints.push_back({c.mesh.node(i, j, k), code, code == 1 && k == nz ? 1.0 : 0.0});
  c.constraints.push_back({1, 4, 0.0});
  return c;
}

// The flow is driven by pressure falling from 1 to 0 over the length 2, a mean gradient of 1/2. At
// the ends only the cross components are held, so the axial velocity there is part of the
// solution.
FlowCase duct(int nx, int ny, int nz, double n) {
  FlowCase c;
  c.mesh.nx = nx;
  c.mesh.ny = ny;
  c.mesh.nz = nz;
  c.mesh.map = [=](int i, int j, int k, double& x, double& y, double& z) {
    x = 2.0 * i / nx;
    y = double(j) / ny;
    z = double(k) / nz;
  };
  c.material = {1.0, n, 1.0};
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const int node = c.mesh.node(i, j, k);
        const bool wall = j == 0 || j == ny || k == 0 || k == nz, end = i == 0 || i == nx;
        if (wall) c.constraints.push_back({node, 1, 0.0});
        if (wall || end) {
          c.constraints.push_back({node, 2, 0.0});
          c.constraints.push_back({node, 3, 0.0});
        }
        if (i == 0) c.constraints.push_back({node, 4, 1.0});
        if (i == nx) c.constraints.push_back({node, 4, 0.0});
      }
  return c;
}

solver::ElementPattern box_pattern(const BoxMesh& mesh, bool interleaved) {
  solver::ElementPattern p;
  const int nnp = mesh.nodes();
  p.neq = 4 * nnp;
  for (int k = 0; k < mesh.nz; ++k)
    for (int j = 0; j < mesh.ny; ++j)
      for (int i = 0; i < mesh.nx; ++i) {
        const int corner[8] = {mesh.node(i, j, k),
                               mesh.node(i + 1, j, k),
                               mesh.node(i + 1, j + 1, k),
                               mesh.node(i, j + 1, k),
                               mesh.node(i, j, k + 1),
                               mesh.node(i + 1, j, k + 1),
                               mesh.node(i + 1, j + 1, k + 1),
                               mesh.node(i, j + 1, k + 1)};
        std::vector<int> eqs;
        // Equations are numbered from 1, either node by node or field by field. With 12 nodes,
        // node 3 has equations 9, 10, 11, 12 when interleaved and 3, 15, 27, 39 otherwise. The
        // list itself runs field by field in both cases, 32 entries per brick.
        for (int f = 0; f < 4; ++f)
          for (const int c : corner) eqs.push_back(interleaved ? 4 * (c - 1) + f + 1 : c + f * nnp);
        p.add(eqs);
      }
  return p;
}

}  // namespace uvwp::testing
