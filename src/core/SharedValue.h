#pragma once

#include <atomic>
#include <mutex>
#include <type_traits>
#include <utility>

// One field of a record that several threads use at once: the configuration records are
// read by the worker threads, the handwheel and the GUI while the GUI edits them and the
// interpreter stores work offsets. Every read and every write of the field is whole.
// Small trivially copyable values (numbers, flags) are atomics; larger ones (vectors,
// texts) are copied in and out under a lock of their own, so no reference to the value
// ever leaves the field.
//
// What is whole is one field: a reader may see one field already changed and the next
// one not yet. The system changes configuration only while the machine is idle, so no
// reader depends on several fields changing together.
//
// The field reads like the value it holds (implicit conversion) and takes a value by
// assignment; copying a field copies its value.

namespace shared_value_detail {
template <typename T, bool = std::is_trivially_copyable_v<T>>
struct LockFree : std::false_type {};
template <typename T>
struct LockFree<T, true> : std::bool_constant<std::atomic<T>::is_always_lock_free> {};
} // namespace shared_value_detail

template <typename T, bool = shared_value_detail::LockFree<T>::value>
class SharedValue;

template <typename T>
class SharedValue<T, true> {
public:
    SharedValue() noexcept : value_(T{}) {}
    SharedValue(T value) noexcept : value_(value) {}
    SharedValue(const SharedValue& other) noexcept : value_(other.Get()) {}
    SharedValue& operator=(const SharedValue& other) noexcept {
        Set(other.Get());
        return *this;
    }
    SharedValue& operator=(T value) noexcept {
        Set(value);
        return *this;
    }

    T Get() const noexcept { return value_.load(std::memory_order_acquire); }
    void Set(T value) noexcept { value_.store(value, std::memory_order_release); }
    operator T() const noexcept { return Get(); }

    // Changes the value in place as one step: fn gets a copy to change, and is called
    // again when another thread changed the field in between.
    template <typename Fn>
    void Update(Fn fn) {
        T old = Get();
        T changed;
        do {
            changed = old;
            fn(changed);
        } while (!value_.compare_exchange_weak(old, changed, std::memory_order_acq_rel,
                                               std::memory_order_acquire));
    }

private:
    std::atomic<T> value_;
};

template <typename T>
class SharedValue<T, false> {
public:
    SharedValue() : value_() {}
    SharedValue(T value) : value_(std::move(value)) {}
    SharedValue(const SharedValue& other) : value_(other.Get()) {}
    SharedValue& operator=(const SharedValue& other) {
        if (this != &other) Set(other.Get());
        return *this;
    }
    SharedValue& operator=(T value) {
        Set(std::move(value));
        return *this;
    }

    T Get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    operator T() const { return Get(); }

    // Changes the value in place under the lock (for example one axis of a vector); fn
    // must not touch this field again.
    template <typename Fn>
    void Update(Fn fn) {
        std::lock_guard lock(mutex_);
        fn(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_;
};
