#include "workset/seismograms.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "datafile/kebfile.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "workset/dblerrors.h"
#include "workset/tabledump.h"
#include "workset/tvmemory.h"
#include "runtime/heldsettings.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

const char* empty_text() { return ""; }
PathSettingText g_crop = empty_text;
PathSettingText g_prepend = empty_text;
// Hooks set at start-up.
const NotSettings pathsettings{{settingsof(g_crop), settingsof(g_prepend)}};
bool g_echo = true;

std::string format(const char* fmt, const std::string& a) {
    std::string out(a.size() + std::strlen(fmt) + 32, '\0');
    int n = std::snprintf(out.data(), out.size(), fmt, a.c_str());
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

uint32_t be32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Result of a per-type reader: 0 success, 1 no memory, 2 the file does not
// hold what is needed.
enum { kOk = 0, kNoMemory = 1, kShort = 2 };

// Reads exactly `bytes` bytes of the file into `to`.
int read_into(FILE* f, std::size_t bytes, void* to) {
    if (bytes > 0 && std::fread(to, 1, bytes, f) != bytes) return kShort;
    return kOk;
}

// Decodes one sample stored as `width` bytes at p.
using Decode = float (*)(const unsigned char* p);

float dec_t8(const unsigned char* p) {
    uint64_t u = (uint64_t{be32(p)} << 32) | be32(p + 4);
    double v;
    std::memcpy(&v, &u, 8);
    return static_cast<float>(v);
}
float dec_s2(const unsigned char* p) {
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1])));
}
float dec_s3(const unsigned char* p) {
    uint32_t u = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    if (p[0] >= 128) u |= 0xFF000000u;
    return static_cast<float>(static_cast<int32_t>(u));
}
float dec_g2(const unsigned char* p) {
    static const int gain_value[4] = {0, 2, 4, 7};
    int gain = p[0] >> 6;
    int mantissa = ((p[0] & 0x3F) << 8) | p[1];
    return static_cast<float>((mantissa - 8191) * (1 << gain_value[gain]));
}

// The 4-byte forms, converted on their way from the file's bytes into the
// array.
enum class Word { BigFloat, SwappedHalves, BigInt };

void convert_words(const unsigned char* from, float* to, std::size_t n, Word form) {
    switch (form) {
        case Word::BigFloat:
            swapcopy(to, from, n);
            break;
        case Word::SwappedHalves:
            // Bytes 1 0 3 2 of the big-endian word.
            for (std::size_t k = 0; k < n; ++k) {
                uint32_t u = be32(from + 4 * k);
                u = ((u & 0x00FF00FFu) << 8) | ((u >> 8) & 0x00FF00FFu);
                std::memcpy(to + k, &u, 4);
            }
            break;
        case Word::BigInt:
            for (std::size_t k = 0; k < n; ++k) to[k] = static_cast<float>(static_cast<int32_t>(be32(from + 4 * k)));
            break;
    }
}

// Reads n 4-byte values of the given form from the file's position into
// `to`. The bytes come through a staging area that stays between calls
// (its pages had once, warm in the cache) and are converted on their way
// into `to`, whose pages are taken in one go and written once.
// With a run given, the converted samples are also taken into it a few
// thousand at a time, while they are still in the nearest cache, so that
// the extrema of a header made from the row need no second pass over them.
bool read_staged(FILE* f, std::size_t n, Word form, float* to, ExtremaRun* run = nullptr) {
    constexpr std::size_t kStageBytes = std::size_t{1} << 19;
    constexpr std::size_t kChunk = 4096;
    static unsigned char stage[kStageBytes];
    const std::size_t bytes = n * 4;
    prefault(to, bytes);
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t piece = std::min(bytes - done, kStageBytes);
        if (read_into(f, piece, stage) != kOk) return false;
        float* at = to + done / 4;
        const std::size_t count = piece / 4;
        if (run == nullptr) {
            convert_words(stage, at, count, form);
        } else {
            for (std::size_t i = 0; i < count; i += kChunk) {
                const std::size_t m = std::min(kChunk, count - i);
                convert_words(stage + 4 * i, at + i, m, form);
                run->take(at + i, m);
            }
        }
        done += piece;
    }
    return true;
}

