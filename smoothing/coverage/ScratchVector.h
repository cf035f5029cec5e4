#pragma once
// Vectors whose new elements are left uninitialized, for the large working
// arrays of the coverage topology that the worker pool fills: zeroing them
// first would touch every page on the calling thread alone. Plain alias of
// std::vector with an allocator that default-initializes.

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace curvista {

template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T>
using ScratchVector = std::vector<T, DefaultInitAllocator<T>>;

}  // namespace curvista
