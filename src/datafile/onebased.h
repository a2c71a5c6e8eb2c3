// A 1-based view of an array, for tables that the program numbers from 1.
#pragma once

namespace keb {

template <class T>
struct OneBased {
    T* base;
    T& operator[](int i) const { return base[i - 1]; }
};

}  // namespace keb
