#pragma once
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Header of every long-lived record: a reference count (0 at birth) and the
// free method that releasing the last reference calls.
struct Object {
  int32_t refCount;
  void (*freeMth)(Object*);
};

Object* newObject(uint32_t size);
Object* newObjectIIV(uint32_t size, uint32_t elementSize, uint32_t count);
void freeObject(Object* object);

inline void takeRef(Object* object) { ++object->refCount; }
inline void releaseRef(Object* object) {
  if (--object->refCount <= 0) object->freeMth(object);
}

// Lets go of the one reference a holder keeps in `held`, if it keeps one,
// and leaves it null.
template <class T>
void dropRef(T*& held) {
  if (held != nullptr) releaseRef(held);
  held = nullptr;
}

// A record T deriving from Object, zero-filled, count 0, free method set.
template <class T>
T* newObjectOf(void (*freeMth)(Object*) = freeObject) {
  static_assert(std::is_base_of_v<Object, T>);
  static_assert(std::is_trivially_destructible_v<T>, "records are plain data");
  Object* raw = newObject(sizeof(T));
  T* obj = new (raw) T{};
  obj->refCount = 0;
  obj->freeMth = freeMth;
  return obj;
}

// One counted reference, or none; released when it goes out of scope.
template <class T>
class Ref {
 public:
  explicit Ref(T* p = nullptr) : p_(p) { if (p_) takeRef(p_); }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept { std::swap(p_, o.p_); return *this; }
  ~Ref() { if (p_) releaseRef(p_); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
 private:
  T* p_;
};
