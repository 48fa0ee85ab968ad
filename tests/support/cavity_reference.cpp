#include "support/cavity_reference.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace uvwp::testing {

namespace {

// A symmetric positive definite band matrix of half-bandwidth b, lower half
// kept row by row: A(r, c) for r − b ≤ c ≤ r is BAND(c − r + b + 1, r), so the
// band of one row is contiguous.
class BandMatrix {
 public:
  BandMatrix(int n, int b) : n_(n), b_(b), BAND(b + 1, n) {}

  void add(int r, int c, double v) {
    if (c > r) return;  // the upper half is the mirror image
    BAND(c - r + b_ + 1, r) += v;
  }

  // A = L·Lᵀ in place, row by row.
  void factor() {
    for (int i = 1; i <= n_; ++i) {
      double* Li = BAND.column(i);  // Li[m − i + b] is L(i, m)
      for (int k = std::max(1, i - b_); k <= i; ++k) {
        const double* Lk = BAND.column(k);
        double s = Li[k - i + b_];
        for (int m = std::max(1, i - b_); m < k; ++m) s -= Li[m - i + b_] * Lk[m - k + b_];
        if (k < i) {
          Li[k - i + b_] = s / Lk[b_];
        } else {
          if (!(s > 0.0)) throw std::runtime_error("band matrix not positive definite");
          Li[b_] = std::sqrt(s);
        }
      }
    }
  }

  // Solves L·Lᵀ·x = rhs; rhs is overwritten with x.
  void solve(Table1<double>& x) const {
    for (int i = 1; i <= n_; ++i) {
      double s = x(i);
      for (int m = std::max(1, i - b_); m < i; ++m) s -= BAND(m - i + b_ + 1, i) * x(m);
      x(i) = s / BAND(b_ + 1, i);
    }
    for (int i = n_; i >= 1; --i) {
      double s = x(i);
      for (int m = i + 1; m <= std::min(n_, i + b_); ++m) s -= BAND(i - m + b_ + 1, m) * x(m);
      x(i) = s / BAND(b_ + 1, i);
    }
  }

 private:
  int n_, b_;
  Table2<double> BAND;
};

}  // namespace

StreamfunctionGrid solve_clamped_biharmonic(int N, const std::function<double(double x, double y)>& f,
                                            const std::function<double(double x)>& lid) {
  if (N < 4) throw std::invalid_argument("grid too coarse");
  const double h = 1.0 / N;
  const int m = N - 1;  // interior points per line
  // Interior point (i, j), i, j = 2..N, is unknown (i − 1) + m·(j − 2).
  auto unknown = [m](int i, int j) { return (i - 1) + m * (j - 2); };
  auto interior = [N](int i, int j) { return i >= 2 && i <= N && j >= 2 && j <= N; };

  BandMatrix A(m * m, 2 * m);
  Table1<double> rhs(m * m);

  // h⁴·Δ²ψ ≈ 20ψ − 8·(four edge neighbours) + 2·(four diagonal neighbours)
  //          + (four neighbours two apart).
  struct Tap {
    int di, dj;
    double w;
  };
  static const Tap taps[] = {{0, 0, 20.0}, {1, 0, -8.0}, {-1, 0, -8.0}, {0, 1, -8.0},  {0, -1, -8.0},
                             {1, 1, 2.0},  {1, -1, 2.0}, {-1, 1, 2.0},  {-1, -1, 2.0}, {2, 0, 1.0},
                             {-2, 0, 1.0}, {0, 2, 1.0},  {0, -2, 1.0}};

  for (int j = 2; j <= N; ++j)
    for (int i = 2; i <= N; ++i) {
      const int r = unknown(i, j);
      const double x = (i - 1) * h, y = (j - 1) * h;
      rhs(r) = h * h * h * h * f(x, y);
      for (const Tap& t : taps) {
        int ii = i + t.di, jj = j + t.dj;
        // A ghost point one spacing outside a wall is the mirrored interior
        // point plus the known 2h·∂ψ/∂n (nonzero on the lid only).
        double known = 0.0;
        if (ii == 0) ii = 2;
        if (ii == N + 2) ii = N;
        if (jj == 0) jj = 2;
        if (jj == N + 2) {
          jj = N;
          known = 2.0 * h * lid(x);  // ψ(1 + h) = ψ(1 − h) + 2h·g(x)
        }
        rhs(r) -= t.w * known;
        if (interior(ii, jj)) A.add(r, unknown(ii, jj), t.w);  // boundary points carry ψ = 0
      }
    }

  A.factor();
  A.solve(rhs);

  StreamfunctionGrid g;
  g.N = N;
  g.PSI = Table2<double>(N + 1, N + 1);
  for (int j = 2; j <= N; ++j)
    for (int i = 2; i <= N; ++i) g.PSI(i, j) = rhs(unknown(i, j));
  return g;
}

StreamfunctionGrid solve_stokes_cavity(int N) {
  if (N % 2 != 0) throw std::invalid_argument("the centreline needs an even grid");
  return solve_clamped_biharmonic(
      N, [](double, double) { return 0.0; }, [](double) { return 1.0; });
}

CentrelineMinimum centreline_minimum(const StreamfunctionGrid& g) {
  const int N = g.N, ic = N / 2 + 1;
  int jmin = 2;
  for (int j = 2; j <= N; ++j)
    if (g.u(ic, j) < g.u(ic, jmin)) jmin = j;
  const double h = g.h();
  CentrelineMinimum out{g.u(ic, jmin), (jmin - 1) * h};
  if (jmin > 2 && jmin < N) {
    // Vertex of the parabola through the three values around the minimum.
    const double um = g.u(ic, jmin - 1), u0 = g.u(ic, jmin), up = g.u(ic, jmin + 1);
    const double curv = um - 2.0 * u0 + up;
    if (curv > 0.0) {
      const double s = 0.5 * (um - up) / curv;  // offset in spacings
      out.u = u0 - 0.25 * (um - up) * s;
      out.y = (jmin - 1 + s) * h;
    }
  }
  return out;
}

}  // namespace uvwp::testing