// One-component reader of a 4-byte form into a new `i` array. With `note`,
// the samples' extrema are taken on the way in and noted for the array
// while the command keeps notes (runtime/blockmem.h), as a header made from
// its row would note them: only when every sample is finite and within the
// single-precision range, so that whoever warns of such values still does.
int read_words(FILE* f, int n, Word form, float*& out, bool note = false) {
    out = tvNewSamples(static_cast<std::size_t>(n));
    if (out == nullptr) return kNoMemory;
    ExtremaRun run;
    if (!read_staged(f, static_cast<std::size_t>(n), form, out, note && n > 0 ? &run : nullptr)) {
        tvFree(out);
        out = nullptr;
        return kShort;
    }
    if (note && n > 0 && run.odd == 0 && !run.beyond()) {
        float mn = 0.0f, mx = 0.0f, mean = 0.0f;
        run.results(n, &mn, &mx, &mean);
        noteRun(out, n, run, mn, mx, mean);
    }
    return kOk;
}

// One-component reader of another width: n values of `width` bytes into a
// new `i` array.
int read_simple(FILE* f, int n, int width, Decode decode, float*& out) {
    out = tvNewSamples(static_cast<std::size_t>(n));
    if (out == nullptr) return kNoMemory;
    const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(width);
    std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]);
    int r = buf == nullptr ? kNoMemory : read_into(f, bytes, buf.get());
    if (r != kOk) {
        tvFree(out);
        out = nullptr;
        return r;
    }
    for (int k = 0; k < n; ++k) out[k] = decode(buf.get() + static_cast<std::size_t>(k) * static_cast<std::size_t>(width));
    return kOk;
}

// ---- e1 ------------------------------------------------------------------

struct GroupShape {
    int prefix_bits, words, samples, bits;
};
const GroupShape kShapes[6] = {{1, 2, 7, 9}, {2, 1, 3, 10}, {4, 1, 4, 7}, {4, 2, 5, 12}, {4, 2, 4, 15}, {4, 1, 1, 28}};

int group_code(uint32_t first) {
    if ((first >> 31) == 0) return 0;
    if ((first >> 30) == 2) return 1;
    return 2 + static_cast<int>((first >> 28) & 3);
}

// Decodes the blocks of an e1 stream into out (n values). True when n
// samples were produced from good blocks and no block ran past n.
bool decode_e1(const std::vector<unsigned char>& data, int n, std::vector<int64_t>& out) {
    const std::size_t words = data.size() / 4;
    auto word = [&](std::size_t w) { return be32(data.data() + 4 * w); };
    std::size_t at = 0;  // word position
    std::size_t produced = 0;
    const std::size_t want = static_cast<std::size_t>(n);
    while (produced < want) {
        if (at + 2 > words) return false;  // the file ends before n samples
        const unsigned char* h = data.data() + 4 * at;
        int length = static_cast<int16_t>(static_cast<uint16_t>((h[0] << 8) | h[1]));
        int count = static_cast<int16_t>(static_cast<uint16_t>((h[2] << 8) | h[3]));
        int type = static_cast<int8_t>(h[4]);
        int32_t check = static_cast<int32_t>((uint32_t{h[5]} << 16) | (uint32_t{h[6]} << 8) | h[7]);
        if (h[5] >= 128) check = static_cast<int32_t>(static_cast<uint32_t>(check) | 0xFF000000u);
        int kind = (type >> 4) & 0x0F, passes = type & 0x0F;
        if (count < 0) return false;
        std::size_t c = static_cast<std::size_t>(count);
        if (kind == 1) {
            if (produced + c > want || length < 8 + 4 * count || at + 2 + c > words) return false;
            for (std::size_t k = 0; k < c; ++k) out[produced + k] = static_cast<int32_t>(word(at + 2 + k));
            produced += c;
            at += (static_cast<std::size_t>(length) + 3) / 4;  // passed by its length field
        } else if (kind == 0) {
            std::size_t w = at + 2;
            std::vector<int64_t> block;
            while (block.size() < c) {
                if (w >= words) return false;
                const GroupShape& g = kShapes[group_code(word(w))];
                if (w + static_cast<std::size_t>(g.words) > words) return false;
                uint64_t bits = g.words == 2 ? (uint64_t{word(w)} << 32) | word(w + 1) : uint64_t{word(w)} << 32;
                int pos = g.prefix_bits;  // bits taken from the top of the 64-bit string
                for (int s = 0; s < g.samples; ++s) {
                    uint64_t v = (bits << pos) >> (64 - g.bits);
                    int64_t signed_v = static_cast<int64_t>(v);
                    if (v & (uint64_t{1} << (g.bits - 1))) signed_v -= int64_t{1} << g.bits;
                    block.push_back(signed_v);
                    pos += g.bits;
                }
                w += static_cast<std::size_t>(g.words);
            }
            for (int p = 0; p < passes; ++p)
                for (std::size_t k = 1; k < block.size(); ++k) block[k] += block[k - 1];
            if (block.empty() || block.back() != check) return false;
            if (produced + block.size() > want) return false;  // the block runs past n
            for (std::size_t k = 0; k < block.size(); ++k) out[produced + k] = block[k];
            produced += block.size();
            at = w;
        } else {
            return false;
        }
        while (at < words && word(at) == 0) ++at;  // zero words between blocks
    }
    return true;
}

