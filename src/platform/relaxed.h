// Relaxed<T>: a plain value that several threads read and write without a
// lock, every access a relaxed atomic load or store (std::atomic_ref). Used
// where a stale value, or a record whose fields come from two different
// writers, is harmless because the reader checks what it takes: the shared
// hash tables, the stop flags, the node counters that the reports add up.
//
// On the processors we build for a relaxed access is an ordinary load or store;
// what it buys is a program without data races in the C++ sense, so that the
// compiler keeps every access and the thread sanitizer can check the rest.
//
// The type stays trivially copyable, so records holding it can still be
// cleared and copied whole where one thread owns them (between searches, in
// tests). Copying one shared Relaxed into another would be such a plain copy:
// assign the value (a.store(b.load()) or a = T(b)) instead, and never chain
// assignments (a = b = v).
#pragma once

#include <atomic>

template <class T> struct Relaxed {
    T raw;

    operator T() const { return load(); }
    T load() const {
        return std::atomic_ref<T>(const_cast<T&>(raw)).load(std::memory_order_relaxed);
    }
    void store(T v) { std::atomic_ref<T>(raw).store(v, std::memory_order_relaxed); }

    Relaxed& operator=(T v) {
        store(v);
        return *this;
    }

    // Atomic read-modify-writes: correct with any number of writers, at the
    // price of a locked instruction each.
    Relaxed& operator++() {
        std::atomic_ref<T>(raw).fetch_add(1, std::memory_order_relaxed);
        return *this;
    }
    T operator++(int) { return std::atomic_ref<T>(raw).fetch_add(1, std::memory_order_relaxed); }
    Relaxed& operator--() {
        std::atomic_ref<T>(raw).fetch_sub(1, std::memory_order_relaxed);
        return *this;
    }
    T operator--(int) { return std::atomic_ref<T>(raw).fetch_sub(1, std::memory_order_relaxed); }

    // Adding by the value's only writer (other threads only read it): a load
    // and a store, as cheap as a plain add, for the counters of the hot paths.
    // With a second writer an update could be lost.
    void add_by_owner(T d) { store(T(load() + d)); }
};
