// The comparisons and the index sort behind SORT.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "datafile/sortcmp.h"

namespace keb {
namespace {

// Checks the sort that puts positions, not keys, in order. Index gets the keys, their count and
// size and a comparison, and fills an array with zero-based positions while the keys stay where
// they are. The order helper wraps this for floats.
const float nan = std::numeric_limits<float>::quiet_NaN();

std::vector<int> order(const std::vector<float>& v, SortCompare before) {
    std::vector<int> index(v.size());
    Index(v.data(), static_cast<int>(v.size()), sizeof(float), before, index.data());
    return index;
}

// NaN is neither less nor greater than any number, so a bare < would give no consistent order; the
// comparisons have to place it themselves.
TEST(SortCompare, NotANumberSortsFirstAscendingAndLastDescending) {
    const std::vector<float> v = {3.0f, nan, -1.0f, 2.0f, nan, 0.0f};
    EXPECT_EQ(order(v, LessThanFloat), (std::vector<int>{1, 4, 2, 5, 3, 0}));
    EXPECT_EQ(order(v, GreaterThanFloat), (std::vector<int>{0, 3, 5, 2, 1, 4}));
    EXPECT_EQ(isNaN(nan), 1);
    EXPECT_EQ(isNaN(1.0f), 0);
    EXPECT_EQ(isNaN(-std::numeric_limits<float>::infinity()), 0);
}

// Descending is not the ascending result reversed: the three 1s keep the order 1, 3, 5 both ways.
TEST(SortCompare, EqualKeysKeepTheirOrderBothWays) {
    const std::vector<int> keys = {2, 1, 2, 1, 3, 1};
    std::vector<int> up(keys.size()), down(keys.size());
    Index(keys.data(), 6, sizeof(int), LessThanLong, up.data());
    Index(keys.data(), 6, sizeof(int), GreaterThanLong, down.data());
    EXPECT_EQ(up, (std::vector<int>{1, 3, 5, 0, 2, 4}));
    EXPECT_EQ(down, (std::vector<int>{4, 0, 2, 1, 3, 5}));
}

// Capital B has a lower byte value than a, so it comes first.
TEST(SortCompare, TextsCompareByteByByte) {
    const std::vector<const char*> names = {"b", "B", "ab", "b", "a"};
    std::vector<int> up(names.size()), down(names.size());
    Index(names.data(), 5, sizeof(const char*), LessThanStrg, up.data());
    Index(names.data(), 5, sizeof(const char*), GreaterThanStrg, down.data());
    EXPECT_EQ(up, (std::vector<int>{1, 4, 2, 0, 3}));
    EXPECT_EQ(down, (std::vector<int>{0, 3, 2, 4, 1}));
}

TEST(SortCompare, EmptyAndSingleListsNeedNoComparison) {
    // The -1 shows that a count of 0 writes nothing.
    int index[1] = {-1};
    Index(nullptr, 0, sizeof(float), LessThanFloat, index);
    EXPECT_EQ(index[0], -1);
    const float one = 5.0f;
    Index(&one, 1, sizeof(float), LessThanFloat, index);
    EXPECT_EQ(index[0], 0);
}

}  // namespace
}  // namespace keb
