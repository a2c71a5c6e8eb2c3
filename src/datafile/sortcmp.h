// Comparisons and the stable index sort that SORT orders the data files
// with. Each comparison takes two elements by address and gives 1 when the
// first must come before the second, else 0.
#pragma once

namespace keb {

using SortCompare = int (*)(const void*, const void*);

// Elements are pointers to NUL-terminated texts, compared byte by byte.
int LessThanStrg(const void* a, const void* b);
int GreaterThanStrg(const void* a, const void* b);
// Elements are ints.
int LessThanLong(const void* a, const void* b);
int GreaterThanLong(const void* a, const void* b);
// Elements are floats. A value that is not a number comes before every
// number in ascending order and after every number in descending order.
int LessThanFloat(const void* a, const void* b);
int GreaterThanFloat(const void* a, const void* b);

// 1 when the value compares neither below, above nor equal to 1.0.
int isNaN(float value);

// Fills index[0 .. count-1] with the 0-based positions of the `count`
// elements of `size` bytes at `base` in the order the comparison gives;
// equal elements keep their order (a stable insertion sort).
void Index(const void* base, int count, int size, SortCompare before, int* index);

}  // namespace keb
