/*
 * Builds random finite-element problems on brick meshes, moves them into the solver's model and
 * tables, and gives independent answers to check a frontal solver against. A mesh passes through
 * flow_problem and prescribe_velocities to become a Problem; load and load_element feed that to
 * the solver, solution reads the result back, and dense_solve works out the same unknowns from the
 * assembled matrix. Nodes, elements and equations count from 1 while the vectors count from 0,
 * hence the many "- 1" subscripts. Random values are drawn in sequence from seeded generators, so
 * adding or reordering a draw changes the values that follow it.
 */
#include "front_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "frontal/equation_buffer.hpp"

namespace uvwp::frontal::test {

// The equation list, matrix and right-hand side of an element share one index, so they must grow
// together. The matrix starts at zero, and flow_problem relies on this for the blocks it never
// writes.
void Problem::add_element(const std::vector<int>& v) {
  vars.push_back(v);
  matrix.emplace_back(v.size() * v.size(), 0.0);
  rhs.emplace_back(v.size(), 0.0);
}

Mesh brick_mesh(int nx, int ny, int nz, Numbering numbering, bool shuffle_elements, unsigned seed) {
  Mesh mesh;
  mesh.nnp = (nx + 1) * (ny + 1) * (nz + 1);
  std::vector<int> number(static_cast<std::size_t>(mesh.nnp));
  std::iota(number.begin(), number.end(), 1);
  // One generator serves both shuffles, so for a given seed the element order also depends on
  // whether the nodes were shuffled first.
  std::mt19937 rng(seed);
  if (numbering == Numbering::Reversed) std::reverse(number.begin(), number.end());
  if (numbering == Numbering::Shuffled) std::shuffle(number.begin(), number.end(), rng);
  // The grid position runs fastest in i, then j, then k. With nx = 3 and ny = 2, node (1, 1, 1) is
  // at 1 + 4 * (1 + 3 * 1) = 17, which natural numbering calls 18.
  auto id = [&](int i, int j, int k) {
    return number[static_cast<std::size_t>(i + (nx + 1) * (j + (ny + 1) * k))];
  };
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        // Brick node order: (s, t) = (-,-), (-,+), (+,+), (+,-) on u = -1, then on u = +1.
        mesh.nodes.push_back({id(i, j, k), id(i, j + 1, k), id(i + 1, j + 1, k), id(i + 1, j, k),
                              id(i, j, k + 1), id(i, j + 1, k + 1), id(i + 1, j + 1, k + 1),
                              id(i + 1, j, k + 1)});
  if (shuffle_elements) std::shuffle(mesh.nodes.begin(), mesh.nodes.end(), rng);
  return mesh;
}

Problem flow_problem(const Mesh& mesh, Kind kind, unsigned seed) {
  Problem pb;
  pb.neq = 4 * mesh.nnp;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  for (const auto& nodes : mesh.nodes) {
    std::vector<int> v;
    // Unknowns are grouped by component, not by node: node n has equations n, n + nnp, n + 2 * nnp
    // and n + 3 * nnp. Locally the velocities take 1 to 24 and the pressures 25 to 32, the offsets
    // used for the blocks below.
    for (int c = 0; c < 4; ++c)
      for (int n : nodes) v.push_back(n + c * mesh.nnp);
    pb.add_element(v);
    const int e = pb.nel();
    const int n = static_cast<int>(v.size());
    for (int i = 1; i <= n; ++i) pb.rhs[e - 1][i - 1] = U(rng);

    if (kind == Kind::Random || kind == Kind::Dominant) {
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) pb.a(e, i, j) = U(rng);
      // Dominant makes each diagonal exceed the sum of the other magnitudes in its row by 1.
      // Random only shifts it into 5 to 7, while the 31 other entries may add up to more.
      for (int i = 1; i <= n; ++i) {
        double off = 0.0;
        for (int j = 1; j <= n; ++j)
          if (j != i) off += std::fabs(pb.a(e, i, j));
        pb.a(e, i, i) = kind == Kind::Dominant ? off + 1.0 : pb.a(e, i, i) + 6.0;
      }
      continue;
    }

    // Flow-like blocks: K (symmetric positive definite) for each velocity
    // component, a coupling G_c to the pressures and its transpose, and a
    // pressure block (zero for a saddle point).
    auto spd = [&](double scale, double shift, int r0, int c0) {
      double M[8][8];
      for (auto& row : M)
        for (double& x : row) x = U(rng);
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
          double s = 0.0;
          for (int q = 0; q < 8; ++q) s += M[i][q] * M[j][q];
          pb.a(e, r0 + i, c0 + j) = scale * s + (i == j ? shift : 0.0);
        }
    };
    for (int c = 0; c < 3; ++c) {
      spd(0.125, 0.5, 1 + 8 * c, 1 + 8 * c);
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
          const double g = U(rng);
          pb.a(e, 1 + 8 * c + i, 25 + j) = g;
          pb.a(e, 25 + j, 1 + 8 * c + i) = g;
        }
    }
    // A saddle point skips this and keeps the zeros from add_element, so its pressure diagonals
    // start as zero.
    if (kind == Kind::Flow) spd(0.0125, 0.05, 25, 25);
  }
  return pb;
}