int read_e1(FILE* f, int n, float*& out) {
    out = tvNewSamples(static_cast<std::size_t>(n));
    if (out == nullptr) return kNoMemory;
    std::vector<int64_t> values;
    std::vector<unsigned char> data;
    try {
        values.assign(static_cast<std::size_t>(n), 0);
        unsigned char piece[65536];
        std::size_t got;
        while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) data.insert(data.end(), piece, piece + got);
    } catch (const std::bad_alloc&) {
        tvFree(out);
        out = nullptr;
        return kShort;
    }
    if (!decode_e1(data, n, values)) {
        tvFree(out);
        out = nullptr;
        return kShort;
    }
    for (int k = 0; k < n; ++k) out[k] = static_cast<float>(values[static_cast<std::size_t>(k)]);
    return kOk;
}

// Builds the path from the row: crop, prepend, join, strip. Empty when a
// step cannot fit its result in dir (dir is then left as it was).
bool build_path(wfdisc& row, std::string& path) {
    const char* crop = g_crop();
    const char* prepend = g_prepend();
    char dir[sizeof row.dir];
    std::memcpy(dir, row.dir, sizeof dir);
    bool fits = true;
    if (crop != nullptr && *crop != '\0') fits = CropPath(dir, sizeof dir, crop) != 0;
    if (fits && prepend != nullptr && *prepend != '\0') fits = PrependToPath(dir, sizeof dir, prepend) != 0;
    path = std::string(fits ? dir : row.dir) + "/" + row.dfile;
    if (!fits) return false;
    std::memcpy(row.dir, dir, sizeof dir);
    std::vector<char> p(path.begin(), path.end());
    p.push_back('\0');
    StripDuplicateSeparators(p.data());
    path = p.data();
    if (!path.empty() && path.back() == '/') path.pop_back();
    return true;
}

}  // namespace

void dblSetSeismogramEcho(bool on) { g_echo = on; }

void dblSetPathSettings(PathSettingText cropFromPath, PathSettingText prependToPath) {
    g_crop = cropFromPath != nullptr ? cropFromPath : empty_text;
    g_prepend = prependToPath != nullptr ? prependToPath : empty_text;
}

int CropPath(char* dir, std::size_t size, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    if (std::strncmp(dir, prefix, n) != 0) {
        std::string message = std::string("ERROR: Expecting to crop: \n") + prefix + "\nfrom path:\n" + dir +
                              "\nbut could not match.\n";
        dblSetError(1, message.c_str());
        return 1;  // dir stays; the read goes on with it
    }
    std::string rest = dir + n;
    if (rest.empty() || rest[0] != '/') rest = "/" + rest;
    if (rest.size() + 1 > size) return 0;
    std::memcpy(dir, rest.c_str(), rest.size() + 1);
    return 1;
}

int PrependToPath(char* dir, std::size_t size, const char* prepend) {
    std::string joined = std::string(prepend) + "/" + dir;
    if (joined.size() + 1 > size) return 0;
    std::memcpy(dir, joined.c_str(), joined.size() + 1);
    return 1;
}

void StripDuplicateSeparators(char* path) {
    char* out = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (!(*p == '/' && p[1] == '/')) *out++ = *p;
    *out = '\0';
}

