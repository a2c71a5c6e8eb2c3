// Fixed-length text fields: blank-padded characters with a NUL in the last
// byte. Measuring routines take the field size S (terminator included);
// copying routines take the character count N and write the NUL at index N.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace keb {

int indexa(const char* s, int size, int kchar, int lforward, int loccur);
int indexb(const char* s, int size);
int indexc(const char* s, int size, int kchar);
void modcase(int lupper, const char* input, int nchar, char* output);
// What modcase does to eight characters held in a word, when they hold no
// quote: every letter of the other case changed (bytes above 127 are no
// letters).
constexpr std::uint64_t casechange8(std::uint64_t w, bool upper) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const std::uint64_t first = (upper ? 'a' : 'A') * ones, past = ((upper ? 'z' : 'Z') + 1) * ones;
    const std::uint64_t low7 = w & ~highs;
    // High bit of each byte: at or above the first letter, at or above the
    // one past the last.
    const std::uint64_t atleast = (low7 + (highs - first)) & highs;
    const std::uint64_t beyond = (low7 + (highs - past)) & highs;
    return w ^ ((atleast & ~beyond & ~w & highs) >> 2);  // 0x80 >> 2 is the case bit 0x20
}
// Eight characters held in a word hold a quote (an apostrophe or a double
// quote), which modcase steps through one character at a time.
constexpr bool quotein8(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto haszero = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
    return haszero(w ^ ('"' * ones)) || haszero(w ^ ('\'' * ones));
}
void upcase(const char* input, int nchar, char* output, int outsize);
char* fstrncpy(char* to, int n, const char* from, int m);
char* subscpy(char* to, int first, int last, int n, const char* from);
char* strlcpy(char* to, const char* from, int n);
void crname(char* path, int size, char kdelim, const char* name, int namesize, int* nerr);
int lequal(const char* word, int wordsize, const char* list, int width, int count, int* index);
int nequal(const char* name, const char* list, int width, int count);
char* terminate(char* s);
void wrlist(const char* list, int width, int count);

// Helpers for code that keeps its text in std::string: the significant text
// of a field, and storing a string into a field of size S with blank fill.
std::string fieldtext(const char* s, int size);
void setfield(char* field, int size, std::string_view text);

// A copy of s with the letters a-z upper-cased (no other character changes).
std::string uppertext(std::string s);

// Copies n characters (the two places do not overlap): a short text, as
// most words and lines of commands are, in a few moves of its own rather
// than through a call; nothing outside the n characters is read or written.
inline void movechars(char* to, const char* from, std::size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        std::uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// Whether n characters at a and at b are the same, short texts compared
// the same way as movechars copies them.
inline bool samechars(const char* a, const char* b, std::size_t n) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) {
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&a1, a + n - 8, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&b1, b + n - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Sets n bytes to c, a short run in a few stores of its own.
inline void fillbytes(unsigned char* to, unsigned char c, std::size_t n) {
    if (n > 16) {
        std::memset(to, c, n);
    } else if (n >= 8) {
        const std::uint64_t w = 0x0101010101010101ULL * c;
        std::memcpy(to, &w, 8);
        std::memcpy(to + n - 8, &w, 8);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = c;
    }
}

// A std::string as a NUL-terminated field for the routines above: data()
// and size(), the size counting the terminator.
struct CField {
    std::vector<char> bytes;
    explicit CField(const std::string& s) : bytes(s.begin(), s.end()) { bytes.push_back('\0'); }
    const char* data() const { return bytes.data(); }
    int size() const { return static_cast<int>(bytes.size()); }
};

// An empty string for the length of a scope, holding the room that `room`
// kept from the last scope, and giving its room back to `room` at the end:
// lines and texts made over and over take no fresh allocations. A scope
// opened inside another that holds the same room starts from no room at
// all, and both give back what they had.
class KeptRoom {
public:
    explicit KeptRoom(std::string& room) : room_(room) {
        text.swap(room_);
        text.clear();
    }
    ~KeptRoom() { text.swap(room_); }
    KeptRoom(const KeptRoom&) = delete;
    KeptRoom& operator=(const KeptRoom&) = delete;

    std::string text;

private:
    std::string& room_;
};

}  // namespace keb