const std::vector<BrickCase>& brick_cases() {
  // The position of a case sets its seeds in brick_problem, so inserting one ahead of others
  // changes their matrices.
  static const std::vector<BrickCase> cases = {
      {"natural, dominant", 3, 2, 2, Numbering::Natural, false, Kind::Dominant, 5, 1e-12},
      {"shuffled nodes, random", 3, 2, 2, Numbering::Shuffled, false, Kind::Random, 4, 1e-10},
      {"reversed nodes, flow blocks", 2, 3, 2, Numbering::Reversed, false, Kind::Flow, 3, 1e-10},
      {"shuffled elements, zero pressure block", 2, 2, 3, Numbering::Natural, true, Kind::Saddle, 2, 1e-9},
      {"wide mesh, zero pressure block", 4, 4, 4, Numbering::Shuffled, true, Kind::Saddle, 4, 1e-9},
      {"one element, flow blocks", 1, 1, 1, Numbering::Natural, false, Kind::Flow, 3, 1e-12},
      {"long column, shuffled nodes, dominant", 1, 1, 9, Numbering::Shuffled, false, Kind::Dominant, 6,
       1e-12},
  };
  return cases;
}

Problem brick_problem(std::size_t i) {
  const BrickCase& c = brick_cases()[i];
  // Each case uses three consecutive seeds, for mesh, matrix and prescribed values, and the step
  // of 3 keeps cases from sharing any: case 2 takes 17, 18 and 19.
  const unsigned seed = 11 + 3 * static_cast<unsigned>(i);
  const Mesh mesh = brick_mesh(c.nx, c.ny, c.nz, c.numbering, c.shuffle_elements, seed);
  Problem pb = flow_problem(mesh, c.kind, seed + 1);
  prescribe_velocities(pb, mesh.nnp, c.every, seed + 2);
  return pb;
}

// Needs every > 0, or the loop would not advance. With nnp = 36 and every = 5, node 5 fixes
// equations 5, 41 and 77. The first pressure is fixed as well, whatever the step.
void prescribe_velocities(Problem& pb, int nnp, int every, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> U(-2.0, 2.0);
  for (int n = every; n <= nnp; n += every)
    for (int c = 0; c < 3; ++c) pb.prescribed[n + c * nnp] = U(rng);
  pb.prescribed[3 * nnp + 1] = U(rng);
}

std::vector<double> dense_solve(const Problem& pb) {
  const int n = pb.neq;
  std::vector<double> G(static_cast<std::size_t>(n) * n, 0.0), b(static_cast<std::size_t>(n), 0.0);
  // G is stored by rows, whereas the element matrices read below are stored by columns.
  auto g = [&](int i, int j) -> double& { return G[static_cast<std::size_t>(i - 1) * n + (j - 1)]; };
  for (int e = 1; e <= pb.nel(); ++e) {
    const auto& v = pb.vars[e - 1];
    const int k = static_cast<int>(v.size());
    for (int i = 1; i <= k; ++i) {
      b[v[i - 1] - 1] += pb.rhs[e - 1][i - 1];
      for (int j = 1; j <= k; ++j) g(v[i - 1], v[j - 1]) += pb.matrix[e - 1][(i - 1) + (j - 1) * k];
    }
  }
  // Must follow the assembly, since later element contributions would add to the identity row. The
  // column stays, so other rows still feel the prescribed value.
  for (const auto& [eq, value] : pb.prescribed) {
    for (int j = 1; j <= n; ++j) g(eq, j) = 0.0;
    g(eq, eq) = 1.0;
    b[eq - 1] = value;
  }
  // Gaussian elimination with row interchanges.
  for (int c = 1; c <= n; ++c) {
    int best = c;
    for (int r = c + 1; r <= n; ++r)
      if (std::fabs(g(r, c)) > std::fabs(g(best, c))) best = r;
    if (g(best, c) == 0.0) throw std::runtime_error("dense reference: singular system");
    if (best != c) {
      for (int j = 1; j <= n; ++j) std::swap(g(c, j), g(best, j));
      std::swap(b[c - 1], b[best - 1]);
    }
    for (int r = c + 1; r <= n; ++r) {
      // The factor is taken before the row update, which starts at column c and overwrites g(r,
      // c).
      const double f = g(r, c) / g(c, c);
      if (f == 0.0) continue;
      for (int j = c; j <= n; ++j) g(r, j) -= f * g(c, j);
      b[r - 1] -= f * b[c - 1];
    }
  }
  std::vector<double> x(static_cast<std::size_t>(n), 0.0);
  for (int r = n; r >= 1; --r) {
    double s = b[r - 1];
    for (int j = r + 1; j <= n; ++j) s -= g(r, j) * x[j - 1];
    x[r - 1] = s / g(r, r);
  }
  return x;
}

