// uvwp-mpi: MUMPS works on all ranks of MPI_COMM_WORLD. Rank 0 sends each job
// to the other ranks before it makes the call itself; they wait for it with a
// test-and-sleep loop, so that an idle rank does not keep a core busy.
#include <mpi.h>
#include <time.h>

#include <cstdint>

#include "sparse/assembled_rows.hpp"
#include "sparse/mpi_ranks.hpp"
#include "sparse/mumps_ranks.hpp"

namespace uvwp::sparse {

namespace {

constexpr int kJobTag = 7301;
constexpr int kRelease = 1000;  // not a MUMPS job: the program is done
constexpr int kPattern = 1001;  // nor this: the sparse solver's pattern follows

int rank_of() {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

// This rank's entries, on a rank other than 0.
BlockEntries* entries = nullptr;
bool changed_on_a_rank = false;
// On rank 0: the sparse solver's order by parts and its bounds.
std::vector<int> shared_order;
std::vector<std::size_t> shared_bounds;

void send_job(int job) {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  for (int rank = 1; rank < size; ++rank) MPI_Send(&job, 1, MPI_INT, rank, kJobTag, MPI_COMM_WORLD);
}

int wait_for_job() {
  int job = kRelease;
  MPI_Request request;
  MPI_Irecv(&job, 1, MPI_INT, 0, kJobTag, MPI_COMM_WORLD, &request);
  for (;;) {
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return job;
    const timespec pause{0, 200000};  // 0.2 ms
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

int mumps_communicator() { return static_cast<int>(MPI_Comm_c2f(MPI_COMM_WORLD)); }

int mumps_self_communicator() { return static_cast<int>(MPI_Comm_c2f(MPI_COMM_SELF)); }

int mumps_processes() {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size;
}

void call_mumps(DMUMPS_STRUC_C& id) {
  send_job(id.job);
  dmumps_c(&id);
}

namespace {

// The pattern and the elements' parts as rank 0 shares them.
void broadcast_pattern(solver::ElementPattern& pattern, std::vector<int>& part) {
  int counts[2] = {pattern.neq, pattern.nel()};
  MPI_Bcast(counts, 2, MPI_INT, 0, MPI_COMM_WORLD);
  pattern.neq = counts[0];
  pattern.start.resize(static_cast<std::size_t>(counts[1]) + 1);
  MPI_Bcast(pattern.start.data(), counts[1] + 1, MPI_INT, 0, MPI_COMM_WORLD);
  pattern.equations.resize(static_cast<std::size_t>(pattern.start.back()));
  MPI_Bcast(pattern.equations.data(), pattern.start.back(), MPI_INT, 0, MPI_COMM_WORLD);
  part.resize(static_cast<std::size_t>(counts[1]));
  MPI_Bcast(part.data(), counts[1], MPI_INT, 0, MPI_COMM_WORLD);
}

}  // namespace

int this_rank() { return rank_of(); }

void share_pattern(const solver::ElementPattern& pattern, const std::vector<int>& part,
                   const std::vector<int>& order, const std::vector<std::size_t>& bounds) {
  send_job(kPattern);
  broadcast_pattern(const_cast<solver::ElementPattern&>(pattern), const_cast<std::vector<int>&>(part));
  shared_order = order;
  shared_bounds = bounds;
}

std::vector<std::size_t> pass_bounds(const std::vector<int>& order, int ranks) {
  if (order == shared_order && shared_bounds.size() == static_cast<std::size_t>(ranks) + 1)
    return shared_bounds;
  std::vector<std::size_t> bounds(static_cast<std::size_t>(ranks) + 1);
  for (int r = 0; r <= ranks; ++r)
    bounds[static_cast<std::size_t>(r)] =
        order.size() * static_cast<std::size_t>(r) / static_cast<std::size_t>(ranks);
  return bounds;
}

bool changed_elsewhere() {
  const bool changed = changed_on_a_rank;
  changed_on_a_rank = false;
  return changed;
}

void note_changed_elsewhere() { changed_on_a_rank = true; }

bool gives_entries() { return entries != nullptr; }
void start_entries() { entries->start(); }
void add_entries(int e, const Table2<double>& A, const Table1<int>& fixed) {
  if (entries->holds(e)) entries->add(e, A, fixed);
}
bool finish_entries() { return entries->finish(); }

namespace {

void receive_pattern() {
  solver::ElementPattern pattern;
  std::vector<int> part;
  broadcast_pattern(pattern, part);
  if (entries == nullptr) entries = new BlockEntries;
  entries->set_pattern(pattern, part, rank_of());
}

}  // namespace

void serve_rank_0(const std::function<void(int job)>& other) {
  DMUMPS_STRUC_C id{};
  struct Free {
    ~Free() {
      delete entries;
      entries = nullptr;
    }
  } free_entries;
  for (;;) {
    const int job = wait_for_job();
    if (job == kRelease) return;
    if (job == kPattern) {
      receive_pattern();
      continue;
    }
    if (job >= kFirstOtherJob) {
      if (other) other(job);
      continue;
    }
    // The entries of this rank, for a distributed input (rank 0 says whether
    // the job takes them).
    if (entries != nullptr) {
      id.nnz_loc = entries->entries();
      id.irn_loc = entries->irn();
      id.jcn_loc = entries->jcn();
      id.a_loc = entries->values();
    }
    if (job == -1) {
      id = DMUMPS_STRUC_C{};
      id.par = 1;
      id.sym = 0;
      id.comm_fortran = mumps_communicator();
    }
    id.job = job;
    dmumps_c(&id);
    if (job == -1) {
      // Only rank 0 writes MUMPS's messages.
      id.icntl[0] = id.icntl[1] = id.icntl[2] = -1;
      id.icntl[3] = 0;
    }
  }
}

void release_ranks() { send_job(kRelease); }

void announce(int job) { send_job(job); }

}  // namespace uvwp::sparse
