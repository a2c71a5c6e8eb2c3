#include "runtime/charlist.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/cpupath.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

// Character at 1-based position p of the list, positions 1..size-1 only.
inline char at(const char* list, int p) { return list[p - 1]; }

// The first position from p to end whose character is not the delimiter k,
// or end + 1. Lists are mostly padding after their last item, so the run is
// compared 32 bytes at a time before the last few one by one.
int skipdelims(const char* list, int p, int end, char k) {
    const std::uint64_t pattern = 0x0101010101010101ULL * static_cast<unsigned char>(k);
    while (p + 31 <= end) {
        std::uint64_t w[4];
        std::memcpy(w, list + p - 1, sizeof w);
        if (((w[0] ^ pattern) | (w[1] ^ pattern) | (w[2] ^ pattern) | (w[3] ^ pattern)) != 0) break;
        p += 32;
    }
    while (p <= end && at(list, p) == k) ++p;
    return p;
}

// Compares the entry with the list characters from position `first` over
// max(entry length, item length) characters, never looking outside either
// field. For entries without the delimiter this is plain equality.
bool matches(const char* list, int size, int first, int last, const char* entry, int entrysize) {
    int n = indexb(entry, entrysize);
    int m = last - first + 1;
    int count = std::max(n, m);
    for (int i = 0; i < count; ++i) {
        int p = first + i;
        if (p > size - 1 || i >= entrysize - 1) return false;
        if (entry[i] != at(list, p)) return false;
    }
    return true;
}

// Finds the first item equal to the entry: its ordinal and positions.
int find(const char* list, int size, const char* entry, int entrysize, int* first, int* last) {
    int f = 0, l = 0, ordinal = 0;
    while (lnxtcl(list, size, &f, &l)) {
        ++ordinal;
        if (matches(list, size, f, l, entry, entrysize)) {
            *first = f;
            *last = l;
            return ordinal;
        }
    }
    return 0;
}

}  // namespace

int lnxtcl(const char* list, int size, int* first, int* last) {
    int end = size - 1;  // the last position that takes part
    if (end < 2) {
        *last = 0;
        return 0;
    }
    char k = at(list, 1);
    int p = skipdelims(list, *first <= 0 ? 2 : *last + 2, end, k);
    *first = p;
    if (p <= end) {
        const void* hit = std::memchr(list + p - 1, k, static_cast<size_t>(end - p + 1));
        if (hit != nullptr) {
            *last = static_cast<int>(static_cast<const char*>(hit) - list);
            return 1;
        }
    }
    *last = 0;
    return 0;
}

int lnumcl(const char* list, int size, int n, int* first, int* last) {
    *first = 0;
    *last = 0;
    if (n < 1) return 0;
    for (int i = 1; i <= n; ++i) {
        if (!lnxtcl(list, size, first, last)) return 0;
    }
    return 1;
}

int ListWalk::item(int n, int* first, int* last) {
    if (n < 1) {
        *first = 0;
        *last = 0;
        return 0;
    }
    if (n_ == 0 || n < n_) {
        n_ = 0;
        first_ = 0;
        last_ = 0;
    }
    while (n_ < n) {
        if (!lnxtcl(list_, size_, &first_, &last_)) {
            n_ = 0;
            *first = first_;
            *last = 0;
            return 0;
        }
        ++n_;
    }
    *first = first_;
    *last = last_;
    return 1;
}

std::string ListWalk::text(int n) {
    int first = 0, last = 0;
    if (!item(n, &first, &last)) return std::string();
    return std::string(list_ + first - 1, static_cast<size_t>(last - first + 1));
}

int nfndcl(const char* list, int size, const char* entry, int entrysize, int* first, int* last) {
    *first = 0;
    *last = 0;
    return find(list, size, entry, entrysize, first, last);
}