bool dblReadBigEndianWords(FILE* f, void* to, std::size_t n) {
    return read_staged(f, n, Word::BigFloat, static_cast<float*>(to));
}

void g2tofloat(const unsigned char* input, float* output, int count) {
    for (int k = count - 1; k >= 0; --k) output[k] = dec_g2(input + 2 * k);
}

void vaxSwapF4(float* values, int count) {
    for (int k = 0; k < count; ++k) {
        unsigned char b[4];
        std::memcpy(b, &values[k], 4);
        const unsigned char s[4] = {b[1], b[0], b[3], b[2]};
        std::memcpy(&values[k], s, 4);
    }
}

int dblGetSeismograms(DBelement element, const char* path, const char* path2) {
    if (element == nullptr) return 0;
    auto* e = static_cast<wfdiscList*>(element);
    wfdisc& row = *e->element;
    std::string where;
    FILE* f = nullptr;
    const bool built = path == nullptr;
    if (built) {
        if (!build_path(row, where)) {
            dbPrintToDevice(format("ERROR: Could not open seismogram file %s\n", where).c_str());
            return 0;
        }
        f = fopenwithoutwaiting(where.c_str(), "rb");
    } else {
        where = path;
        f = fopenwithoutwaiting(path, "rb");
        if (f == nullptr && path2 != nullptr) f = fopenwithoutwaiting(path2, "rb");
    }
    if (f == nullptr) {
        dbPrintToDevice(format("ERROR: Could not open seismogram file %s\n", where).c_str());
        return 0;
    }
    long offset = row.foff < 0 ? 0 : row.foff;
    if (std::fseek(f, offset, SEEK_SET) != 0) {
        std::string m = where + "\nERROR: Can't offset file by " + std::to_string(offset) + ".\n";
        dbPrintToDevice(m.c_str());
        std::fclose(f);
        return 0;
    }
    const int n = row.nsamp;
    std::string code(row.dattype, strnlen(row.dattype, 2));
    float* first = nullptr;   // a new `r` array (complex traces only)
    float* second = nullptr;  // a new `i` array
    int result;
    if (n < 0) {
        result = kNoMemory;  // no arrays for a null sample count
        if (code != "t4" && code != "f4" && code != "t8" && code != "f8" && code != "s4" && code != "i4" &&
            code != "s2" && code != "i2" && code != "g2" && code != "s3" && code != "e1" && code != "ri")
            result = -1;
    } else if (code == "t4") {
        result = read_words(f, n, Word::BigFloat, second, true);
    } else if (code == "f4") {
        result = read_words(f, n, Word::SwappedHalves, second, true);
    } else if (code == "t8" || code == "f8") {
        result = read_simple(f, n, 8, dec_t8, second);
    } else if (code == "s4" || code == "i4") {
        result = read_words(f, n, Word::BigInt, second, true);
    } else if (code == "s2" || code == "i2") {
        result = read_simple(f, n, 2, dec_s2, second);
    } else if (code == "g2") {
        result = read_simple(f, n, 2, dec_g2, second);
    } else if (code == "s3") {
        result = read_simple(f, n, 3, dec_s3, second);
    } else if (code == "e1") {
        result = read_e1(f, n, second);
    } else if (code == "ri") {
        result = read_words(f, n, Word::BigFloat, first);
        if (result == kOk) {
            result = read_words(f, n, Word::BigFloat, second);
            if (result != kOk) {
                tvFree(first);
                first = nullptr;
            }
        }
    } else {
        result = -1;
    }
    std::fclose(f);
    switch (result) {
        case kOk: break;
        case kNoMemory: dbPrintToDevice("ERROR: Could not allocate data in dblGetSeismogram.\n"); return 0;
        case kShort: dbPrintToDevice(format("ERROR: Problem reading seismogram file %s\n", where).c_str()); return 0;
        default: {
            std::string m = where + "\nERROR: Unknown data type (" + row.dattype + ").\n";
            dbPrintToDevice(m.c_str());
            return 0;
        }
    }
    if (code == "ri") {
        setrowsamples(e->seis->r, first);
        e->seis->Cmplx = 1;
    } else {
        e->seis->Cmplx = 0;
    }
    setrowsamples(e->seis->i, second);
    row.nsamp = n;
    if (built && g_echo) dbPrintToDevice((where + "\n").c_str());
    return 1;
}

}  // namespace keb
