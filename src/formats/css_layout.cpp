// Column tables of the CSS 3.0 flat files and the field formatter and
// parser built on them.
#include "formats/css_layout.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace keb {

namespace {

// The width is stringized into the format, so T(9, 6, affiliation, sta) yields the format "%-6s"
// and the name "sta". The width must therefore be a plain number: a named constant would put its
// name into the format. Text is left-justified and integers right-justified.
#define T(col, w, S, m) {col, w, offsetof(S, m), CssKind::Text, "%-" #w "s", #m}
#define I(col, w, S, m) {col, w, offsetof(S, m), CssKind::Int, "%" #w "d", #m}
// Precision differs between fields, so the format is passed in whole; its width has to agree with
// w, or the written number is padded or cut. D must name a double member and FL a float member,
// because the formatter and parser copy raw bytes at the offset and nothing checks the type.
#define D(col, w, S, m, f) {col, w, offsetof(S, m), CssKind::Double, f, #m}
#define FL(col, w, S, m, f) {col, w, offsetof(S, m), CssKind::Float, f, #m}

// In this and the following tables a field starts one column after the previous one ends, leaving
// a blank between: 0 + 8 ends before column 8, and the next starts at 9. Rows must stay in column
// order, since cssAppendField only appends and never looks at the column.
const CssField kAffiliation[] = {
    T(0, 8, affiliation, net), T(9, 6, affiliation, sta), T(16, 17, affiliation, lddate)};

const CssField kArrival[] = {
    T(0, 6, arrival, sta),           D(7, 17, arrival, time, "%17.5f"), I(25, 8, arrival, arid),
    I(34, 8, arrival, jdate),        I(43, 8, arrival, stassid),        I(52, 8, arrival, chanid),
    T(61, 8, arrival, chan),         T(70, 8, arrival, iphase),         T(79, 1, arrival, stype),
    D(81, 6, arrival, deltim, "%6.3f"), D(88, 7, arrival, azimuth, "%7.2f"), D(96, 7, arrival, delaz, "%7.2f"),
    D(104, 7, arrival, slow, "%7.2f"),  D(112, 7, arrival, delslo, "%7.2f"), D(120, 7, arrival, ema, "%7.2f"),
    D(128, 7, arrival, rect, "%7.3f"),  D(136, 10, arrival, amp, "%10.1f"),  D(147, 7, arrival, per, "%7.2f"),
    D(155, 7, arrival, logat, "%7.2f"), T(163, 1, arrival, clip),            T(165, 2, arrival, fm),
    D(168, 10, arrival, snr, "%10.2f"), T(179, 1, arrival, qual),            T(181, 15, arrival, auth),
    I(197, 8, arrival, commid),      T(206, 17, arrival, lddate)};

// belief is spelled out because its kind has no macro. The format given here is not the one used
// in writing: cssAppendField picks one by the sign of the value.
const CssField kAssoc[] = {
    I(0, 8, assoc, arid),            I(9, 8, assoc, orid),              T(18, 6, assoc, sta),
    T(25, 8, assoc, phase),          {34, 4, offsetof(assoc, belief), CssKind::Belief, "%4.2f", "belief"},
    D(39, 8, assoc, delta, "%8.3f"), D(48, 7, assoc, seaz, "%7.2f"),    D(56, 7, assoc, esaz, "%7.2f"),
    D(64, 8, assoc, timeres, "%8.3f"), T(73, 1, assoc, timedef),        D(75, 7, assoc, azres, "%7.1f"),
    T(83, 1, assoc, azdef),          D(85, 7, assoc, slores, "%7.2f"),  T(93, 1, assoc, slodef),
    D(95, 7, assoc, emares, "%7.1f"), D(103, 6, assoc, wgt, "%6.3f"),   T(110, 15, assoc, vmodel),
    I(126, 8, assoc, commid),        T(135, 17, assoc, lddate)};

const CssField kEvent[] = {
    I(0, 8, event, evid), T(9, 15, event, evname), I(25, 8, event, prefor),
    T(34, 15, event, auth), I(50, 8, event, commid), T(59, 17, event, lddate)};

const CssField kGregion[] = {I(0, 8, gregion, grn), T(9, 40, gregion, grname), T(50, 17, gregion, lddate)};

const CssField kInstrument[] = {
    I(0, 8, instrument, inid),          T(9, 50, instrument, insname),     T(60, 6, instrument, instype),
    T(67, 1, instrument, band),         T(69, 1, instrument, digital),
    D(71, 11, instrument, samprate, "%11.7f"), D(83, 16, instrument, ncalib, "%16.6f"),
    D(100, 16, instrument, ncalper, "%16.6f"), T(117, 64, instrument, dir), T(182, 32, instrument, dfile),
    T(215, 6, instrument, rsptype),     T(222, 17, instrument, lddate)};

const CssField kOrigerr[] = {
    I(0, 8, origerr, orid),
    D(9, 15, origerr, sxx, "%15.4f"),   D(25, 15, origerr, syy, "%15.4f"),  D(41, 15, origerr, szz, "%15.4f"),
    D(57, 15, origerr, stt, "%15.4f"),  D(73, 15, origerr, sxy, "%15.4f"),  D(89, 15, origerr, sxz, "%15.4f"),
    D(105, 15, origerr, syz, "%15.4f"), D(121, 15, origerr, stx, "%15.4f"), D(137, 15, origerr, sty, "%15.4f"),
    D(153, 15, origerr, stz, "%15.4f"), D(169, 9, origerr, sdobs, "%9.4f"), D(179, 9, origerr, smajax, "%9.4f"),
    D(189, 9, origerr, sminax, "%9.4f"), D(199, 6, origerr, strike, "%6.2f"), D(206, 9, origerr, sdepth, "%9.4f"),
    D(216, 8, origerr, stime, "%8.2f"), D(225, 5, origerr, conf, "%5.3f"),  I(231, 8, origerr, commid),
    T(240, 17, origerr, lddate)};

using Origin = struct origin;
// The columns differ from those of a CSS 2.8 origin line, where time is at 9 and lat at 25; here
// lat is at 0 and time at 30. The two readers cannot share positions.
const CssField kOrigin[] = {
    D(0, 9, Origin, lat, "%9.4f"),   D(10, 9, Origin, lon, "%9.4f"),   D(20, 9, Origin, depth, "%9.4f"),
    D(30, 17, Origin, time, "%17.5f"), I(48, 8, Origin, orid),          I(57, 8, Origin, evid),
    I(66, 8, Origin, jdate),         I(75, 4, Origin, nass),           I(80, 4, Origin, ndef),
    I(85, 4, Origin, ndp),           I(90, 8, Origin, grn),            I(99, 8, Origin, srn),
    T(108, 7, Origin, etype),        D(116, 9, Origin, depdp, "%9.4f"), T(126, 1, Origin, dtype),
    D(128, 7, Origin, mb, "%7.2f"),  I(136, 8, Origin, mbid),          D(145, 7, Origin, ms, "%7.2f"),
    I(153, 8, Origin, msid),         D(162, 7, Origin, ml, "%7.2f"),   I(170, 8, Origin, mlid),
    T(179, 15, Origin, algorithm),   T(195, 15, Origin, auth),         I(211, 8, Origin, commid),
    T(220, 17, Origin, lddate)};

const CssField kRemark[] = {
    I(0, 8, remark, commid), I(9, 8, remark, lineno), T(18, 80, remark, remark), T(99, 17, remark, lddate)};

const CssField kSensor[] = {
    T(0, 6, sensor, sta),            T(7, 8, sensor, chan),              D(16, 17, sensor, time, "%17.5f"),
    D(34, 17, sensor, endtime, "%17.5f"), I(52, 8, sensor, inid),        I(61, 8, sensor, chanid),
    I(70, 8, sensor, jdate),         D(79, 16, sensor, calratio, "%16.6f"), D(96, 16, sensor, calper, "%16.6f"),
    D(113, 6, sensor, tshift, "%6.2f"), T(120, 1, sensor, instant),      T(122, 17, sensor, lddate)};

const CssField kSite[] = {
    T(0, 6, site, sta),              I(7, 8, site, ondate),            I(16, 8, site, offdate),
    D(25, 9, site, lat, "%9.4f"),    D(35, 9, site, lon, "%9.4f"),     D(45, 9, site, elev, "%9.4f"),
    T(55, 50, site, staname),        T(106, 4, site, statype),         T(111, 6, site, refsta),
    D(118, 9, site, dnorth, "%9.4f"), D(128, 9, site, deast, "%9.4f"), T(138, 17, site, lddate)};

const CssField kSitechan[] = {
    T(0, 6, sitechan, sta),          T(7, 8, sitechan, chan),          I(16, 8, sitechan, ondate),
    I(25, 8, sitechan, chanid),      I(34, 8, sitechan, offdate),      T(43, 4, sitechan, ctype),
    D(48, 9, sitechan, edepth, "%9.4f"), D(58, 6, sitechan, hang, "%6.1f"), D(65, 6, sitechan, vang, "%6.1f"),
    T(72, 50, sitechan, descrip),    T(123, 17, sitechan, lddate)};

const CssField kStassoc[] = {
    I(0, 8, stassoc, stassid),       T(9, 6, stassoc, sta),            T(16, 7, stassoc, etype),
    T(24, 32, stassoc, location),    D(57, 7, stassoc, dist, "%7.2f"), D(65, 7, stassoc, azimuth, "%7.2f"),
    D(73, 9, stassoc, lat, "%9.4f"), D(83, 9, stassoc, lon, "%9.4f"),  D(93, 9, stassoc, depth, "%9.4f"),
    D(103, 17, stassoc, time, "%17.5f"), D(121, 7, stassoc, imb, "%7.2f"), D(129, 7, stassoc, ims, "%7.2f"),
    D(137, 7, stassoc, iml, "%7.2f"), T(145, 15, stassoc, auth),       I(161, 8, stassoc, commid),
    T(170, 17, stassoc, lddate)};

// The eight-column integers hold at most 99999999 before cssAppendField cuts them, while the ten
// columns of foff have room for the largest 32-bit value, 2147483647.
const CssField kWfdisc[] = {
    T(0, 6, wfdisc, sta),            T(7, 8, wfdisc, chan),            D(16, 17, wfdisc, time, "%17.5f"),
    I(34, 8, wfdisc, wfid),          I(43, 8, wfdisc, chanid),         I(52, 8, wfdisc, jdate),
    D(61, 17, wfdisc, endtime, "%17.5f"), I(79, 8, wfdisc, nsamp),     FL(88, 11, wfdisc, samprate, "%11.7f"),
    FL(100, 16, wfdisc, calib, "%16.6f"), FL(117, 16, wfdisc, calper, "%16.6f"), T(134, 6, wfdisc, instype),
    T(141, 1, wfdisc, segtype),      T(143, 2, wfdisc, dattype),       T(146, 1, wfdisc, clip),
    T(148, 64, wfdisc, dir),         T(213, 32, wfdisc, dfile),        I(246, 10, wfdisc, foff),
    I(257, 8, wfdisc, commid),       T(266, 17, wfdisc, lddate)};

const CssField kWftag[] = {
    T(0, 8, wftag, tagname), I(9, 8, wftag, tagid), I(18, 8, wftag, wfid), T(27, 17, wftag, lddate)};

// k indexes the float array of user values. They are stored as floats but written as whole
// numbers, which is why they have a kind of their own.
#define UV(col, k) {col, 8, offsetof(kebdata, userdata.value) + (k) * sizeof(float), CssKind::UserValue, "%8d", "value"}
// Labels lie 9 bytes apart, eight characters and the terminator, so label 1 starts 9 bytes after
// label 0. This stride must follow the array's declaration.
#define UL(col, k) {col, 8, offsetof(kebdata, userdata.label) + (k) * 9, CssKind::Text, "%-8s", "label"}
// Labels 0 to 2 alternate with values 0 to 2, then values 3 to 9 follow without labels.
const CssField kKebdata[] = {
    UL(0, 0),  UV(9, 0),   UL(18, 1), UV(27, 1), UL(36, 2), UV(45, 2), UV(54, 3), UV(63, 4),
    UV(72, 5), UV(81, 6),  UV(90, 7), UV(99, 8), UV(108, 9),
    I(117, 8, kebdata, synthflag), I(126, 8, kebdata, lpspol), I(135, 8, kebdata, iztype),
    I(144, 8, kebdata, idep),      I(153, 8, kebdata, iftype), I(162, 8, kebdata, wfid),
    I(171, 8, kebdata, nsnpts),    I(180, 8, kebdata, nxsize), I(189, 8, kebdata, nysize),
    I(198, 8, kebdata, leven),
    FL(207, 16, kebdata, fmt, "%16.6f"), FL(224, 16, kebdata, sb, "%16.6f"),
    FL(241, 16, kebdata, sdelta, "%16.6f"), FL(258, 16, kebdata, xminimum, "%16.6f"),
    FL(275, 16, kebdata, xmaximum, "%16.6f"), FL(292, 16, kebdata, yminimum, "%16.6f"),
    FL(309, 16, kebdata, ymaximum, "%16.6f")};

#undef T
#undef I
#undef D
#undef FL
#undef UV
#undef UL

template <std::size_t N>
constexpr int line_length(const CssField (&f)[N]) {
    // Relies on the last row of a table being its rightmost field. For wfdisc that is 266 + 17 =
    // 283. The blank that cssAppendField puts after the last field is not counted.
    return f[N - 1].column + f[N - 1].width;
}

// The field count comes from sizeof, so arr has to be the array itself and not a pointer to it.
#define L(code, name, arr) {code, name, arr, static_cast<int>(sizeof arr / sizeof arr[0]), line_length(arr)}
// The first number is the key cssLayout searches for, not an index: 14 has no entry, so position
// and number part ways after stassoc. Numbers must be unique, as the first match wins.
const CssLayout kLayouts[] = {
    L(1, "affiliation", kAffiliation), L(2, "arrival", kArrival),   L(3, "assoc", kAssoc),
    L(4, "event", kEvent),             L(5, "gregion", kGregion),   L(6, "instrument", kInstrument),
    L(7, "origerr", kOrigerr),         L(8, "origin", kOrigin),     L(9, "remark", kRemark),
    L(10, "sensor", kSensor),          L(11, "site", kSite),        L(12, "sitechan", kSitechan),
    L(13, "stassoc", kStassoc),        L(15, "wfdisc", kWfdisc),    L(16, "wftag", kWftag),
    L(17, "kebdata", kKebdata)};
#undef L

// Whole numbers of the user values: truncated toward zero, kept inside
// the range of an int so that no value is out of range for the cast.
int whole(float v) {
    // NaN fails both comparisons below and would reach the cast, whose result is then undefined.
    if (std::isnan(v)) return 0;
    // As a float this constant rounds up to 2147483648, the first value an int cannot hold. The
    // next smaller float is 2147483520, so whatever passes this test fits.
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(v);
}

// The carriage return counts as blank so that a line ending in CR LF does not leave one in its
// last text field.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

// The result points into a static table: it stays valid for the whole run and must not be freed.
// An unknown number gives a null pointer, which the caller has to check.
const CssLayout* cssLayout(int table) {
    for (const CssLayout& l : kLayouts)
        if (l.table == table) return &l;
    return nullptr;
}

// Formats one member of the row, fits it to exactly f.width characters and adds one blank. The
// position comes only from what the line already holds, so a caller starts with an empty line and
// passes the fields in table order. A null table or an empty field name merely drops the prefix of
// the warning.
void cssAppendField(std::string& line, const CssField& f, const void* row, const char* table) {
    const char* at = static_cast<const char*>(row) + f.offset;
    // Large enough for any double in the fixed formats: a value near 1e308 printed with five
    // decimals takes about 315 characters.
    char scratch[512];
    int n = 0;
    long long ivalue = 0;
    switch (f.kind) {
        case CssKind::Text: {
            // Row texts are terminated within their array; the format pads.
            n = std::snprintf(scratch, sizeof scratch, f.format, at);
            break;
        }
        case CssKind::Int: {
            int32_t v;
            // The row is only known as bytes, so values are copied out with memcpy rather than
            // read through a cast pointer, which avoids alignment and aliasing trouble.
            std::memcpy(&v, at, sizeof v);
            ivalue = v;
            n = std::snprintf(scratch, sizeof scratch, f.format, static_cast<int>(v));
            break;
        }
        case CssKind::UserValue: {
            float v;
            std::memcpy(&v, at, sizeof v);
            // The whole number, not the float, is what a cut is later compared with, so the loss
            // of a fraction (2.7 written as 2) gives no warning.
            ivalue = whole(v);
            n = std::snprintf(scratch, sizeof scratch, f.format, static_cast<int>(ivalue));
            break;
        }
        case CssKind::Double:
        case CssKind::Float:
        case CssKind::Belief: {
            double v;
            if (f.kind == CssKind::Float) {
                float x;
                std::memcpy(&x, at, sizeof x);
                v = x;
            } else {
                std::memcpy(&v, at, sizeof v);
            }
            const char* format = f.format;
            // A positive belief such as 0.85 gets two decimals. Zero and negative values get one,
            // so that -1 becomes "-1.0" and fits the four columns.
            if (f.kind == CssKind::Belief) format = v > 0.0 ? "%4.2f" : "%4.1f";
            n = std::snprintf(scratch, sizeof scratch, format, v);
            break;
        }
    }
    if (n < 0) n = 0;
    // Measured from the buffer, because snprintf returns the length the full text would have had,
    // which can exceed what was stored.
    std::size_t len = std::strlen(scratch);
    if (static_cast<int>(len) > f.width) {
        // The cut keeps the leftmost characters, so it drops decimals first, but a number too
        // large for its column loses whole digits.
        std::string cut(scratch, static_cast<std::size_t>(f.width));
        // A number the cut leaves as it was (-99999.00 as -99999., the null
        // value of many fields) is written without a word; the warning of a
        // value that does change names the table and the field.
        const std::string where = table != nullptr && f.name != nullptr && *f.name != '\0'
                                      ? std::string(table) + "." + f.name + ": "
                                      : std::string();
        switch (f.kind) {
            case CssKind::Text:
                // Text has no value to compare, so an overlong string is reported even if only
                // trailing blanks are lost.
                std::printf("%sTruncating (%s) to %d characters...\n", where.c_str(), scratch, f.width);
                break;
            case CssKind::Int:
            case CssKind::UserValue:
                // 123456789 in eight columns becomes 12345678, which differs from ivalue and is
                // reported.
                if (std::strtoll(cut.c_str(), nullptr, 10) == ivalue) break;
                std::printf("%s%lld truncated to (", where.c_str(), ivalue);
                std::printf("%s) in order to fit format requirements.\n", cut.c_str());
                break;
            default:
                // Both sides are parsed from printed text, so rounding by the format itself is not
                // taken for a cut. With "%7.2f", 123456.78 is cut to "123456." and reported.
                if (std::strtod(cut.c_str(), nullptr) == std::strtod(scratch, nullptr)) break;
                std::printf("%s%s truncated to (", where.c_str(), scratch);
                std::printf("%s) in order to fit format requirements.\n", cut.c_str());
                break;
        }
        len = static_cast<std::size_t>(f.width);
    }
    line.append(scratch, len);
    // Text formats pad to the width; a shorter number cannot occur with
    // these formats, but the column positions must hold whatever happens.
    if (static_cast<int>(len) < f.width) line.append(static_cast<std::size_t>(f.width) - len, ' ');
    line.push_back(' ');
}

// Needs no terminator, since n bounds every access. Blanks inside the text are kept. A column at
// or past the end gives an empty string, and a field that the line ends within gives the part that
// is there.
std::string cssTextAt(const char* line, std::size_t n, int column, int width) {
    const std::size_t c = static_cast<std::size_t>(column);
    if (c >= n) return std::string();
    std::size_t end = c + static_cast<std::size_t>(width);
    if (end > n) end = n;
    std::size_t b = c;
    while (b < end && is_blank(line[b])) ++b;
    while (end > b && is_blank(line[end - 1])) --end;
    return std::string(line + b, end - b);
}

namespace {

// The number text at the columns: blanks skipped, then a sign, digits, a
// point and (for floating point) an exponent; empty when there is none.
std::string number_text(const char* line, std::size_t n, int column, int width, bool floating) {
    // The scan never leaves the field's columns, whereas strtod on the raw line could run on into
    // text standing directly behind it. It also refuses words like "nan" and "inf", which strtod
    // accepts.
    const std::size_t c = static_cast<std::size_t>(column);
    if (c >= n) return std::string();
    std::size_t end = c + static_cast<std::size_t>(width);
    if (end > n) end = n;
    std::size_t p = c;
    while (p < end && is_blank(line[p])) ++p;
    std::string out;
    if (p < end && (line[p] == '-' || line[p] == '+')) out.push_back(line[p++]);
    // Set by a digit on either side of the point, so ".5" and "5." count as numbers while "-" and
    // "." do not.
    bool digits = false;
    while (p < end && line[p] >= '0' && line[p] <= '9') out.push_back(line[p++]), digits = true;
    // For integers the scan stops at the point: "12.7" gives "12".
    if (floating) {
        if (p < end && line[p] == '.') {
            out.push_back(line[p++]);
            while (p < end && line[p] >= '0' && line[p] <= '9') out.push_back(line[p++]), digits = true;
        }
        if (digits && p + 1 < end && (line[p] == 'e' || line[p] == 'E')) {
            // The exponent is gathered apart and joined only if it has digits, so "5e+" still
            // gives 5.
            std::size_t q = p + 1;
            std::string exp = "e";
            if (q < end && (line[q] == '-' || line[q] == '+')) exp.push_back(line[q++]);
            bool edigits = false;
            while (q < end && line[q] >= '0' && line[q] <= '9') exp.push_back(line[q++]), edigits = true;
            if (edigits) out += exp;
        }
    }
    return digits ? out : std::string();
}

}  // namespace

// On false *value is untouched. On true it lies within the 32-bit range, which the casts in
// cssExtractField depend on: 3000000000 in a ten-column field comes back as 2147483647.
bool cssIntAt(const char* line, std::size_t n, int column, int width, long long* value) {
    std::string t = number_text(line, n, column, width, false);
    if (t.empty()) return false;
    errno = 0;
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE || v > 2147483647LL) v = 2147483647LL;
    if (v < -2147483648LL) v = -2147483648LL;
    *value = v;
    return true;
}

