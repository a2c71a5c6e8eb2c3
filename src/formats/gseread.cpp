// The GSE 2.0 reader: waveforms (WID2 with DAT2 data and CHK2 checksum) and
// the STATION, CHANNEL and ARRIVAL tables of one message into a new table
// tree, merged into the named workset.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "formats/gse.h"
#include "formats/gsecode.h"
#include "formats/loadframe.h"
#include "workset/css_null.h"
#include "workset/css_rows.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/stationnames.h"
#include "workset/timefuncs.h"
#include "workset/tvmemory.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr int kLineLimit = 1024;

// Reader state of one call.
int Verbose = 0;
double MaxPhysMemToUse = 0.3;
int TracesInExistingTree = 0;
// The file being read, what it showed of a message and the reason the
// first waveform refused was refused: the reason the file names when it
// gives no trace at all.
std::string CurrentFile;
std::string CurrentTrace;  // station and channel of the waveform being read
bool SawBegin = false;
bool SawWaveform = false;
std::string FirstRefusal;

// The orientation each waveform's WID2 line gives (the null values when
// its columns are blank), by wfdisc row, in the message's order.
struct Wid2Orientation {
    wfdiscList* row;
    double hang, vang;
};
std::vector<Wid2Orientation> Orientations;
// What a count of the next waveform is worth, from the writer's comment line
// before its WID2 line (1 without one).
double CountUnit = 1.0;

// A waveform refused: its message printed, its reason kept.
void refuse(const std::string& message, const std::string& reason) {
    std::fputs(message.c_str(), stdout);
    if (FirstRefusal.empty()) FirstRefusal = reason;
}

// The CHK2 line against the samples. The stored number is taken by its
// magnitude: a message may carry the signed sum of its samples (CHK2
// -4514), which is the same checksum.
bool checksumagrees(long stored, int computed) {
    const long magnitude = stored < 0 ? -stored : stored;
    if (magnitude == computed) return true;
    char text[160];
    std::snprintf(text, sizeof text, "CHK2 %ld, the samples give %d", stored, computed);
    refuse("ERROR: Checksums differ! " + CurrentFile + ": " + text + "\n", std::string("checksums differ: ") + text);
    return false;
}

int32_t clamp32(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool starts(const std::string& line, const char* word) { return line.compare(0, std::strlen(word), word) == 0; }

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The first token of a line (blank, tab or newline separated).
std::string firsttoken(const std::string& line) {
    const size_t a = line.find_first_not_of(" \t\n");
    if (a == std::string::npos) return std::string();
    const size_t b = line.find_first_of(" \t\n", a);
    return line.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// One physical line of at most kLineLimit - 1 characters, line end kept.
bool physical(FILE* f, std::string* line) {
    char buf[kLineLimit];
    if (fgets_unlocked(buf, sizeof buf, f) == nullptr) return false;
    *line = buf;
    return true;
}

void setfield(char* field, size_t size, const std::string& text) { std::snprintf(field, size, "%s", text.c_str()); }

}  // namespace

// The reader's line source: logical lines, with one line that a section
// ended on handed back to the main loop.
struct GseLines {
    FILE* f;
    bool held = false;
    std::string heldLine;
};

bool GetCompleteLine(GseLines* in, std::string* line) {
    if (in->held) {
        in->held = false;
        *line = in->heldLine;
        return true;
    }
    line->clear();
    std::string part;
    for (;;) {
        if (!physical(in->f, &part)) return false;  // end of file (also inside a continued line)
        if (!part.empty() && part.back() == '\n') part.pop_back();
        const bool continued = !part.empty() && part.back() == '\\';
        if (continued) part.pop_back();
        *line += part;
        if (line->size() > static_cast<size_t>(kLineLimit)) line->resize(kLineLimit);
        if (!continued) return true;
    }
}

int IsBlank(std::string_view text) { return text.find_first_not_of(" \t\n") == std::string_view::npos ? 1 : 0; }

std::string Deblank(const std::string& line, size_t start, size_t width) {
    if (start >= line.size()) return std::string();
    return trimmed(line.substr(start, width));
}

// The number that starts at column start (blanks skipped). A field whose
// own width columns are blank keeps its null value: the writer leaves a
// null field blank, and the number after it belongs to the next field.
bool blankfield(const std::string& line, size_t start, size_t width) {
    return start >= line.size() || IsBlank(line.substr(start, width));
}

double leading(const std::string& line, size_t start, size_t width, double null) {
    if (blankfield(line, start, width)) return null;
    return std::strtod(line.c_str() + start, nullptr);
}

// A bounded field [start, end): taken only when the line reaches end and
// the field is not blank.
bool GetFloat(const std::string& line, size_t start, size_t end, double* value) {
    if (line.size() < end) return false;
    const std::string field = line.substr(start, end - start);
    if (IsBlank(field)) return false;
    *value = static_cast<float>(std::strtod(field.c_str(), nullptr));
    return true;
}

bool GetInt(const std::string& line, size_t start, size_t end, int32_t* value) {
    if (line.size() < end) return false;
    const std::string field = line.substr(start, end - start);
    if (IsBlank(field)) return false;
    *value = clamp32(std::strtoll(field.c_str(), nullptr, 10));
    return true;
}

// A date of the four-digit years the format writes: its jdate (year times
// 1000 plus the day) stays in range.
bool plaindate(int year, int month, int day) {
    return year >= 0 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

int GetJdate(double epoch) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0;
    if (tmDecodeEpochTime(epoch, &year, &month, &day, &hour, &minute, &second) == 0) return 0;
    if (year < 0 || year > 9999) return 0;
    return year * 1000 + yrday(month, day, isleap(year));
}

// The jdate of a "yyyy/mm/dd" text, 0 when it cannot be decoded.
int MakeJdate(const std::string& text) {
    int year = 0, month = 0, day = 0;
    if (std::sscanf(text.c_str(), "%d/%d/%d", &year, &month, &day) != 3) return 0;
    if (!plaindate(year, month, day)) return 0;
    return GetJdate(tmMakeEpochTime(year, month, day, 0, 0, 0.0f));
}

// A "yyyy/mm/dd hh:mm:ss.sss" text as epoch seconds.
bool decodetime(const std::string& text, double* epoch) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%lf", &year, &month, &day, &hour, &minute, &second) != 6)
        return false;
    if (!plaindate(year, month, day)) return false;
    const double midnight = tmMakeEpochTime(year, month, day, 0, 0, 0.0f);
    *epoch = midnight + hour * 3600.0 + minute * 60.0 + second;
    return true;
}

