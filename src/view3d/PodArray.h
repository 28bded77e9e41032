#pragma once

// A growing array of plain values (copied as bytes, never constructed or destroyed) kept in
// pages of its own, mapped from the system. It grows by remapping those pages instead of
// copying them, only the pages it has written are resident, and they go back to the
// system as soon as the array goes: a long array costs what it holds, once, and nothing
// after it. Emptied, it keeps its pages for the next values (they are written again
// without the system having to clear and map them in), and trimmed it gives back the
// pages beyond its values. From 2 MB on its mapping is sized in whole huge pages and asks
// for them (AdviseHugePages): where the system gives them, a fault maps 2 MB, not 4 kB.
// The 3D view's path arrays are of this kind.
//
// Not thread safe: one thread at a time.

#include "platform/HeapReuse.h"

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
class PodArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the values are moved as bytes");

public:
    PodArray() = default;
    ~PodArray() { Unmap(); }
    PodArray(PodArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          bytes_(std::exchange(other.bytes_, 0))
    {
    }
    PodArray& operator=(PodArray&& other) noexcept
    {
        if (this != &other) {
            Unmap();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            bytes_ = std::exchange(other.bytes_, 0);
        }
        return *this;
    }
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Values it holds room for without growing (0: no pages mapped).
    size_t capacity() const { return bytes_ / sizeof(T); }

    void push_back(const T& value) { *Append(1) = value; }
    // No values; the pages stay.
    void Clear() { size_ = 0; }
    // Gives the pages beyond the values back (the mapping stays, costing nothing).
    void Trim()
    {
        const size_t used = (size_ * sizeof(T) + PageBytes - 1) / PageBytes * PageBytes;
        if (used < bytes_) madvise(reinterpret_cast<char*>(data_) + used, bytes_ - used, MADV_DONTNEED);
    }
    // `count` more values at the end, not set; returns the first of them.
    T* Append(size_t count)
    {
        if ((size_ + count) * sizeof(T) > bytes_) Reserve(size_ + count);
        T* first = data_ + size_;
        size_ += count;
        return first;
    }

private:
    // Room for at least `needed` values: the mapping grows by half of itself at least.
    void Reserve(size_t needed)
    {
        size_t bytes = bytes_ + bytes_ / 2;
        if (bytes < needed * sizeof(T)) bytes = needed * sizeof(T);
        if (bytes < MinBytes) bytes = MinBytes;
        const size_t unit = bytes >= HugePageBytes ? HugePageBytes : PageBytes;
        bytes = (bytes + unit - 1) / unit * unit;
        void* block = data_ == nullptr
                          ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                          : mremap(data_, bytes_, bytes, MREMAP_MAYMOVE);
        if (block == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<T*>(block);
        bytes_ = bytes;
        AdviseHugePages(data_, bytes_);
    }
    void Unmap()
    {
        if (data_ != nullptr) munmap(data_, bytes_);
        data_ = nullptr;
        size_ = bytes_ = 0;
    }

    static constexpr size_t PageBytes = 4096;
    static constexpr size_t HugePageBytes = size_t(2) << 20;
    static constexpr size_t MinBytes = 16 * PageBytes;
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t bytes_ = 0; // of the mapping
};