namespace {

// From position i (1-based) down, the positions that hold the delimiter k
// skipped 256 at a time: the position where the first run of 256 ends that
// holds another character, or below 256. Built for AVX2 as well, taken
// where the machine runs it (runtime/cpupath.h).
[[gnu::always_inline]] inline int skipbackin(const char* list, int i, char k) {
    using Bytes = unsigned char __attribute__((vector_size(32)));
    const Bytes pattern = Bytes{} + static_cast<unsigned char>(k);
    while (i >= 256) {
        const char* p = list + i - 256;
        Bytes other = Bytes{};
        for (int j = 0; j < 8; ++j) {
            Bytes w;
            std::memcpy(&w, p + 32 * j, sizeof w);
            other |= w ^ pattern;
        }
        std::uint64_t words[4];
        std::memcpy(words, &other, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) != 0) break;
        i -= 256;
    }
    return i;
}
[[gnu::target("avx2")]] int skipbackwide(const char* list, int i, char k) { return skipbackin(list, i, k); }
int skipback(const char* list, int i, char k) {
    return cpupath() == Cpu::avx2 ? skipbackwide(list, i, k) : skipbackin(list, i, k);
}

}  // namespace

int lastcl(const char* list, int size) {
    const int end = size - 1;
    if (end < 1) return 0;
    const char k = at(list, 1);
    // The list is mostly padding after its last item: skip it 256 positions
    // at a time, then 32 (appending many names one by one stays cheap).
    const std::uint64_t pattern = 0x0101010101010101ULL * static_cast<unsigned char>(k);
    int i = skipback(list, end, k);
    while (i >= 32) {
        std::uint64_t w[4];
        std::memcpy(w, list + i - 32, sizeof w);
        if (((w[0] ^ pattern) | (w[1] ^ pattern) | (w[2] ^ pattern) | (w[3] ^ pattern)) != 0) break;
        i -= 32;
    }
    for (; i >= 1; --i)
        if (at(list, i) != k) return i;
    return 0;
}

void putclafter(char* list, int size, const char* entry, int entrysize, int* last, int* nerr) {
    *nerr = 0;
    const int end = size - 1;
    const int n = indexb(entry, entrysize);
    if (n <= 0 || end < 1) return;
    const char k = at(list, 1);
    std::string text(entry, static_cast<size_t>(n));
    if (text.find(k) != std::string::npos) {
        *nerr = 920;
        setmsg("ERROR", *nerr);
        apcmsg(text);
        return;
    }
    const int p = *last;
    if (p + n + 3 > end) {
        *nerr = 920;
        setmsg("ERROR", *nerr);
        apcmsg(text);
        return;
    }
    std::memcpy(list + p + 1, text.data(), static_cast<size_t>(n));
    *last = p + 1 + n;
}

void putcl(char* list, int size, const char* entry, int entrysize, int* nerr) {
    int last = lastcl(list, size);
    putclafter(list, size, entry, entrysize, &last, nerr);
}

int fndelcl(char* list, int size, int n) {
    int first = 0, last = 0;
    if (!lnumcl(list, size, n, &first, &last)) return 0;
    int end = size - 1;
    // From the delimiter after the item to the end, moved onto the
    // delimiter before it.
    int count = end - last;
    std::memmove(list + first - 2, list + last, static_cast<size_t>(count));
    int freed = last - first + 2;
    std::memset(list + end - freed, ' ', static_cast<size_t>(freed));
    return 1;
}

int ldelcl(char* list, int size, const char* entry, int entrysize) {
    int first = 0, last = 0;
    if (!find(list, size, entry, entrysize, &first, &last)) return 0;
    int end = size - 1;
    char k = at(list, 1);
    // The matched text may run past the item when the entry holds the
    // delimiter; the whole matched text is what goes.
    int n = std::max(indexb(entry, entrysize), last - first + 1);
    int stop = first + n - 1;       // last matched position
    int from = stop + 2;            // after the delimiter that follows it
    int count = from <= end ? end - from + 1 : 0;
    if (count > 0) std::memmove(list + first - 1, list + from - 1, static_cast<size_t>(count));
    int fill_from = first + count;  // 1-based
    if (fill_from <= end)
        std::memset(list + fill_from - 1, k, static_cast<size_t>(end - fill_from + 1));
    return 1;
}

}  // namespace keb
