// The transfers of a scratch file on threads of their own: the thread that
// asks for a write or a read goes on working while it is done, and waits only
// when it needs the result. Transfers are done in the order asked, so that a
// read sees every write asked before it, and a later write to the same bytes
// lands after an earlier one; only reads overlap, a read with the ones
// before and after it, each one in chunks on all the threads (one thread
// alone copies from the system's file cache at a fraction of what two
// reach); a write is done by one thread. The threads sleep while there is nothing to do; they start with the
// first transfer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "records/scratch_file.hpp"

namespace uvwp::records {

class ScratchTransfers {
 public:
  // Every transfer asked for gets a ticket, counted from 1; 0 is no transfer.
  using Ticket = std::uint64_t;

  // `threads` threads (0: every transfer is done as it is asked for, by the
  // thread that asks).
  explicit ScratchTransfers(ScratchFile& file, int threads = 2) : file_(file), threads_(threads) {}
  // Drops the transfers not yet started, waits for the ones under way.
  ~ScratchTransfers();
  ScratchTransfers(const ScratchTransfers&) = delete;
  ScratchTransfers& operator=(const ScratchTransfers&) = delete;

  // A write of `count` bytes at `offset` from `data`, or a read into `data`;
  // the memory must stay as it is (write) or unused (read) until the ticket
  // is done.
  Ticket write(std::int64_t offset, const void* data, std::size_t count);
  Ticket read(std::int64_t offset, void* data, std::size_t count);

  // Waits, asleep, until the transfer and every one before it are done. When
  // any transfer failed, throws its FileError, here and at every later wait:
  // the file no longer holds what was written, and the transfers after the
  // failed one are not done.
  void wait(Ticket ticket);
  // True when any transfer has failed (the next wait throws).
  bool failed() const;

  // Holds the transfers not yet started (a slow disk, for tests), or lets
  // them go.
  void hold(bool held);

 private:
  struct Job {
    bool write;
    std::int64_t offset;
    unsigned char* data;
    std::size_t count;
    std::size_t taken = 0, finished = 0;  // bytes handed to threads, bytes done
  };
  Ticket ask(const Job& job);
  // The next chunk a thread may take, or null: the job and the chunk's bytes.
  Job* next_chunk(std::size_t& from, std::size_t& bytes);
  void transfer(const Job& job, std::size_t from, std::size_t bytes) noexcept;  // a failure goes to failure_
  void run();

  ScratchFile& file_;
  int threads_;
  mutable std::mutex mutex_;
  std::condition_variable asked_cv_, done_cv_;
  // The transfers not yet done, the oldest first; done_ counts those before.
  std::deque<Job> jobs_;
  Ticket asked_ = 0, done_ = 0;
  std::exception_ptr failure_;
  bool stop_ = false, held_ = false;
  // With no threads (none asked for, or none to be had: a limit on threads),
  // transfers are done as they are asked for.
  bool at_once_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace uvwp::records