solver::ElementPattern load(Model& m, const Problem& pb) {
  m.neq = pb.neq;
  m.nel = pb.nel();
  // Clears every equation first, so a model used for an earlier problem keeps none of its
  // prescribed values.
  for (int i = 1; i <= pb.neq; ++i) {
    m.BC(i) = 0.0;
    m.NCOD(i) = 0;
  }
  for (const auto& [eq, value] : pb.prescribed) {
    m.BC(eq) = value;
    m.NCOD(eq) = 1;
  }
  solver::ElementPattern pattern;
  pattern.neq = pb.neq;
  for (const auto& v : pb.vars) pattern.add(v);
  return pattern;
}

// Compares magnitudes because a header may carry a negated equation number; 0 means the equation
// is not in the front.
int search_front(const Table1<int>& LHED, int nfront, int eq) {
  for (int L = 1; L <= nfront; ++L)
    if (std::abs(LHED(L)) == eq) return L;
  return 0;
}

// Negates each equation where it appears last, found by scanning all elements per equation. For
// {1, 2, 3}, {3, 4, 5} the result is {-1, -2, 3}, {-3, -4, -5}: the first 3 stays positive because
// element 2 still brings it.
std::vector<std::vector<int>> marks_direct(const std::vector<std::vector<int>>& vars, int neq) {
  std::vector<std::vector<int>> marked = vars;
  for (int v = 1; v <= neq; ++v) {
    int last_e = -1, last_i = -1;
    for (std::size_t e = 0; e < vars.size(); ++e)
      for (std::size_t i = 0; i < vars[e].size(); ++i)
        if (vars[e][i] == v) {
          last_e = static_cast<int>(e);
          last_i = static_cast<int>(i);
        }
    if (last_e >= 0) marked[static_cast<std::size_t>(last_e)][static_cast<std::size_t>(last_i)] = -v;
  }
  return marked;
}

// Fills only the leading k rows and columns; entries beyond them keep their previous contents.
void load_element(ElementTables& t, const Problem& pb, int e) {
  const auto& v = pb.vars[e - 1];
  const int k = static_cast<int>(v.size());
  for (int j = 1; j <= k; ++j) {
    t.r(j) = pb.rhs[e - 1][j - 1];
    for (int i = 1; i <= k; ++i) t.A(i, j) = pb.matrix[e - 1][(i - 1) + (j - 1) * k];
  }
}

void solve(FrontalSolver& solver, Model& m, const Problem& pb) {
  solve(solver, m, pb, [](int) {});
}

// Returns the last record first and leaves the buffer rewound. Only the first r.w entries of the
// work tables are copied, as the rest may be left from another record.
std::vector<Record> records_backwards(FrontalSolver& solver) {
  EquationBuffer& buffer = solver.buffer();
  buffer.seek_end();
  Table1<int> IWORK(solver.nmax());
  Table1<double> RWORK(solver.nmax());
  std::vector<Record> out;
  Record r;
  while (buffer.read_previous(r.n, r.w, r.p, IWORK, RWORK)) {
    r.header.assign(IWORK.data(), IWORK.data() + r.w);
    r.coef.assign(RWORK.data(), RWORK.data() + r.w);
    out.push_back(r);
  }
  buffer.rewind();
  return out;
}

double relative_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double diff = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    diff = std::max(diff, std::fabs(a[i] - b[i]));
    scale = std::max(scale, std::fabs(b[i]));
  }
  // The largest error is measured against the largest magnitude in b, not entry by entry: {1,
  // 2.02} against {1, 2} gives 0.01. The floor avoids 0 / 0 when both vectors are zero.
  return diff / std::max(scale, 1e-300);
}

std::vector<double> solution(const Model& m, int neq) {
  std::vector<double> x(static_cast<std::size_t>(neq));
  for (int i = 1; i <= neq; ++i) x[i - 1] = m.VEL(i);
  return x;
}

}  // namespace uvwp::frontal::test