bool cssDoubleAt(const char* line, std::size_t n, int column, int width, double* value) {
    std::string t = number_text(line, n, column, width, true);
    if (t.empty()) return false;
    double v = std::strtod(t.c_str(), nullptr);
    // An exponent too large for a double, as in "1e999", parses to infinity and is treated as if
    // the field held no number.
    if (!std::isfinite(v)) return false;
    *value = v;
    return true;
}

// The reverse of cssAppendField, but it finds the field by its column, so the order of calls does
// not matter. A field without a usable value leaves the row as it was; the caller should fill the
// row with its nulls beforehand.
void cssExtractField(const char* line, std::size_t n, const CssField& f, void* row) {
    char* at = static_cast<char*>(row) + f.offset;
    switch (f.kind) {
        case CssKind::Text: {
            // Tells a line that ends before the field, which keeps the row's value, from a blank
            // field, which stores an empty string.
            if (static_cast<std::size_t>(f.column) >= n) return;
            std::string t = cssTextAt(line, n, f.column, f.width);
            // Up to f.width characters plus the terminator are written, so the member's array
            // needs at least width + 1 bytes.
            std::memcpy(at, t.data(), t.size());
            at[t.size()] = '\0';
            return;
        }
        case CssKind::Int: {
            long long v;
            if (!cssIntAt(line, n, f.column, f.width, &v)) return;
            int32_t x = static_cast<int32_t>(v);
            std::memcpy(at, &x, sizeof x);
            return;
        }
        case CssKind::UserValue: {
            long long v;
            if (!cssIntAt(line, n, f.column, f.width, &v)) return;
            // A float holds whole numbers exactly only up to 16777216, so a longer value may come
            // back slightly changed: 16777217 is stored as 16777216.
            float x = static_cast<float>(v);
            std::memcpy(at, &x, sizeof x);
            return;
        }
        case CssKind::Float: {
            double v;
            if (!cssDoubleAt(line, n, f.column, f.width, &v)) return;
            // Converting a double beyond the float range is undefined, so values are held at
            // 3.0e38, a little below the largest float of about 3.4e38.
            if (v > 3.0e38) v = 3.0e38;
            if (v < -3.0e38) v = -3.0e38;
            float x = static_cast<float>(v);
            std::memcpy(at, &x, sizeof x);
            return;
        }
        case CssKind::Double:
        // Belief is stored as a double and differs from one only in how it is written, so both are
        // read alike.
        case CssKind::Belief: {
            double v;
            if (!cssDoubleAt(line, n, f.column, f.width, &v)) return;
            std::memcpy(at, &v, sizeof v);
            return;
        }
    }
}

}  // namespace keb
