#include "runtime/fixedtext.h"

#include <cstdint>
#include <cstdio>
#include <bit>
#include <cstring>
#include <span>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/messages.h"
#ifndef KEB_USER_LIBRARY
#include "runtime/terminal.h"
#endif

namespace keb {

int indexa(const char* s, int size, int kchar, int lforward, int loccur) {
    int n = size - 1;
    if (n <= 0) n = 1;
    const char k = static_cast<char>(kchar);
    if (lforward) {
        for (int i = 0; i < n; ++i)
            if ((s[i] == k) == (loccur != 0)) return i + 1;
    } else {
        for (int i = n - 1; i >= 0; --i)
            if ((s[i] == k) == (loccur != 0)) return i + 1;
    }
    return 0;
}

[[gnu::hot]] int indexb(const char* s, int size) {
    int n = size - 1;
    if (n <= 0) n = 1;
    // Names and token cells are short: looked at directly.
    if (n <= 16) {
        int end = 0;
        // A NUL is looked for eight characters at a time: the lowest byte
        // flagged by the zero-byte test is the first NUL. The last eight
        // of a text of eight or more end the search, overlapping those
        // looked at already (which hold no NUL).
        if constexpr (std::endian::native == std::endian::little) {
            auto firstnul = [](const char* at) {
                uint64_t w;
                std::memcpy(&w, at, 8);
                const uint64_t zero = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
                return zero != 0 ? __builtin_ctzll(zero) / 8 : 8;
            };
            if (n >= 8) {
                const int a = firstnul(s);
                if (a < 8) return a;
                const int b = n > 8 ? firstnul(s + n - 8) : 8;
                if (b < 8) return n - 8 + b;
                end = n;
            }
        }
        while (end < n && s[end] != '\0') ++end;
        if (end < n) return end;
        while (end > 0 && s[end - 1] == ' ') --end;
        return end;
    }
    // Blank-padded fields are mostly padding: step back over it sixteen
    // characters at a time, then one at a time inside the last word. A NUL
    // is no blank, so any NUL lies before where that stops; the first one
    // ends the text, and only the text is searched for it.
    int i = n;
    bool found = false;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    while (i >= 64) {
        const char* p = s + i - 64;
        const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), blank);
        const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), blank);
        const __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), blank);
        const __m128i d = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), blank);
        if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d))) != 0xFFFF) break;
        i -= 64;
    }
    while (i >= 16) {
        const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 16)), blank));
        if (m != 0xFFFF) {
            // The highest flagged non-blank of the sixteen.
            i = i - 16 + (31 - __builtin_clz(static_cast<unsigned>(~m & 0xFFFF))) + 1;
            found = true;
            break;
        }
        i -= 16;
    }
#endif
    if (!found)
        while (i > 0 && s[i - 1] == ' ') --i;
    if (i > 0) {
        const void* nul = std::memchr(s, '\0', static_cast<size_t>(i));
        if (nul) return static_cast<int>(static_cast<const char*>(nul) - s);
    }
    return i;
}

int indexc(const char* s, int size, int kchar) {
    int p = indexa(s, size, kchar, 1, 1);
    if (p == 0) return size - 1;
    return p - 1;
}

namespace {

// The leading characters that modcase changes eight at a time, while they
// hold no quote: their number. Apart from modcase, so that a short text
// is not held up by its preparations.
[[gnu::noinline]] int modcasewords(int lupper, const char* input, int nchar, char* output) {
    int i = 0;
    for (; i + 8 <= nchar; i += 8) {
        uint64_t w;
        std::memcpy(&w, input + i, 8);
        if (quotein8(w)) break;
        w = casechange8(w, lupper != 0);
        std::memcpy(output + i, &w, 8);
    }
    return i;
}

}  // namespace

