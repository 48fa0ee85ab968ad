// uvwp-mpi: MUMPS works on all ranks of MPI_COMM_WORLD. Rank 0 sends each job
// to the other ranks before it makes the call itself; they wait for it with a
// test-and-sleep loop, so that an idle rank does not keep a core busy.
#include <mpi.h>
#include <time.h>

#include "sparse/mpi_ranks.hpp"
#include "sparse/mumps_ranks.hpp"

namespace uvwp::sparse {

namespace {

constexpr int kJobTag = 7301;
constexpr int kRelease = 1000;  // not a MUMPS job: the program is done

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

void serve_rank_0(const std::function<void(int job)>& other) {
  DMUMPS_STRUC_C id{};
  for (;;) {
    const int job = wait_for_job();
    if (job == kRelease) return;
    if (job >= kFirstOtherJob) {
      if (other) other(job);
      continue;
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
