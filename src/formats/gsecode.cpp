#include "formats/gsecode.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace keb {

namespace {

constexpr int kModulus = 100000000;
constexpr uint32_t kMaxMagnitude = 134217727;  // 2^27 - 1, the most six CM6 characters carry here
constexpr char kAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Wrapping 32-bit arithmetic: the format's integers overflow as two's
// complement does; done on unsigned values, it is defined.
inline int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }
inline uint32_t bits(int32_t v) { return static_cast<uint32_t>(v); }

// The position of a character in the CM6 alphabet (modulo 128); a
// character outside it counts as 0.
constexpr std::array<unsigned char, 128> kPositions = [] {
    std::array<unsigned char, 128> table{};
    for (int k = 0; k < 64; ++k) table[static_cast<unsigned char>(kAlphabet[k])] = static_cast<unsigned char>(k);
    return table;
}();

int cm6position(unsigned char c) { return kPositions[c & 127]; }

bool push(std::vector<int32_t>* values, int32_t v) {
    try {
        values->push_back(v);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The adjust marker: the previous value moves 32 towards zero's other side
// as the format defines (down from zero or above, up from below zero).
void adjust(std::vector<int32_t>* values) {
    int32_t& prev = values->back();
    prev = prev >= 0 ? wrap(bits(prev) - 32u) : wrap(bits(prev) + 32u);
}

// The 7-bit and 8-bit forms differ only in their mark bits.
int dcompbits(const char* text, std::vector<int32_t>* values, unsigned modulus, const char* who) {
    const unsigned more = modulus / 2;      // continuation mark
    const unsigned sign = modulus / 4;      // negative mark of the first unit
    const unsigned firstData = sign - 1;    // data bits of the first unit
    const unsigned nextData = more - 1;     // data bits of the further units
    int dataBits = 0;
    for (unsigned b = nextData; b != 0; b >>= 1) ++dataBits;
    values->clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    auto unit = [&](unsigned char c) { return static_cast<unsigned>(c) % modulus; };
    while (*p != '\0') {
        const unsigned c = unit(*p++);
        if (c == more) {
            // A marker, when the next unit says so.
            const unsigned n = *p != '\0' ? unit(*p) : 0;
            if (*p != '\0' && n == more) break;  // end of data
            if (*p != '\0' && n < 16) {
                // An adjust marker before any value has nothing to adjust:
                // the data end there.
                if (values->empty()) break;
                adjust(values);
                ++p;
                continue;
            }
        }
        uint64_t v = c & firstData;
        const bool negative = (c & sign) != 0;
        bool cont = (c & more) != 0;
        bool cut = false;
        while (cont) {
            if (*p == '\0') {
                cut = true;
                break;
            }
            const unsigned n = unit(*p++);
            v = (v << dataBits) | (n & nextData);
            cont = (n & more) != 0;
            if (v > 0xFFFFFFFFull) {
                cut = true;
                break;
            }
        }
        if (cut) break;  // a value cut off, or one wider than 32 bits, ends the data
        const uint32_t m = static_cast<uint32_t>(v);
        if (!push(values, wrap(negative ? 0u - m : m))) {
            std::fprintf(stderr, "%s: memory allocation error.\n", who);
            return -1;
        }
    }
    return static_cast<int>(values->size());
}

}  // namespace

int CheckSumFromIntArray(const int32_t* values, int count) {
    int sum = 0;
    for (int i = 0; i < count; ++i) sum = CheckSumStep(sum, values[i]);
    return sum < 0 ? -sum : sum;
}

int32_t* takeDiff(int32_t* values, int count) {
    if (count < 2) return values;
    for (int i = count - 1; i >= 2; --i)
        values[i] = wrap(bits(values[i]) - 2u * bits(values[i - 1]) + bits(values[i - 2]));
    values[1] = wrap(bits(values[1]) - 2u * bits(values[0]));
    return values;
}

int32_t* remdif1(int32_t* values, int count) {
    for (int i = 1; i < count; ++i) values[i] = wrap(bits(values[i]) + bits(values[i - 1]));
    return values;
}

int room(int* written, int* size, char** text) {
    if (*size - *written > 1) return 0;
    char* grown = static_cast<char*>(std::realloc(*text, static_cast<size_t>(*size) + 81));
    if (grown == nullptr) {
        (*text)[*written] = '\0';
        return 1;
    }
    *text = grown;
    *size += 81;
    (*text)[(*written)++] = '\n';
    return 0;
}

int cmprs6(int count, const int32_t* values, char** text) {
    int size = 81;
    *text = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (*text == nullptr) return -1;
    int written = 0;
    int lineStart = 0;
    auto put = [&](int position) {
        const int before = written;
        if (room(&written, &size, text) != 0) return false;
        if (written != before) lineStart = written;
        (*text)[written++] = kAlphabet[position];
        return true;
    };
    static const uint32_t divisors[] = {33554432, 1048576, 32768, 1024, 32};
    static const uint32_t thresholds[] = {16777216, 524288, 16384, 512, 16};
    for (int i = 0; i < count; ++i) {
        const bool negative = values[i] < 0;
        uint32_t m = negative ? 0u - bits(values[i]) : bits(values[i]);
        if (m > kMaxMagnitude) m = kMaxMagnitude;
        bool first = true;
        bool started = false;
        for (int k = 0; k < 5; ++k) {
            if (m < thresholds[k] && !started) continue;
            int position = static_cast<int>(m / divisors[k]) + 32;
            if (first && negative) position += 16;
            if (!put(position)) return 1;
            first = false;
            started = true;
            m %= divisors[k];
        }
        int position = static_cast<int>(m);
        if (first && negative) position += 16;
        if (!put(position)) return 1;
    }
    // The last line is filled with blanks to its 80 characters.
    while (written - lineStart < 80) {
        if (written == size - 1) {
            char* grown = static_cast<char*>(std::realloc(*text, static_cast<size_t>(size) + 81));
            if (grown == nullptr) {
                (*text)[written] = '\0';
                return 1;
            }
            *text = grown;
            size += 81;
        }
        (*text)[written++] = ' ';
    }
    (*text)[written] = '\0';
    return 0;
}

void Cm6Stream::feed(const char* text, std::size_t length) {
    for (const char* p = text; p < text + length && !ended_; ++p) {
        // Line ends are skipped wherever they stand; a blank ends the data.
        if (*p == '\n' || *p == '\r') continue;
        if (*p == ' ' || *p == '\0') {
            ended_ = true;
            break;
        }
        const int c = cm6position(static_cast<unsigned char>(*p));
        if (!open_) {
            negative_ = (c & 16) != 0;
            value_ = static_cast<uint32_t>(c & 15);
        } else {
            value_ = (value_ << 5) | static_cast<uint32_t>(c & 31);
        }
        open_ = (c & 32) != 0;
        if (open_) continue;
        if (count_ < room_) values_[count_] = wrap(negative_ ? 0u - value_ : value_);
        ++count_;
    }
}

int dcomp6(const char* text, std::vector<int32_t>* values) {
    values->clear();
    const std::size_t length = std::strlen(text);
    Cm6Stream counting(nullptr, 0);
    counting.feed(text, length);
    try {
        values->resize(static_cast<std::size_t>(counting.count()));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "dcomp6: malloc error.\n");
        return -1;
    }
    Cm6Stream filling(values->data(), counting.count());
    filling.feed(text, length);
    return filling.count();
}

int dcomp7(const char* text, std::vector<int32_t>* values) { return dcompbits(text, values, 128, "dcomp7"); }

int dcomp8(const char* text, std::vector<int32_t>* values) { return dcompbits(text, values, 256, "dcomp8"); }

}  // namespace keb
