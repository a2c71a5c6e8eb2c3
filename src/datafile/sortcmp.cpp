/*
 * Strict before-tests for texts, ints and floats, each giving 0 for equal elements, and an
 * insertion sort that calls one of them and moves positions only, leaving the caller's elements in
 * place.
 */
#include "datafile/sortcmp.h"

#include <cstring>

namespace keb {

namespace {

template <class T>
T element(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// A NaN fails all three comparisons; an infinity passes one and gives 0.
int isNaN(float value) { return !(value < 1.0f) && !(value > 1.0f) && !(value == 1.0f); }

int LessThanStrg(const void* a, const void* b) {
    return std::strcmp(element<const char*>(a), element<const char*>(b)) < 0;
}

int GreaterThanStrg(const void* a, const void* b) {
    return std::strcmp(element<const char*>(a), element<const char*>(b)) > 0;
}

int LessThanLong(const void* a, const void* b) { return element<int>(a) < element<int>(b); }

int GreaterThanLong(const void* a, const void* b) { return element<int>(a) > element<int>(b); }

int LessThanFloat(const void* a, const void* b) {
    const float x = element<float>(a), y = element<float>(b);
    // Two NaNs give 0 both ways, so they count as equal.
    return x < y || (isNaN(x) && !isNaN(y));
}

int GreaterThanFloat(const void* a, const void* b) {
    const float x = element<float>(a), y = element<float>(b);
    return x > y || (isNaN(y) && !isNaN(x));
}

void Index(const void* base, int count, int size, SortCompare before, int* index) {
    const char* p = static_cast<const char*>(base);
    auto at = [&](int k) { return p + static_cast<long>(k) * size; };
    for (int k = 0; k < count; ++k) index[k] = k;
    for (int i = 1; i < count; ++i) {
        int j = i;
        // Elements 3, 1, 2 give index 1, 0, 2 after i = 1 and 1, 2, 0 after i = 2.
        while (j > 0 && before(at(i), at(index[j - 1]))) {
            index[j] = index[j - 1];
            --j;
        }
        index[j] = i;
    }
}

}  // namespace keb