void modcase(int lupper, const char* input, int nchar, char* output) {
    int i = 0;
    if constexpr (std::endian::native == std::endian::little)
        if (nchar >= 8) i = modcasewords(lupper, input, nchar, output);
    input += i;
    output += i;
    nchar -= i;
    // A letter of the other case differs from its change in the case bit.
    const unsigned char first = lupper ? 'a' : 'A';
    bool quoted = false;
    for (int i = 0; i < nchar; ++i) {
        char c = input[i];
        if (c == '"' || c == '\'') quoted = !quoted;
        else if (!quoted && static_cast<unsigned char>(static_cast<unsigned char>(c) - first) < 26) c ^= 0x20;
        output[i] = c;
    }
}

void upcase(const char* input, int nchar, char* output, int outsize) {
    char buf[133];
    int n = nchar < 132 ? nchar : 132;
    if (n < 0) n = 0;
    for (int i = 0; i < n; ++i) {
        char c = input[i];
        buf[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    if (outsize == 1) {
        output[0] = n < 1 ? ' ' : buf[0];
        return;
    }
    fstrncpy(output, outsize - 1, buf, n);
}

char* fstrncpy(char* to, int n, const char* from, int m) {
    if (to == nullptr || from == nullptr || n < 1 || m < 1) return nullptr;
    int k = m < n ? m : n;
    std::memmove(to, from, static_cast<size_t>(k));
    if (k < n) std::memset(to + k, ' ', static_cast<size_t>(n - k));
    to[n] = '\0';
    return to;
}

char* subscpy(char* to, int first, int last, int n, const char* from) {
    if (to == nullptr || from == nullptr) return nullptr;
    if (n < 0) n = 0;
    if (first < 0) first = 0;
    if (last < 0 || last > n - 1) last = n - 1;
    int count = last - first + 1;
    if (count < 0) count = 0;
    // Length of the destination's current text, never looking past index n.
    int cur = static_cast<int>(strnlen(to, static_cast<size_t>(n)));
    // Blanks between the current text and first, never past the field.
    int gap_end = first < n ? first : n;
    if (cur < gap_end) std::memset(to + cur, ' ', static_cast<size_t>(gap_end - cur));
    int srclen = static_cast<int>(strnlen(from, static_cast<size_t>(count)));
    if (count > 0) {
        std::memmove(to + first, from, static_cast<size_t>(srclen));
        if (srclen < count) std::memset(to + first + srclen, ' ', static_cast<size_t>(count - srclen));
    }
    to[n] = '\0';
    return to;
}

char* strlcpy(char* to, const char* from, int n) {
    if (to == nullptr || from == nullptr || n < 1) return nullptr;
    size_t k = strnlen(from, static_cast<size_t>(n));
    std::memmove(to, from, k);
    to[k] = '\0';
    return to;
}

void crname(char* path, int size, char kdelim, const char* name, int namesize, int* nerr) {
    *nerr = 0;
    int d = indexb(path, size);
    int a = indexb(name, namesize);
    int l = size - 1;
    if (d + 1 + a > l) {
        *nerr = 916;
        setmsg("ERROR", *nerr);
        // The path as it would have been, one word: no blanks inside it.
        std::string whole(path, static_cast<size_t>(d));
        whole += kdelim;
        whole.append(name, static_cast<size_t>(a));
        apcmsg(whole);
        return;
    }
    std::string add(1, kdelim);
    add.append(name, static_cast<size_t>(a));
    subscpy(path, d, l - 1, l, add.c_str());
}

int lequal(const char* word, int wordsize, const char* list, int width, int count, int* index) {
    // The word upper-cased and blank-filled; a reply typed after an
    // ambiguous word is read into the same room.
    char room[1002];
    std::memset(room, ' ', 1001);
    room[1001] = '\0';
    std::span<char> work(room, sizeof room);
    int n = indexb(word, wordsize);
    if (n > 1001) n = 1001;
    modcase(1, word, n, work.data());
    for (;;) {
        int cand[5];
        int ncand = 0;
        for (int j = 0; j < count; ++j) {
            const char* entry = list + static_cast<size_t>(j) * width;
            int elen = static_cast<int>(strnlen(entry, static_cast<size_t>(width)));
            if (elen <= 1001 && std::memcmp(entry, work.data(), static_cast<size_t>(elen)) == 0) {
                *index = j + 1;
                return 1;
            }
            if (n <= elen && std::memcmp(entry, work.data(), static_cast<size_t>(n)) == 0) {
                if (ncand < 5) cand[ncand++] = j;
                else cand[4] = j;
            }
        }
        if (ncand == 1) {
            *index = cand[0] + 1;
            return 1;
        }
        if (ncand == 0) {
            *index = 0;
            return 0;
        }
        std::string upword(work.data(), static_cast<size_t>(n));
        std::printf(" %s%s\n", upword.c_str(), " is an AMBIGUOUS OPTION.");
        std::printf(" %s\n", "Possible matches are:");
        for (int i = 0; i < ncand; ++i) {
            const char* entry = list + static_cast<size_t>(cand[i]) * width;
            std::printf("   %.*s\n", static_cast<int>(strnlen(entry, static_cast<size_t>(width))), entry);
        }
        std::printf(" %s\n", "Please enter desired option or <cr>.");
        std::fflush(stdout);
#ifndef KEB_USER_LIBRARY
        // A script's next line is never taken as the choice.
        if (!replyfromterminal()) {
            *index = 0;
            return 0;
        }
#endif
        std::fill(work.begin(), work.end() - 1, ' ');
        int c;
        int k = 0;
        bool any = false;
        while ((c = std::getchar()) != EOF) {
            any = true;
            if (c == '\n' || c == '\0') break;
            if (k < 1001) work[static_cast<size_t>(k++)] = static_cast<char>(c);
        }
        if (!any) {
            *index = 0;
            return 0;
        }
        n = indexb(work.data(), 1002);
        if (n == 0) {
            *index = 0;
            return 0;
        }
        modcase(1, work.data(), n, work.data());
    }
}

int nequal(const char* name, const char* list, int width, int count) {
    size_t len = std::strlen(name);
    size_t k = len < static_cast<size_t>(width) ? len : static_cast<size_t>(width);
    for (int j = 0; j < count; ++j)
        if (std::memcmp(list + static_cast<size_t>(j) * width, name, k) == 0) return j + 1;
    return 0;
}

char* terminate(char* s) {
    size_t n = std::strlen(s);
    while (n > 0) {
        char c = s[n - 1];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            s[--n] = '\0';
        } else {
            break;
        }
    }
    return s;
}

void wrlist(const char* list, int width, int count) {
    int w = 0;
    for (int j = 0; j < count; ++j) {
        int len = indexb(list + static_cast<size_t>(j) * width, width);
        if (len > w) w = len;
    }
    const int linelen = 1001;
    int k = linelen / (w + 2);
    if (k < 1) k = 1;
    for (int j = 0; j < count; j += k) {
        std::string line(linelen, ' ');
        int col = 2;  // 0-based column 2 is column 3
        int end = col;
        for (int i = j; i < j + k && i < count; ++i) {
            const char* entry = list + static_cast<size_t>(i) * width;
            int len = static_cast<int>(strnlen(entry, static_cast<size_t>(width)));
            if (len > w) len = w;
            // An entry wider than the line is cut at the line's end.
            for (int c = 0; c < w && col + c < linelen; ++c)
                line[static_cast<size_t>(col + c)] = c < len ? entry[c] : ' ';
            end = col + w < linelen ? col + w : linelen;
            col += w + 1;
        }
        std::printf(" %s\n", line.substr(0, static_cast<size_t>(end)).c_str());
    }
}

std::string fieldtext(const char* s, int size) {
    return std::string(s, static_cast<size_t>(indexb(s, size)));
}

[[gnu::hot]] void setfield(char* field, int size, std::string_view text) {
    if (size < 1) return;
    int n = size - 1;
    int k = text.size() < static_cast<size_t>(n) ? static_cast<int>(text.size()) : n;
    if (k > 0) std::memcpy(field, text.data(), static_cast<size_t>(k));
    std::memset(field + k, ' ', static_cast<size_t>(n - k));
    field[n] = '\0';
}

std::string uppertext(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace keb
