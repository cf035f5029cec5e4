#pragma once
// Items handed from one thread to another in order, within a budget: the
// producer waits while the items on their way weigh more than it, so that
// a fast side never fills memory ahead of a slow one. Either side may give
// up: the producer by Finish (no more items), the consumer by Close (the
// producer's Push then returns false at once). Each side wakes the other
// only when it waits, so a steady stream costs no system call per item.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace curvista {

template <class T>
class OgrHandOff {
 public:
  explicit OgrHandOff(int64_t budget) : budget_(budget) {}

  // Waits for room; false when the consumer closed.
  bool Push(T item, int64_t weight) {
    std::unique_lock guard(mutex_);
    while (!closed_ && weight_ > 0 && weight_ + weight > budget_) {
      producerWaits_ = true;
      room_.wait(guard);
      producerWaits_ = false;
    }
    if (closed_) return false;
    items_.emplace_back(std::move(item), weight);
    weight_ += weight;
    if (consumerWaits_) ready_.notify_one();
    return true;
  }

  // Waits for the next item; none once the producer finished and every
  // item is taken, or once closed.
  std::optional<T> Pop() {
    std::unique_lock guard(mutex_);
    while (items_.empty() && !finished_ && !closed_) {
      consumerWaits_ = true;
      ready_.wait(guard);
      consumerWaits_ = false;
    }
    if (items_.empty() || closed_) return std::nullopt;
    std::pair<T, int64_t> next = std::move(items_.front());
    items_.pop_front();
    weight_ -= next.second;
    if (producerWaits_) room_.notify_one();
    return std::move(next.first);
  }

  void Finish() {
    std::lock_guard guard(mutex_);
    finished_ = true;
    ready_.notify_one();
  }

  // Drops what is on its way; both sides stop waiting.
  void Close() {
    std::lock_guard guard(mutex_);
    closed_ = true;
    items_.clear();
    weight_ = 0;
    ready_.notify_one();
    room_.notify_one();
  }

 private:
  const int64_t budget_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::pair<T, int64_t>> items_;
  int64_t weight_ = 0;
  bool producerWaits_ = false;
  bool consumerWaits_ = false;
  bool finished_ = false;
  bool closed_ = false;
};

}  // namespace curvista
