#include "records/scratch_transfers.hpp"

#include <algorithm>
#include <system_error>

namespace uvwp::records {

namespace {
// Reads are split into chunks of this size between the threads. A write is
// done whole by one thread: the file system takes one write to a file at a
// time, and a second thread would only spin waiting for the first.
constexpr std::size_t kChunk = 1 << 20;
}  // namespace

ScratchTransfers::~ScratchTransfers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  asked_cv_.notify_all();
  for (std::thread& t : workers_) t.join();
}

ScratchTransfers::Ticket ScratchTransfers::write(std::int64_t offset, const void* data, std::size_t count) {
  return ask(Job{true, offset, static_cast<unsigned char*>(const_cast<void*>(data)), count});
}

ScratchTransfers::Ticket ScratchTransfers::read(std::int64_t offset, void* data, std::size_t count) {
  return ask(Job{false, offset, static_cast<unsigned char*>(data), count});
}

ScratchTransfers::Ticket ScratchTransfers::ask(const Job& job) {
  if (workers_.empty() && !at_once_) {
    for (int t = 0; t < threads_; ++t) {
      try {
        workers_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        break;  // the threads there are do the work
      }
    }
    at_once_ = workers_.empty();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  const Ticket ticket = ++asked_;
  if (at_once_) {
    if (!failure_) {
      lock.unlock();
      transfer(job, 0, job.count);
      lock.lock();
    }
    done_ = ticket;
    return ticket;
  }
  if (job.count == 0 && jobs_.empty()) {
    done_ = ticket;
    return ticket;
  }
  // A job of no bytes is done with the last one before it.
  jobs_.push_back(job);
  lock.unlock();
  asked_cv_.notify_all();
  return ticket;
}

ScratchTransfers::Job* ScratchTransfers::next_chunk(std::size_t& from, std::size_t& bytes) {
  if (held_) return nullptr;
  for (std::size_t j = 0; j < jobs_.size(); ++j) {
    Job& job = jobs_[j];
    // A write waits for every transfer before it; a read, for the writes
    // before it.
    if (job.write && j > 0) return nullptr;
    if (job.taken < job.count) {
      from = job.taken;
      bytes = job.write ? job.count - job.taken : std::min(kChunk, job.count - job.taken);
      job.taken += bytes;
      return &job;
    }
    if (job.write) return nullptr;  // under way: nothing after it starts
  }
  return nullptr;
}

void ScratchTransfers::transfer(const Job& job, std::size_t from, std::size_t bytes) noexcept {
  try {
    if (job.write)
      file_.write_at(job.offset + static_cast<std::int64_t>(from), job.data + from, bytes);
    else
      file_.read_at(job.offset + static_cast<std::int64_t>(from), job.data + from, bytes);
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
}

void ScratchTransfers::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::size_t from = 0, bytes = 0;
    Job* job = nullptr;
    asked_cv_.wait(lock, [&] { return stop_ || (job = next_chunk(from, bytes)) != nullptr; });
    if (stop_) return;
    // After a failure the file no longer holds what was written: the
    // transfers after it are not done.
    if (!failure_) {
      lock.unlock();
      transfer(*job, from, bytes);
      lock.lock();
    }
    // Jobs stay in place until done (a deque keeps its elements where they
    // are as jobs come and go at its ends).
    job->finished += bytes;
    bool any = false;
    while (!jobs_.empty() && jobs_.front().finished == jobs_.front().count) {
      jobs_.pop_front();
      ++done_;
      any = true;
    }
    if (any) {
      done_cv_.notify_all();
      asked_cv_.notify_all();  // a write may start now
    }
  }
}

void ScratchTransfers::wait(Ticket ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_cv_.wait(lock, [&] { return done_ >= ticket; });
  if (failure_) std::rethrow_exception(failure_);
}

bool ScratchTransfers::failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_ != nullptr;
}

void ScratchTransfers::hold(bool held) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = held;
  }
  asked_cv_.notify_all();
}

}  // namespace uvwp::records
