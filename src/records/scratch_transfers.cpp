#include "records/scratch_transfers.hpp"

#include <system_error>

namespace uvwp::records {

ScratchTransfers::~ScratchTransfers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    jobs_.clear();
  }
  asked_cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

ScratchTransfers::Ticket ScratchTransfers::write(std::int64_t offset, const void* data, std::size_t count) {
  return ask(Job{true, offset, const_cast<void*>(data), count});
}

ScratchTransfers::Ticket ScratchTransfers::read(std::int64_t offset, void* data, std::size_t count) {
  return ask(Job{false, offset, data, count});
}

ScratchTransfers::Ticket ScratchTransfers::ask(const Job& job) {
  if (!thread_.joinable() && !at_once_) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      at_once_ = true;
    }
  }
  if (at_once_) {
    std::unique_lock<std::mutex> lock(mutex_);
    const Ticket ticket = ++asked_;
    if (!failure_) {
      lock.unlock();
      transfer(job);
      lock.lock();
    }
    done_ = ticket;
    return ticket;
  }
  Ticket ticket;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(job);
    ticket = ++asked_;
  }
  asked_cv_.notify_one();
  return ticket;
}

void ScratchTransfers::transfer(const Job& job) noexcept {
  try {
    if (job.write)
      file_.write_at(job.offset, job.data, job.count);
    else
      file_.read_at(job.offset, job.data, job.count);
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
}

void ScratchTransfers::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    asked_cv_.wait(lock, [this] { return stop_ || (!held_ && !jobs_.empty()); });
    if (stop_) return;
    const Job job = jobs_.front();
    jobs_.pop_front();
    if (!failure_) {
      lock.unlock();
      transfer(job);
      lock.lock();
    }
    ++done_;
    done_cv_.notify_all();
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