namespace {

// A line that opens a new section of the message: never a data or table
// line, so a section that meets one ends there and hands it back.
bool opensSection(std::string_view line) { return line.starts_with("DATA_TYPE") || line.starts_with("WID2"); }

void handBack(GseLines* in, const std::string& line) {
    in->held = true;
    in->heldLine = line;
}

}  // namespace

namespace {

// A blank, tab, newline or carriage return, by one test of a bit.
bool separator(char c) {
    constexpr uint64_t kSeparators =
        (uint64_t{1} << ' ') | (uint64_t{1} << '\t') | (uint64_t{1} << '\n') | (uint64_t{1} << '\r');
    const unsigned u = static_cast<unsigned char>(c);
    return u <= unsigned{' '} && ((kSeparators >> u) & 1) != 0;
}

// The value std::strtoll (base 10, C locale) gives the token of a data line
// that starts at *at (a token ends at a separator or the line's end),
// clamped to 32 bits, read without strtoll's locale and base handling: the
// white space strtoll skips that a token can hold (vertical tab and form
// feed), a sign, the digits up to the first other character. No digits
// give 0; a value past 32 bits, like strtoll's saturated one, is clamped.
// *at moves past the token.
int32_t tokenvalue(const char** at) {
    const char* p = *at;
    while (*p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    constexpr uint64_t kBeyond = uint64_t{1} << 32;  // past every 32-bit magnitude
    auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'}; };
    // Eighteen digits cannot overflow 64 bits, so the value is held at
    // kBeyond once, after them; a longer run of digits is taken again
    // with the value held at kBeyond as it grows.
    const char* digits = p;
    uint64_t v = 0;
    for (unsigned d; (d = digit(*p)) <= 9; ++p) v = v * 10 + d;
    if (p - digits > 18) {
        v = 0;
        for (const char* q = digits; q < p; ++q) {
            v = v * 10 + digit(*q);
            if (v > kBeyond) v = kBeyond;
        }
    }
    if (v > kBeyond) v = kBeyond;
    while (*p != '\0' && !separator(*p)) ++p;
    *at = p;
    if (negative) return v >= uint64_t{1} << 31 ? INT32_MIN : -static_cast<int32_t>(v);
    return v > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace

// The INT data of a waveform, written as floats straight into the trace's
// array, the checksum summed as each value passes.
int ReadINTdata(GseLines* in, int nsamp, float* samples) {
    FILE* f = in->f;
    int count = 0;
    int sum = 0;
    // The data lines are taken as physical() takes a line (at most
    // kLineLimit - 1 characters, up to a NUL), straight from the buffer; the
    // reader is the stream's only user, so it is read without locking.
    char buf[kLineLimit];
    while (count < nsamp) {
        if (fgets_unlocked(buf, sizeof buf, f) == nullptr) {
            refuse("ERROR: Fewer samples than listed on WID2 line!\n", "fewer samples than its WID2 line lists");
            return 0;
        }
        const char* p = buf;
        for (;;) {
            while (separator(*p)) ++p;
            if (*p == '\0') break;
            if (count >= nsamp) {
                refuse("ERROR: More samples than listed on WID2 line!\n", "more samples than its WID2 line lists");
                return 0;
            }
            const int32_t v = tokenvalue(&p);
            sum = CheckSumStep(sum, v);
            samples[count++] = static_cast<float>(v);
        }
    }
    // At the end of the file the last data line stays the line looked at.
    std::string line(buf);
    if (sum < 0) sum = -sum;
    if (!physical(f, &line) || firsttoken(line) != "CHK2") {
        std::printf("WARNING: No checksum found!\n");
        // The next waveform or table right after the data is not lost.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (opensSection(line)) handBack(in, line);
        return 1;
    }
    const size_t at = line.find("CHK2");
    const long expected = std::strtol(line.c_str() + at + 4, nullptr, 10);
    return checksumagrees(expected, sum) ? 1 : 0;
}

int ReadCompData(GseLines* in, int nsamp, int32_t* values, const std::string& type) {
    // CM6 is decoded line by line straight into the trace's array; the
    // rarer 7-bit and 8-bit forms from the text of all their lines joined.
    const bool six = type == "CMP6" || type == "CM6";
    Cm6Stream stream(values, nsamp);
    std::string text;
    bool data = false;
    bool checksum = false;
    long expected = 0;
    // The lines are taken as physical() takes a line (at most kLineLimit - 1
    // characters, up to a NUL), straight from the buffer.
    char buf[kLineLimit];
    while (fgets_unlocked(buf, sizeof buf, in->f) != nullptr) {
        std::string_view line(buf);
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (line.starts_with("CHK2")) {
            checksum = true;
            expected = std::strtol(buf + 4, nullptr, 10);
            break;
        }
        // Without a CHK2 line the data end at the empty line that closes
        // the block, or at the next section, which is handed back: the
        // rest of the message is not swallowed as data.
        if (IsBlank(line)) break;
        if (opensSection(line)) {
            handBack(in, std::string(line));
            break;
        }
        data = true;
        if (six) stream.feed(line.data(), line.size());
        else text += line;
    }
    if (!data) {
        if (FirstRefusal.empty()) FirstRefusal = "a waveform without data";
        return 0;
    }
    if (!checksum) std::printf("WARNING: No checksum found!\n");
    std::vector<int32_t> decoded;
    int n = 0;
    if (six) n = stream.count();
    else if (type == "CMP7") n = dcomp7(text.c_str(), &decoded);
    else if (type == "CMP8") n = dcomp8(text.c_str(), &decoded);
    else {
        refuse("ERROR: Unknown data format: (" + type + ")\n", "unknown data format " + type);
        return 0;
    }
    if (n != nsamp) {
        refuse("ERROR: " + CurrentFile + ": trace " + CurrentTrace + ": " + std::to_string(n) +
                   " samples decompressed, but its WID2 line gives " + std::to_string(nsamp) + "!\n",
               "the samples decompressed differ in number from its WID2 line");
        return 0;
    }
    if (!six) std::memcpy(values, decoded.data(), static_cast<size_t>(n) * sizeof(int32_t));
    remdif1(values, n);
    remdif1(values, n);
    if (checksum && !checksumagrees(expected, CheckSumFromIntArray(values, n))) return 0;
    return 1;
}

float* GetSamples(GseLines* in, int nsamp, const std::string& type) {
    if (nsamp <= 0) return nullptr;
    std::string line;
    bool got = GetCompleteLine(in, &line);
    if (got && starts(line, "STA2")) got = GetCompleteLine(in, &line);
    if (!got) {
        refuse("ERROR: Expected DAT2 Line, but read failed!\n", "a waveform without DAT2 line");
        return nullptr;
    }
    if (!starts(line, "DAT2")) {
        refuse("ERROR: Expected DAT2 Line, but got (" + line + ")!\n", "a waveform without DAT2 line");
        return nullptr;
    }
    if (type != "INT" && type != "CM6" && type != "CMP6" && type != "CMP7" && type != "CMP8") {
        refuse("ERROR: Unknown data format: (" + type + ")\n", "unknown data format " + type);
        return nullptr;
    }
    // The integers are decoded into the trace's own array (room from the
    // pool of sample blocks, as every sample array): INT data as floats at
    // once, the compressed forms as integers, turned into floats where they
    // stand.
    float* samples = tvNewSamples(static_cast<size_t>(nsamp));
    if (samples == nullptr) return nullptr;
    if (type == "INT") {
        if (ReadINTdata(in, nsamp, samples)) return samples;
        tvFree(samples);
        return nullptr;
    }
    auto* values = reinterpret_cast<int32_t*>(samples);
    if (!ReadCompData(in, nsamp, values, type)) {
        tvFree(samples);
        return nullptr;
    }
    for (size_t k = 0; k < static_cast<size_t>(nsamp); ++k) {
        int32_t v;
        std::memcpy(&v, samples + k, sizeof v);
        const float x = static_cast<float>(v);
        std::memcpy(samples + k, &x, sizeof x);
    }
    return samples;
}

namespace {

// The bytes from the stream's position to the end of its file.
long bytesleft(FILE* f) {
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) return 0;
    const long at = std::ftell(f);
    return at < 0 ? 0 : static_cast<long>(st.st_size) - at;
}

}  // namespace

int GetWaveformData(const std::string& wid2, GseLines* in, DBlist tree, int maxTraces) {
    wfdisc row = wfdisc_null;
    if (dblGetNumWaveformsInMemory(tree) + TracesInExistingTree >= maxTraces) return 0;
    double time = 0;
    if (decodetime(Deblank(wid2, 5, 23), &time)) {
        row.time = time;
        row.jdate = GetJdate(time);
    }
    setfield(row.sta, sizeof row.sta, Deblank(wid2, 29, 5));
    setfield(row.chan, sizeof row.chan, Deblank(wid2, 35, 3));
    CurrentTrace = Deblank(wid2, 29, 5) + " " + Deblank(wid2, 35, 3);
    const std::string type = Deblank(wid2, 44, 3);
    const long long nsamp = blankfield(wid2, 48, 8) ? 0 : std::strtoll(wid2.c_str() + 48, nullptr, 10);
    const double rate = leading(wid2, 57, 11, row.samprate);
    row.samprate = static_cast<float>(rate);
    row.calib = static_cast<float>(leading(wid2, 69, 10, row.calib));
    row.calper = static_cast<float>(leading(wid2, 80, 7, row.calper));
    setfield(row.instype, sizeof row.instype, Deblank(wid2, 88, 6));
    // A rate the interval cannot be made from is refused here, by its cause,
    // so that the file is named rather than the trace it would become.
    if (!std::isfinite(rate)) {
        refuse("ERROR: " + CurrentFile + ": Sample rate (" + Deblank(wid2, 57, 11) +
                   ") is not a finite number. Ignoring trace.\n",
               "a sample rate that is not a finite number");
        return 0;
    }
    if (!std::isfinite(row.samprate)) {
        refuse("ERROR: " + CurrentFile + ": Sample rate (" + Deblank(wid2, 57, 11) +
                   ") is too large for single precision. Ignoring trace.\n",
               "a sample rate too large for single precision");
        return 0;
    }
    if (row.samprate == 0.0f) {
        refuse("ERROR: " + CurrentFile + ": Sample rate of 0. Ignoring trace.\n", "a sample rate of 0");
        return 0;
    }
    if (row.samprate < 0.0f) {
        refuse("ERROR: " + CurrentFile + ": Negative sample rate. Ignoring trace.\n", "a negative sample rate");
        return 0;
    }
    if (!std::isfinite(1.0f / row.samprate)) {
        refuse("ERROR: " + CurrentFile + ": Sample rate (" + Deblank(wid2, 57, 11) +
                   ") is too small: its sampling interval is not a finite number. Ignoring trace.\n",
               "a sample rate too small for a sampling interval");
        return 0;
    }
    // Whatever else the one rule for intervals refuses: an interval below
    // the normal single-precision numbers.
    if (const std::string cause = frameBadRate(row.samprate); !cause.empty()) {
        refuse("ERROR: " + CurrentFile + ": Sample rate (" + Deblank(wid2, 57, 11) +
                   ") is too large: its sampling interval is too small for single precision. Ignoring trace.\n",
               cause);
        return 0;
    }
    // Every sample takes a character of the file at least: a count the rest
    // of the file cannot hold is refused before anything is allocated.
    if (nsamp < 1) {
        if (FirstRefusal.empty()) FirstRefusal = "a WID2 line without samples";
        return 0;
    }
    if (nsamp > bytesleft(in->f)) {
        refuse("ERROR: Number of samples on WID2 line (" + std::to_string(nsamp) + ") does not fit the file!\n",
               "more samples on a WID2 line than the file holds");
        return 0;
    }
    row.nsamp = static_cast<int32_t>(nsamp);
    // The last sample's time, worked out in double.
    row.endtime = row.time + static_cast<double>(row.nsamp - 1) / static_cast<double>(row.samprate);
    float* samples = GetSamples(in, row.nsamp, type);
    if (samples == nullptr) return 0;
    if (CountUnit != 1.0) {
        // Counts of another unit: the samples are the counts times it, and
        // the waveform's calibration the WID2 line's over it.
        for (size_t k = 0; k < static_cast<size_t>(row.nsamp); ++k)
            samples[k] = static_cast<float>(static_cast<double>(samples[k]) * CountUnit);
        if (!blankfield(wid2, 69, 10)) row.calib = static_cast<float>(leading(wid2, 69, 10, 1.0) / CountUnit);
    }
    if (Verbose) std::printf("Adding station (%s) channel (%s)...\n", row.sta, row.chan);
    row.wfid = dblNextAvailableWfid(tree);
    auto* w = static_cast<wfdiscList*>(dblCreateTableInstance(tree, dbl_LIST_WFDISC));
    if (w == nullptr) {
        tvFree(samples);
        return 0;
    }
    *w->element = row;
    setrowsamples(w->seis->i, samples);
    w->seis->Cmplx = 0;
    Orientations.push_back({w, leading(wid2, 95, 5, nullSitechan.hang), leading(wid2, 101, 4, nullSitechan.vang)});
    frameMustStop(dblGetNumWaveformsInMemory(tree) + TracesInExistingTree, maxTraces, MaxPhysMemToUse);
    return 1;
}

void GetStationData(GseLines* in, DBlist tree) {
    std::string line;
    if (!GetCompleteLine(in, &line)) {
        std::printf("ERROR: Expected Station header Line, but read failed!\n");
        return;
    }
    while (GetCompleteLine(in, &line)) {
        if (IsBlank(line) || line.size() < 38 || opensSection(line)) {
            if (!IsBlank(line)) handBack(in, line);
            return;
        }
        site row = nullSite;
        setfield(row.sta, sizeof row.sta, Deblank(line, 0, 5));
        row.lat = leading(line, 11, 9, row.lat);
        row.lon = leading(line, 21, 10, row.lon);
        row.elev = leading(line, 32, 7, row.elev);
        if (line.size() >= 49) {
            const std::string on = Deblank(line, 40, 10);
            if (on.empty()) {
                std::printf("WARNING: Station ondate not available.  Set to Jan. 1, 1970\n");
                row.ondate = 1970001;
            } else {
                row.ondate = MakeJdate(on);
            }
        }
        if (line.size() >= 60) {
            const std::string off = Deblank(line, 51, 10);
            row.offdate = off.empty() ? -1 : MakeJdate(off);
        }
        auto* s = static_cast<siteList*>(dblCreateTableInstance(tree, dbl_LIST_SITE));
        if (s != nullptr) *s->element = row;
    }
}

void GetChannelData(GseLines* in, DBlist tree) {
    std::string line;
    if (!GetCompleteLine(in, &line)) {
        std::printf("ERROR: Expected Channel header Line, but read failed!\n");
        return;
    }
    while (GetCompleteLine(in, &line)) {
        if (IsBlank(line) || line.size() < 9 || opensSection(line)) {
            if (!IsBlank(line)) handBack(in, line);
            return;
        }
        sitechan row = nullSitechan;
        setfield(row.sta, sizeof row.sta, Deblank(line, 0, 5));
        setfield(row.chan, sizeof row.chan, Deblank(line, 6, 3));
        row.edepth = leading(line, 44, 6, row.edepth);
        row.hang = leading(line, 51, 6, row.hang);
        row.vang = leading(line, 58, 5, row.vang);
        if (line.size() >= 93) {
            const std::string on = Deblank(line, 84, 10);
            if (on.empty()) {
                std::printf("WARNING: Channel ondate not available.  Set to Jan. 1, 1970\n");
                row.ondate = 1970001;
            } else {
                row.ondate = MakeJdate(on);
            }
        }
        if (line.size() >= 104) {
            const std::string off = Deblank(line, 95, 10);
            row.offdate = off.empty() ? -1 : MakeJdate(off);
        }
        auto* s = static_cast<sitechanList*>(dblCreateTableInstance(tree, dbl_LIST_SITECHAN));
        if (s != nullptr) *s->element = row;
    }
}

void GetArrivalData(GseLines* in, DBlist tree) {
    std::string line;
    if (!GetCompleteLine(in, &line)) {
        std::printf("ERROR: Expected Arrival header Line, but read failed!\n");
        return;
    }
    while (GetCompleteLine(in, &line)) {
        if (IsBlank(line) || line.size() < 51 || opensSection(line)) {
            if (!IsBlank(line)) handBack(in, line);
            return;
        }
        arrival row = nullArrival;
        const std::string when = Deblank(line, 31, 21);
        double time = 0;
        if (when.empty() || !decodetime(when, &time)) {
            std::printf("Error:  Arrival skipped because it had no time.\n");
            continue;
        }
        setfield(row.sta, sizeof row.sta, Deblank(line, 0, 5));
        if (line[20] != ' ') {
            row.fm[0] = line[20];
            row.fm[1] = '\0';
        }
        if (line[21] != ' ') {
            row.qual[0] = line[21];
            row.qual[1] = '\0';
        }
        if (line[23] != ' ') setfield(row.iphase, sizeof row.iphase, Deblank(line, 23, 7));
        row.time = time;
        row.jdate = MakeJdate(when.substr(0, 10));
        GetFloat(line, 59, 65, &row.azimuth);
        GetFloat(line, 65, 72, &row.delaz);
        GetFloat(line, 72, 78, &row.slow);
        GetFloat(line, 78, 84, &row.delslo);
        GetFloat(line, 88, 94, &row.snr);
        GetFloat(line, 94, 104, &row.amp);
        GetFloat(line, 104, 110, &row.per);
        GetInt(line, 124, 132, &row.arid);
        auto* a = static_cast<arrivalList*>(dblCreateTableInstance(tree, dbl_LIST_ARRIVAL));
        if (a != nullptr) *a->element = row;
    }
}

void GetOriginData(GseLines* in, DBlist tree) {
    std::string line;
    if (!GetCompleteLine(in, &line)) return;
    if (firsttoken(line) != "Date") std::printf("PROBLEM: Expected first origin header line to start with 'Date'!\n");
    if (!GetCompleteLine(in, &line)) return;
    if (firsttoken(line) == "rms" && !GetCompleteLine(in, &line)) return;
    for (;;) {
        if (!GetCompleteLine(in, &line)) return;
        if (starts(line, "DATA")) {
            handBack(in, line);
            return;
        }
        std::string errors;
        if (!GetCompleteLine(in, &errors)) return;
        if (IsBlank(line)) return;
        const std::string when = line.substr(0, 21);
        if (when.size() < 8 || when[4] != '/' || when[7] != '/') return;
        struct origin row = nullOrigin;
        double time = 0;
        if (decodetime(when, &time)) row.time = time;
        GetFloat(line, 25, 34, &row.lat);
        GetFloat(line, 34, 44, &row.lon);
        GetFloat(line, 47, 53, &row.depth);
        GetInt(line, 56, 61, &row.ndef);
        row.orid = dblNextAvailableOrid(tree);
        row.evid = dblNextAvailableEvid(tree);
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
        float second = 0;
        tmDecodeEpochTime(tmGetEpochTime(), &year, &month, &day, &hour, &minute, &second);
        std::snprintf(row.lddate, sizeof row.lddate, "%04d%02d%02d", year, month, day);
        auto* o = static_cast<originList*>(dblCreateTableInstance(tree, dbl_LIST_ORIGIN));
        if (o != nullptr) *o->element = row;
        if (!GetCompleteLine(in, &line)) return;
    }
}

namespace {

bool same_angles(const sitechan& s, double hang, double vang) {
    return static_cast<float>(s.hang) == static_cast<float>(hang) && static_cast<float>(s.vang) == static_cast<float>(vang);
}

}  // namespace

// A channel is its station, channel name and orientation: the waveforms of
// one station and channel name whose WID2 lines give two orientations are
// two channels, as they would be in two messages. The first orientation
// keeps the name, and the first sitechan row of the name in the tree is
// the one of that orientation (made from the name's first row, or alone,
// when the CHANNEL table holds none); each later one takes a name made for
// the tables, a sitechan row of its own (the CHANNEL table's row of that
// orientation, or one made from the name's first row), and its waveform
// rows keep their own channel name in a remark. A WID2 line without an
// orientation leaves its waveform joined to the name's first row.
void SeparateOrientations(DBlist tree) {
    auto key = [](const char* sta, const char* chan) { return std::string(sta) + '\x1f' + chan; };
    std::unordered_map<std::string, std::vector<sitechanList*>> rows;
    std::unordered_map<std::string, std::unordered_set<std::string>> names;  // channel names of each station
    for (auto* c = static_cast<sitechanList*>(dblNextTableInstance(nullptr, tree, dbl_LIST_SITECHAN)); c != nullptr;
         c = static_cast<sitechanList*>(dblNextTableInstance(c, tree, dbl_LIST_SITECHAN))) {
        rows[key(c->element->sta, c->element->chan)].push_back(c);
        names[c->element->sta].insert(c->element->chan);
    }
    for (const Wid2Orientation& o : Orientations) names[o.row->element->sta].insert(o.row->element->chan);
    std::unordered_set<std::string> memory, memoryChannels;
    namesInUse(memory, memoryChannels);
    // The orientations of each name met so far, with the channel name each took.
    std::unordered_map<std::string, std::vector<std::pair<Wid2Orientation, std::string>>> seen;
    auto newrow = [&](const std::string& k, const char* sta, const char* chan, double hang, double vang) {
        auto* c = static_cast<sitechanList*>(dblCreateTableInstance(tree, dbl_LIST_SITECHAN));
        if (c == nullptr) return static_cast<sitechanList*>(nullptr);
        auto it = rows.find(k);
        *c->element = it != rows.end() && !it->second.empty() ? *it->second.front()->element : nullSitechan;
        setfield(c->element->sta, sizeof c->element->sta, sta);
        setfield(c->element->chan, sizeof c->element->chan, chan);
        c->element->hang = hang;
        c->element->vang = vang;
        return c;
    };
    for (const Wid2Orientation& o : Orientations) {
        wfdisc& w = *o.row->element;
        if (o.hang == nullSitechan.hang && o.vang == nullSitechan.vang) continue;
        const std::string k = key(w.sta, w.chan);
        auto& met = seen[k];
        const auto same = std::find_if(met.begin(), met.end(), [&](const auto& m) {
            return static_cast<float>(m.first.hang) == static_cast<float>(o.hang) &&
                   static_cast<float>(m.first.vang) == static_cast<float>(o.vang);
        });
        if (same == met.end() && met.empty()) {
            // The name's first orientation: its row goes first among the name's.
            std::vector<sitechanList*>& of = rows[k];
            auto at = std::find_if(of.begin(), of.end(), [&](sitechanList* c) { return same_angles(*c->element, o.hang, o.vang); });
            if (at == of.end()) {
                sitechanList* c = newrow(k, w.sta, w.chan, o.hang, o.vang);
                if (c == nullptr) continue;
                of.push_back(c);
                at = of.end() - 1;
            }
            if (at != of.begin()) std::swap(*(*at)->element, *of.front()->element);
            met.emplace_back(o, w.chan);
            continue;
        }
        std::string name;
        if (same != met.end()) {
            name = same->second;
        } else {
            std::unordered_set<std::string> taken = memoryChannels;
            taken.insert(names[w.sta].begin(), names[w.sta].end());
            name = makeFreeName(w.chan, 8, taken);
            names[w.sta].insert(name);
            std::vector<sitechanList*>& of = rows[k];
            auto at = std::find_if(of.begin() + 1 - (of.empty() ? 1 : 0), of.end(),
                                   [&](sitechanList* c) { return same_angles(*c->element, o.hang, o.vang); });
            if (at != of.end()) {
                setfield((*at)->element->chan, sizeof (*at)->element->chan, name);
                of.erase(at);
            } else {
                newrow(k, w.sta, name.c_str(), o.hang, o.vang);
            }
            met.emplace_back(o, name);
        }
        if (name == w.chan) continue;
        dblAddComment(tree, dbl_LIST_WFDISC, o.row, channelRemark(w.chan).c_str());
        setfield(w.chan, sizeof w.chan, name);
    }
}

void AssociateTables(DBlist tree) {
    auto* o = static_cast<originList*>(dblNextTableInstance(nullptr, tree, dbl_LIST_ORIGIN));
    if (o == nullptr) return;
    for (auto* w = static_cast<wfdiscList*>(dblNextTableInstance(nullptr, tree, dbl_LIST_WFDISC)); w != nullptr;
         w = static_cast<wfdiscList*>(dblNextTableInstance(w, tree, dbl_LIST_WFDISC))) {
        dblAddComment(tree, dbl_LIST_WFDISC, w, "Converted from GSE format");
        auto* e = static_cast<eventList*>(dblCreateTableInstance(tree, dbl_LIST_EVENT));
        if (e != nullptr) {
            e->element->evid = o->element->evid;
            e->element->prefor = o->element->orid;
            setfield(e->element->evname, sizeof e->element->evname, "-");
            std::memcpy(e->element->auth, o->element->auth, sizeof e->element->auth);
            e->element->commid = o->element->commid;
            std::memcpy(e->element->lddate, o->element->lddate, sizeof e->element->lddate);
        }
        auto* t = static_cast<wftagList*>(dblCreateTableInstance(tree, dbl_LIST_WFTAG));
        if (t != nullptr) {
            setfield(t->element->tagname, sizeof t->element->tagname, "evid");
            t->element->tagid = o->element->evid;
            t->element->wfid = w->element->wfid;
            std::memcpy(t->element->lddate, w->element->lddate, sizeof t->element->lddate);
        }
    }
}

int ReadGSEFile(GseLines* in, DBlist tree, int maxTraces) {
    int added = 0;
    std::string line;
    while (GetCompleteLine(in, &line)) {
        if (starts(line, "BEGIN GSE2.0")) SawBegin = true;
        if (starts(line, "(KEB count unit ")) {
            const double unit = std::strtod(line.c_str() + 16, nullptr);
            CountUnit = std::isfinite(unit) && unit > 0 ? unit : 1.0;
            continue;
        }
        if (starts(line, "WID2")) {
            SawWaveform = true;
            if (tvFracPhysMemUsed() <= MaxPhysMemToUse &&
                dblGetNumWaveformsInMemory(tree) + TracesInExistingTree < maxTraces)
                added += GetWaveformData(line, in, tree, maxTraces);
            CountUnit = 1.0;
        } else if (starts(line, "DATA_TYPE STATION")) {
            GetStationData(in, tree);
        } else if (starts(line, "DATA_TYPE CHANNEL")) {
            GetChannelData(in, tree);
        } else if (starts(line, "DATA_TYPE ARRIVAL GSE2.0")) {
            GetArrivalData(in, tree);
        }
    }
    return added;
}

FILE* OpenAndValidate(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        std::printf("Invalid (empty) GSE filename!\n");
        return nullptr;
    }
    FILE* f = fopenwithoutwaiting(fileName, "r");
    if (f == nullptr) {
        const bool pipe = errno == ESPIPE;
        std::printf("ERROR: Could not open (%s).\n", fileName);
        frameRefuseFile(fileName, pipe ? "a pipe, not a file" : "cannot be opened");
    }
    return f;
}

int gseRead20(const char* fileName, const char* worksetName, int replace, int maxTraces, int verbose,
              double maxPhysMemToUse) {
    Verbose = verbose;
    MaxPhysMemToUse = maxPhysMemToUse;
    CurrentFile = fileName != nullptr ? fileName : "";
    SawBegin = SawWaveform = false;
    FirstRefusal.clear();
    if (worksetName == nullptr || *worksetName == '\0') {
        std::printf("Invalid worksetname! Cannot add GSE data to workset.\n");
        return 0;
    }
    DBlist worksetTree = frameChooseWorkset(worksetName, replace);
    if (worksetTree == nullptr) return 0;
    TracesInExistingTree = frameTracesIn(worksetTree);
    if (!frameMayRead(TracesInExistingTree, maxTraces, MaxPhysMemToUse, Verbose, fileName)) return 0;
    FILE* f = OpenAndValidate(fileName);
    if (f == nullptr) return 0;
    DBlist tree = dblNewTree();
    if (tree == nullptr) {
        std::fclose(f);
        return 0;
    }
    int count = 0;
    try {
        GseLines in{f, false, std::string()};
        Orientations.clear();
        CountUnit = 1.0;
        count = ReadGSEFile(&in, tree, maxTraces);
        SeparateOrientations(tree);
        Orientations.clear();
    } catch (...) {
        // A fatal library error on its way to an armed recovery point.
        std::fclose(f);
        dblDeleteTree(tree);
        throw;
    }
    std::fclose(f);
    AssociateTables(tree);
    const int rows = dblGetNumWaveformsInMemory(tree);
    dblMergeTrees(worksetTree, tree, 0);
    frameTracesAdded(worksetTree, rows);
    dblDeleteTree(tree);
    if (count > 0 && Verbose) std::printf("%d traces read into CSStree\n", count);
    if (count == 0) {
        if (!FirstRefusal.empty()) frameRefuseFile(fileName, "no waveform read; the first refused: " + FirstRefusal);
        else if (SawWaveform) frameRefuseFile(fileName, "no waveform read");
        else if (SawBegin) frameRefuseFile(fileName, "no waveform in the message");
        else frameRefuseFile(fileName, "not a GSE 2.0 message");
    }
    return count;
}

}  // namespace keb
