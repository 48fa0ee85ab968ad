// uvwp-mpi on 1, 2, 4 ... ranks of one thread each: a whole job of a
// power-law duct (scheme 3, dt 10) with the sparse solver, each rank count in
// a job of its own. For each: the wall time, the time in MUMPS (the elapsed
// times of its drivers in mumps.log) and the rest, the peak memory of every
// rank, and the largest difference of the fields of tecpGraph.dat from the
// first rank count's, relative to each field's largest value.
//
//   build/bench_ranks [--n=INDEX] [--steps=N] [--ranks=1,2,4] [--program=PATH] [MESH]
//
// (--program: another build of uvwp-mpi, to compare with.)
//
// MESH is NXxNYxNZ (elements, x fastest; default 40x16x16).
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/flow_harness.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using uvwp::testing::read_file;

std::vector<int> numbers(const std::string& list) {
  std::vector<int> v;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) v.push_back(std::stoi(item));
  return v;
}

// The seconds of MUMPS's drivers (analysis, factorisation, solve) in its log.
double mumps_seconds(const std::string& log) {
  double sum = 0.0;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const auto at = line.find(" driver=");
    if (line.find("Elapsed time in") != std::string::npos && at != std::string::npos)
      sum += std::stod(line.substr(at + 8));
  }
  return sum;
}

// The columns of tecpGraph.dat's node lines (the coordinates, the
// velocities, the pressures ...), column by column.
std::vector<std::vector<double>> node_columns(const std::string& tecplot) {
  std::vector<std::vector<double>> columns;
  std::istringstream in(tecplot);
  std::string line;
  for (int i = 0; std::getline(in, line); ++i) {
    if (i < 6) continue;
    std::istringstream fields(line);
    std::vector<double> row;
    std::string f;
    while (fields >> f) row.push_back(std::strtod(f.c_str(), nullptr));
    if (columns.empty()) columns.resize(row.size());
    if (row.size() != columns.size()) break;  // the element lines
    for (std::size_t k = 0; k < row.size(); ++k) columns[k].push_back(row[k]);
  }
  return columns;
}

// The largest difference of a column from the reference's, relative to the
// reference column's largest magnitude, over all columns.
double largest_difference(const std::vector<std::vector<double>>& a,
                          const std::vector<std::vector<double>>& b) {
  if (a.size() != b.size()) return INFINITY;
  double worst = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].size() != b[k].size()) return INFINITY;
    double scale = 0.0, d = 0.0;
    for (std::size_t i = 0; i < a[k].size(); ++i) {
      scale = std::max(scale, std::abs(b[k][i]));
      d = std::max(d, std::abs(a[k][i] - b[k][i]));
    }
    if (scale > 0.0) worst = std::max(worst, d / scale);
  }
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  double n = 0.5;
  int steps = 4;
  std::vector<int> ranks{1, 2, 4};
  int nx = 40, ny = 16, nz = 16;
  std::string program = UVWP_MPI_BINARY;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--n=", 0) == 0)
      n = std::stod(a.substr(4));
    else if (a.rfind("--steps=", 0) == 0)
      steps = std::stoi(a.substr(8));
    else if (a.rfind("--program=", 0) == 0)
      program = a.substr(10);
    else if (a.rfind("--ranks=", 0) == 0)
      ranks = numbers(a.substr(8));
    else if (std::sscanf(a.c_str(), "%dx%dx%d", &nx, &ny, &nz) != 3) {
      std::fprintf(
          stderr, "usage: bench_ranks [--n=INDEX] [--steps=N] [--ranks=1,2,4] [--program=PATH] [NXxNYxNZ]\n");
      return 2;
    }
  }
  const uvwp::testing::FlowCase c = uvwp::testing::duct(nx, ny, nz, n);
  std::printf("duct %dx%dx%d, %d equations, n = %g, %d steps, sparse solver, 1 thread per rank\n", nx, ny, nz,
              4 * (nx + 1) * (ny + 1) * (nz + 1), n, steps);
  std::printf("%6s %9s %9s %9s  %s\n", "ranks", "wall s", "MUMPS s", "other s",
              "peak MB of ranks 0, 1 ...; fields");
  std::vector<std::vector<double>> first;
  for (const int r : ranks) {
    uvwp::testing::TempDir dir;
    // Any MESHGEN file opens the dialogue; the run reads the duct's data file.
    fs::copy_file(uvwp::testing::source_path("examples/channel.msh"), dir / "channel.msh");
    uvwp::testing::write_file(dir / "case.dat", uvwp::testing::data_file_text(c));
    uvwp::testing::write_file(dir / "answers",
                              "channel.msh\n1\ncase.dat\n" + std::to_string(steps) + "\n10\n1\n3\n");
    const std::string command =
        "cd '" + dir.path().string() + "' && OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 '" +
        std::string(UVWP_MPIRUN) + "' --allow-run-as-root --oversubscribe -np " + std::to_string(r) +
        " sh -c 'exec /usr/bin/time -f \"\nrank $OMPI_COMM_WORLD_RANK peak %M\" \"" + program +
        "\" --solver=sparse --threads=1' < answers > out.txt 2> err.txt";
    const auto t0 = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (status != 0) {
      std::printf("%6d  failed: %s\n", r, read_file(dir / "err.txt").c_str());
      continue;
    }
    const double mumps = mumps_seconds(read_file(dir / "mumps.log"));
    std::vector<long> peak(static_cast<std::size_t>(r), 0);
    std::istringstream err(read_file(dir / "err.txt"));
    std::string line;
    while (std::getline(err, line))
      if (line.rfind("rank ", 0) == 0) {
        int rank = 0;
        long kb = 0;
        if (std::sscanf(line.c_str(), "rank %d peak %ld", &rank, &kb) == 2 && rank >= 0 && rank < r)
          peak[static_cast<std::size_t>(rank)] = kb;
      }
    std::string peaks;
    for (const long kb : peak) peaks += std::to_string(kb / 1024) + " ";
    const auto fields = node_columns(read_file(dir / "tecpGraph.dat"));
    if (first.empty()) first = fields;
    std::printf("%6d %9.2f %9.2f %9.2f  %s; fields within %.1e\n", r, wall, mumps, wall - mumps,
                peaks.c_str(), largest_difference(fields, first));
    std::fflush(stdout);
  }
  return 0;
}
