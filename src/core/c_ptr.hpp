#pragma once
// Ownership of what a C library hands out, given back with that library's own free function on every path
// out.
#include <memory>

namespace kelo::core {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};

template <class T, auto Free>
using CPtr = std::unique_ptr<T, FreeWith<Free>>;

// For the calls that hand a result out through a T** (a GError**, an out string). The owner takes it when the
// adapter dies at the end of the full expression, so the owner must not be read in the expression that fills
// it.
template <class Ptr>
class OutPtr {
 public:
  explicit OutPtr(Ptr& owner) : owner_(owner) {}
  OutPtr(const OutPtr&) = delete;
  OutPtr& operator=(const OutPtr&) = delete;
  ~OutPtr() { owner_.reset(raw_); }
  operator typename Ptr::pointer *() { return &raw_; }

 private:
  Ptr& owner_;
  typename Ptr::pointer raw_ = nullptr;
};

template <class Ptr>
OutPtr<Ptr> out(Ptr& owner) {
  return OutPtr<Ptr>(owner);
}

}  // namespace kelo::core
