// Character lists: iteration, lookup by ordinal and by text, appending and
// the two deletions, each as a table of lists and expected results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/charlist.h"
#include "runtime/messages.h"
#include "numbered.h"

namespace keb {
namespace {

// A list field of `size` bytes: the text, blanks, a NUL last.
std::vector<char> listfield(const std::string& text, int size) {
    std::vector<char> f(static_cast<size_t>(size), ' ');
    for (size_t i = 0; i < text.size() && i + 1 < f.size(); ++i) f[i] = text[i];
    f.back() = '\0';
    return f;
}

// Positions 1..S-1 as a string, trailing blanks kept.
std::string body(const std::vector<char>& f) { return std::string(f.data(), f.size() - 1); }

std::string padded(const std::string& text, int size) { return body(listfield(text, size)); }

std::vector<std::string> items(const std::vector<char>& f) {
    std::vector<std::string> out;
    int first = 0, last = 0;
    while (lnxtcl(f.data(), static_cast<int>(f.size()), &first, &last))
        out.push_back(std::string(f.data() + first - 1, static_cast<size_t>(last - first + 1)));
    return out;
}

TEST(CharList, Iteration) {
    struct Case {
        std::string list;
        int size;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", 10, {}},
        {"", 2, {}},
        {" A B C", 10, {"A", "B", "C"}},
        {" A   B   C", 14, {"A", "B", "C"}},       // runs of delimiters are skipped
        {"    ONE TWO", 16, {"ONE", "TWO"}},      // leading delimiters too
        {" AB CD EFG", 11, {"AB", "CD"}},         // EFG reaches position S-1: no item
        {" AB CD EFG", 12, {"AB", "CD", "EFG"}},
        {"XabXc dXX", 11, {"ab", "c d"}},         // the first character is the delimiter
        // long runs of delimiters, skipped a block at a time, with items on
        // either side of a block's edge and one that ends the field
        {" A" + std::string(61, ' ') + "BC" + std::string(33, ' ') + "D", 100, {"A", "BC"}},
        {" A" + std::string(61, ' ') + "BC" + std::string(33, ' ') + "D", 101, {"A", "BC", "D"}},
        {std::string(41, 'X').append(" y").append(40, 'X'), 90, {" y"}},
    };
    for (const Case& c : cases) {
        auto f = listfield(c.list, c.size);
        EXPECT_EQ(items(f), c.expected) << "'" << c.list << "' size " << c.size;
    }
}

TEST(CharList, NthItem) {
    auto f = listfield(" AB   CD EF", 20);
    struct Case {
        int n;
        int ok, first, last;
    };
    const std::vector<Case> cases = {{1, 1, 2, 3}, {2, 1, 7, 8}, {3, 1, 10, 11}, {4, 0, 0, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        int first = -1, last = -1;
        int ok = lnumcl(f.data(), 20, c.n, &first, &last);
        EXPECT_EQ(ok, c.ok) << c.n;
        if (c.ok) {
            EXPECT_EQ(first, c.first) << c.n;
            EXPECT_EQ(last, c.last) << c.n;
        }
    }
    auto empty = listfield("", 30);
    int first = 0, last = 0;
    EXPECT_EQ(lnumcl(empty.data(), 30, 1, &first, &last), 0);
}

// Look-ups in any order give what a walk from the start gives: forward
// steps, the same item again, a step back, past the end and back again.
TEST(CharList, WalkKeepsItsPlace) {
    auto f = listfield(" AB   CD EF  GHI", 30);
    ListWalk walk(f.data(), 30);
    for (int n : {1, 2, 2, 3, 4, 5, 3, 1, 0, 4, 6, 2, 3}) {
        int first = -1, last = -1, wfirst = -1, wlast = -1;
        const int ok = lnumcl(f.data(), 30, n, &first, &last);
        EXPECT_EQ(walk.item(n, &wfirst, &wlast), ok) << n;
        if (ok) {
            EXPECT_EQ(wfirst, first) << n;
            EXPECT_EQ(wlast, last) << n;
            EXPECT_EQ(walk.text(n), std::string(f.data() + first - 1, static_cast<size_t>(last - first + 1)));
        } else {
            EXPECT_EQ(walk.text(n), "") << n;
        }
    }
    // An item deleted under the walk: after restart the number gives the
    // item that took its place.
    EXPECT_EQ(walk.text(2), "CD");
    ASSERT_EQ(fndelcl(f.data(), 30, 2), 1);
    walk.restart();
    EXPECT_EQ(walk.text(2), "EF");
    EXPECT_EQ(walk.text(3), "GHI");
    EXPECT_EQ(walk.text(4), "");
}

TEST(CharList, FindByText) {
    auto f = listfield(" ALPHA BETA AL BETAX", 30);
    struct Case {
        std::string entry;
        int ordinal, first, last;
    };
    const std::vector<Case> cases = {
        {"BETA", 2, 8, 11},
        {"AL", 3, 13, 14},      // not the prefix of ALPHA
        {"BETAX", 4, 16, 20},
        {"ALPH", 0, 0, 0},      // a prefix of an item
        {"ALPHAS", 0, 0, 0},    // an item is a prefix of it
        {"GAMMA", 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto e = listfield(c.entry, 9);
        int first = -1, last = -1;
        EXPECT_EQ(nfndcl(f.data(), 30, e.data(), 9, &first, &last), c.ordinal) << c.entry;
        EXPECT_EQ(last, c.last) << c.entry;
        if (c.ordinal) { EXPECT_EQ(first, c.first) << c.entry; }
    }
}

TEST(CharList, Append) {
    struct Case {
        std::string list;
        int size;
        std::string entry;
        std::string expected;
        int nerr;
    };
    const std::vector<Case> cases = {
        {"", 12, "ABC", " ABC", 0},
        {" ABC", 12, "DEF", " ABC DEF", 0},          // p + n + 3 = 10 <= 11
        {" ABC   ", 12, "D", " ABC D", 0},           // one delimiter after the last item
        {" ABC DEF", 12, "G", " ABC DEF", 920},      // 8 + 1 + 3 = 12 > 11
        {" ABC DEF", 13, "G", " ABC DEF G", 0},      // 12 <= 12
        {" ABC", 12, "", " ABC", 0},                 // an empty entry changes nothing
        {"", 20, "A B", "", 920},                    // holds the delimiter
        {"XXXXXXXXXXX", 12, "a b", "Xa bXXXXXXX", 0},  // blanks are text under another delimiter
        {"XXXXXXXXXXX", 12, "aXb", "XXXXXXXXXXX", 920},
    };
    for (const Case& c : cases) {
        auto f = listfield(c.list, c.size);
        auto e = listfield(c.entry, 17);
        int nerr = -1;
        clrmsg();
        putcl(f.data(), c.size, e.data(), 17, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.list << " + " << c.entry;
        EXPECT_EQ(body(f), padded(c.expected, c.size)) << c.list << " + " << c.entry;
        if (c.nerr) { EXPECT_EQ(cmmsg.msgnum, 920); }
        // The same append from a kept end, which then stands where the
        // list's text now ends.
        auto g = listfield(c.list, c.size);
        int last = lastcl(g.data(), c.size), again = -1;
        clrmsg();
        putclafter(g.data(), c.size, e.data(), 17, &last, &again);
        EXPECT_EQ(again, c.nerr) << c.list << " + " << c.entry;
        EXPECT_EQ(body(g), body(f)) << c.list << " + " << c.entry;
        EXPECT_EQ(last, lastcl(g.data(), c.size)) << c.list << " + " << c.entry;
    }
    clrmsg();
}

// Item after item from a kept end gives the list putcl gives, across the
// padding of a large list.
TEST(CharList, AppendFromAKeptEnd) {
    constexpr int size = 4001;
    auto a = listfield("", size), b = listfield("", size);
    int last = lastcl(b.data(), size);
    EXPECT_EQ(last, 0);
    for (int i = 0; i < 300; ++i) {
        auto e = listfield(numbered("f", i * 37) + ".keb", 17);
        int n1 = -1, n2 = -1;
        putcl(a.data(), size, e.data(), 17, &n1);
        putclafter(b.data(), size, e.data(), 17, &last, &n2);
        ASSERT_EQ(n1, n2) << i;
    }
    EXPECT_EQ(body(a), body(b));
    EXPECT_EQ(last, lastcl(b.data(), size));
    clrmsg();
}

TEST(CharList, DeleteByOrdinal) {
    struct Case {
        std::string list;
        int size;
        int n;
        int ok;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {" AB CD EF", 12, 2, 1, " AB EF"},
        {" AB CD EF", 12, 1, 1, " CD EF"},
        {" AB CD EF", 12, 3, 1, " AB CD"},
        {" AB", 8, 1, 1, ""},                          // the only item
        {" AB CD", 10, 3, 0, " AB CD"},                // absent: unchanged
        {"XABXCDXEFX", 11, 2, 1, "XABXEFX   "},        // the freed end becomes blanks
    };
    for (const Case& c : cases) {
        auto f = listfield(c.list, c.size);
        EXPECT_EQ(fndelcl(f.data(), c.size, c.n), c.ok) << c.list << " #" << c.n;
        EXPECT_EQ(body(f), padded(c.expected, c.size)) << c.list << " #" << c.n;
    }
}

TEST(CharList, DeleteByText) {
    struct Case {
        std::string list;
        int size;
        std::string entry;
        int ok;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {" AB CD EF", 12, "CD", 1, " AB EF"},
        {" AB CD EF", 12, "AB", 1, " CD EF"},
        {" AB CD EF", 12, "EF", 1, " AB CD"},
        {" AB CD EF", 12, "C", 0, " AB CD EF"},        // no item equal to it
        {" AB CD EF", 12, "GH", 0, " AB CD EF"},
        {" ABCDEFGHIJ", 12, "ABCDEFGHIJ", 0, " ABCDEFGHIJ"},  // ends at S-1: no item
        {"XABXCDXEFX", 11, "CD", 1, "XABXEFXXXX"},     // the freed end becomes delimiters
        {"XABXCDX", 8, "CD", 1, "XABXXXX"},            // nothing after the item's delimiter
    };
    for (const Case& c : cases) {
        auto f = listfield(c.list, c.size);
        auto e = listfield(c.entry, 12);
        EXPECT_EQ(ldelcl(f.data(), c.size, e.data(), 12), c.ok) << c.list << " - " << c.entry;
        EXPECT_EQ(body(f), padded(c.expected, c.size)) << c.list << " - " << c.entry;
    }
}

}  // namespace
}  // namespace keb
