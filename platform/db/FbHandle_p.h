#pragma once

#include <firebird/Interface.h>

#include <utility>

namespace db {

Firebird::IMaster* master();
Firebird::IUtil* util();

// Owns one reference to a Firebird interface. Calls that end the object on the
// server (detach, commit, free, close) release it themselves: forget() it afterwards.
template <class T> class FbHandle {
public:
    FbHandle() = default;
    explicit FbHandle(T* object) : ptr(object) {}
    FbHandle(const FbHandle&) = delete;
    FbHandle& operator=(const FbHandle&) = delete;
    FbHandle(FbHandle&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    FbHandle& operator=(FbHandle&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.ptr, nullptr));
        return *this;
    }
    ~FbHandle() { reset(); }

    void reset(T* object = nullptr) {
        if (ptr)
            ptr->release();
        ptr = object;
    }
    void forget() { ptr = nullptr; }
    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }

private:
    T* ptr = nullptr;
};

// A status vector whose errors are thrown as Firebird::FbException.
class Status {
public:
    Status() : wrapper(master()->getStatus()) {}
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    ~Status() { wrapper.dispose(); }
    Firebird::ThrowStatusWrapper* get() { return &wrapper; }

private:
    Firebird::ThrowStatusWrapper wrapper;
};

} // namespace db
