// The CSS binary workset file: writer and reader. Row images are built and
// read field by field at fixed offsets (big-endian numbers, texts cut at
// their NUL and zero-filled, pad bytes zero), never by copying a C++
// struct. The reader checks every length against the bytes left in the
// file before it allocates or reads, so no file, however damaged, makes
// it read outside a buffer.
#include "formats/cssbinary.h"

#include <sys/stat.h>

#include <cstddef>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/kebfile.h"
#include "formats/loadframe.h"
#include "runtime/beside.h"
#include "runtime/complex.h"
#include "runtime/textfile.h"
#include "workset/css_null.h"
#include "workset/css_rows.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/seismograms.h"
#include "workset/tvmemory.h"
#include "workset/userdata.h"
#include "workset/worksets.h"

namespace keb {

namespace {

// ---- Row images ---------------------------------------------------------

enum class Kind : unsigned char { Text, I32, F32, F64 };

// One field of an image: its byte offset in the image, its offset in the
// row record, its kind, the bytes of one element (a text's width) and the
// number of consecutive elements (float arrays of the kebdata row).
struct ImageField {
    // Image offsets are written out by hand in the lists below and do not depend on how the
    // compiler lays out the row record, so the same field may have a different offset in the
    // record.
    int image;
    std::size_t row;
    Kind kind;
    // For a text the width includes the byte kept for the NUL, so a field of width 9 carries at
    // most 8 characters. With several elements it is also the distance from one to the next, in
    // the image as well as in the row.
    int width;
    int count;
};

// Ties the workset library's table code to the record id in the file; the two numberings differ,
// so use the lookup that fits. The image size may exceed the end of the last field, the rest being
// pad bytes. The size of the row record serves the compile-time check alone.
struct ImageLayout {
    int table;
    int id;
    int bytes;
    std::size_t rowBytes;
    const ImageField* fields;
    int count;
    const char* title;  // as the writer's failure message names the table
};

using Origin = struct origin;  // "struct": the header alias O is also named origin

// The width comes from the array in the row record, so lengthening that array also lengthens the
// field in the file. The check in layoutSound then stops the build if the field runs into its
// neighbour, but a shorter array passes and leaves more pad bytes.
#define KEB_TEXT(R, f, at) ImageField{at, offsetof(R, f), Kind::Text, static_cast<int>(sizeof(R::f)), 1}
// The four bytes are fixed here and not taken from the member. The member must really be a 32-bit
// integer, because the soundness check looks at offsets and sizes and not at types.
#define KEB_I32(R, f, at) ImageField{at, offsetof(R, f), Kind::I32, 4, 1}
#define KEB_F32(R, f, at) ImageField{at, offsetof(R, f), Kind::F32, 4, 1}
// Doubles in the lists below stand at multiples of eight, which leaves pad bytes in places: in
// origerr, orid ends at 4 and sxx starts at 8.
#define KEB_F64(R, f, at) ImageField{at, offsetof(R, f), Kind::F64, 8, 1}

// The next field's offset limits a text: sta starts at 9 and lddate at 16, so sta can take at most
// 7 bytes before the build fails.
constexpr ImageField kAffiliation[] = {
    KEB_TEXT(affiliation, net, 0), KEB_TEXT(affiliation, sta, 9), KEB_TEXT(affiliation, lddate, 16),
    KEB_I32(affiliation, wfid, 36)};

// The last field ends at 204 and the image has 208 bytes, so four zero bytes close each arrival
// record.
constexpr ImageField kArrival[] = {
    KEB_TEXT(arrival, sta, 0),      KEB_F64(arrival, time, 8),      KEB_I32(arrival, arid, 16),
    KEB_I32(arrival, jdate, 20),    KEB_I32(arrival, stassid, 24),  KEB_I32(arrival, chanid, 28),
    KEB_TEXT(arrival, chan, 32),    KEB_TEXT(arrival, iphase, 41),  KEB_TEXT(arrival, stype, 50),
    KEB_F64(arrival, deltim, 56),   KEB_F64(arrival, azimuth, 64),  KEB_F64(arrival, delaz, 72),
    KEB_F64(arrival, slow, 80),     KEB_F64(arrival, delslo, 88),   KEB_F64(arrival, ema, 96),
    KEB_F64(arrival, rect, 104),    KEB_F64(arrival, amp, 112),     KEB_F64(arrival, per, 120),
    KEB_F64(arrival, logat, 128),   KEB_TEXT(arrival, clip, 136),   KEB_TEXT(arrival, fm, 138),
    KEB_F64(arrival, snr, 144),     KEB_TEXT(arrival, qual, 152),   KEB_TEXT(arrival, auth, 154),
    KEB_I32(arrival, commid, 172),  KEB_TEXT(arrival, lddate, 176), KEB_TEXT(arrival, KEBfield, 194),
    KEB_I32(arrival, wfid, 200)};

constexpr ImageField kAssoc[] = {
    KEB_I32(assoc, arid, 0),       KEB_I32(assoc, orid, 4),       KEB_TEXT(assoc, sta, 8),
    KEB_TEXT(assoc, phase, 15),    KEB_F64(assoc, belief, 24),    KEB_F64(assoc, delta, 32),
    KEB_F64(assoc, seaz, 40),      KEB_F64(assoc, esaz, 48),      KEB_F64(assoc, timeres, 56),
    KEB_TEXT(assoc, timedef, 64),  KEB_F64(assoc, azres, 72),     KEB_TEXT(assoc, azdef, 80),
    KEB_F64(assoc, slores, 88),    KEB_TEXT(assoc, slodef, 96),   KEB_F64(assoc, emares, 104),
    KEB_F64(assoc, wgt, 112),      KEB_TEXT(assoc, vmodel, 120),  KEB_I32(assoc, commid, 136),
    KEB_TEXT(assoc, lddate, 140),  KEB_I32(assoc, wfid, 160)};

// No trailing pad here: wfid starts at 64 and ends at 68, exactly the image size.
constexpr ImageField kEvent[] = {
    KEB_I32(event, evid, 0),     KEB_TEXT(event, evname, 4),  KEB_I32(event, prefor, 20), KEB_TEXT(event, auth, 24),
    KEB_I32(event, commid, 40),  KEB_TEXT(event, lddate, 44), KEB_I32(event, wfid, 64)};

constexpr ImageField kGregion[] = {
    KEB_I32(gregion, grn, 0), KEB_TEXT(gregion, grname, 4), KEB_TEXT(gregion, lddate, 45), KEB_I32(gregion, wfid, 64)};

constexpr ImageField kInstrument[] = {
    KEB_I32(instrument, inid, 0),        KEB_TEXT(instrument, insname, 4),  KEB_TEXT(instrument, instype, 55),
    KEB_TEXT(instrument, band, 62),      KEB_TEXT(instrument, digital, 64), KEB_F64(instrument, samprate, 72),
    KEB_F64(instrument, ncalib, 80),     KEB_F64(instrument, ncalper, 88),  KEB_TEXT(instrument, dir, 96),
    KEB_TEXT(instrument, dfile, 161),    KEB_TEXT(instrument, rsptype, 194), KEB_TEXT(instrument, lddate, 201),
    KEB_I32(instrument, wfid, 220)};

constexpr ImageField kOrigerr[] = {
    KEB_I32(origerr, orid, 0),     KEB_F64(origerr, sxx, 8),       KEB_F64(origerr, syy, 16),
    KEB_F64(origerr, szz, 24),     KEB_F64(origerr, stt, 32),      KEB_F64(origerr, sxy, 40),
    KEB_F64(origerr, sxz, 48),     KEB_F64(origerr, syz, 56),      KEB_F64(origerr, stx, 64),
    KEB_F64(origerr, sty, 72),     KEB_F64(origerr, stz, 80),      KEB_F64(origerr, sdobs, 88),
    KEB_F64(origerr, smajax, 96),  KEB_F64(origerr, sminax, 104),  KEB_F64(origerr, strike, 112),
    KEB_F64(origerr, sdepth, 120), KEB_F64(origerr, stime, 128),   KEB_F64(origerr, conf, 136),
    KEB_I32(origerr, commid, 144), KEB_TEXT(origerr, lddate, 148), KEB_I32(origerr, wfid, 168)};

// The fields are named through the Origin alias, since the plain name is ambiguous where the
// header alias is visible.
constexpr ImageField kOrigin[] = {
    KEB_F64(Origin, lat, 0),         KEB_F64(Origin, lon, 8),      KEB_F64(Origin, depth, 16),
    KEB_F64(Origin, time, 24),       KEB_I32(Origin, orid, 32),    KEB_I32(Origin, evid, 36),
    KEB_I32(Origin, jdate, 40),      KEB_I32(Origin, nass, 44),    KEB_I32(Origin, ndef, 48),
    KEB_I32(Origin, ndp, 52),        KEB_I32(Origin, grn, 56),     KEB_I32(Origin, srn, 60),
    KEB_TEXT(Origin, etype, 64),     KEB_F64(Origin, depdp, 72),   KEB_TEXT(Origin, dtype, 80),
    KEB_F64(Origin, mb, 88),         KEB_I32(Origin, mbid, 96),    KEB_F64(Origin, ms, 104),
    KEB_I32(Origin, msid, 112),      KEB_F64(Origin, ml, 120),     KEB_I32(Origin, mlid, 128),
    KEB_TEXT(Origin, algorithm, 132), KEB_TEXT(Origin, auth, 148), KEB_I32(Origin, commid, 164),
    KEB_TEXT(Origin, lddate, 168),   KEB_I32(Origin, wfid, 188)};

// The one list without a wfid; its image ends with a text and the pad bytes after it.
constexpr ImageField kRemark[] = {
    KEB_I32(remark, commid, 0), KEB_I32(remark, lineno, 4), KEB_TEXT(remark, remark, 8), KEB_TEXT(remark, lddate, 89)};

constexpr ImageField kSensor[] = {
    KEB_TEXT(sensor, sta, 0),       KEB_TEXT(sensor, chan, 7),     KEB_F64(sensor, time, 16),
    KEB_F64(sensor, endtime, 24),   KEB_I32(sensor, inid, 32),     KEB_I32(sensor, chanid, 36),
    KEB_I32(sensor, jdate, 40),     KEB_F64(sensor, calratio, 48), KEB_F64(sensor, calper, 56),
    KEB_F64(sensor, tshift, 64),    KEB_TEXT(sensor, instant, 72), KEB_TEXT(sensor, lddate, 74),
    KEB_I32(sensor, wfid, 92)};

constexpr ImageField kSite[] = {
    KEB_TEXT(site, sta, 0),      KEB_I32(site, ondate, 8),     KEB_I32(site, offdate, 12),
    KEB_F64(site, lat, 16),      KEB_F64(site, lon, 24),       KEB_F64(site, elev, 32),
    KEB_TEXT(site, staname, 40), KEB_TEXT(site, statype, 91),  KEB_TEXT(site, refsta, 96),
    KEB_F64(site, dnorth, 104),  KEB_F64(site, deast, 112),    KEB_TEXT(site, lddate, 120),
    KEB_I32(site, wfid, 140)};

constexpr ImageField kSitechan[] = {
    KEB_TEXT(sitechan, sta, 0),      KEB_TEXT(sitechan, chan, 7),     KEB_I32(sitechan, ondate, 16),
    KEB_I32(sitechan, chanid, 20),   KEB_I32(sitechan, offdate, 24),  KEB_TEXT(sitechan, ctype, 28),
    KEB_F64(sitechan, edepth, 40),   KEB_F64(sitechan, hang, 48),     KEB_F64(sitechan, vang, 56),
    KEB_TEXT(sitechan, descrip, 64), KEB_TEXT(sitechan, lddate, 115), KEB_I32(sitechan, wfid, 136)};

constexpr ImageField kStassoc[] = {
    KEB_I32(stassoc, stassid, 0),    KEB_TEXT(stassoc, sta, 4),      KEB_TEXT(stassoc, etype, 11),
    KEB_TEXT(stassoc, location, 19), KEB_F64(stassoc, dist, 56),     KEB_F64(stassoc, azimuth, 64),
    KEB_F64(stassoc, lat, 72),       KEB_F64(stassoc, lon, 80),      KEB_F64(stassoc, depth, 88),
    KEB_F64(stassoc, time, 96),      KEB_F64(stassoc, imb, 104),     KEB_F64(stassoc, ims, 112),
    KEB_F64(stassoc, iml, 120),      KEB_TEXT(stassoc, auth, 128),   KEB_I32(stassoc, commid, 144),
    KEB_TEXT(stassoc, lddate, 148),  KEB_I32(stassoc, wfid, 168)};

// The sample pointers have no place in the image; samples follow as the record's data part. The
// nsamp stored here is the row's own value, and AddWfdiscStruct replaces it with the count it
// works out from the data length when samples are read.
constexpr ImageField kWfdisc[] = {
    KEB_TEXT(wfdisc, sta, 0),      KEB_TEXT(wfdisc, chan, 8),     KEB_F64(wfdisc, time, 24),
    KEB_I32(wfdisc, wfid, 32),     KEB_I32(wfdisc, chanid, 36),   KEB_I32(wfdisc, jdate, 40),
    KEB_F64(wfdisc, endtime, 48),  KEB_I32(wfdisc, nsamp, 56),    KEB_F32(wfdisc, samprate, 60),
    KEB_F32(wfdisc, calib, 64),    KEB_F32(wfdisc, calper, 68),   KEB_TEXT(wfdisc, instype, 72),
    KEB_TEXT(wfdisc, segtype, 79), KEB_TEXT(wfdisc, dattype, 81), KEB_TEXT(wfdisc, clip, 84),
    KEB_TEXT(wfdisc, dir, 86),     KEB_TEXT(wfdisc, dfile, 151),  KEB_I32(wfdisc, foff, 184),
    KEB_I32(wfdisc, commid, 188),  KEB_TEXT(wfdisc, lddate, 192)};

constexpr ImageField kWftag[] = {
    KEB_TEXT(wftag, tagname, 0), KEB_I32(wftag, tagid, 12), KEB_I32(wftag, wfid, 16), KEB_TEXT(wftag, lddate, 20)};

// The members lie inside a nested struct, so the offset from the start of the row is the sum of
// the two offsets.
constexpr std::size_t kUserValues = offsetof(kebdata, userdata) + offsetof(UD, value);
constexpr std::size_t kUserLabels = offsetof(kebdata, userdata) + offsetof(UD, label);

// An element count above one covers a whole float array: the ten user values take bytes 0 to 39
// and resp takes 140 to 179, right up to evel at 180. The three labels are separate fields nine
// bytes apart in both image and row; the last ends at 67, which leaves one pad byte before
// synthflag.
constexpr ImageField kKebdata[] = {
    ImageField{0, kUserValues, Kind::F32, 4, 10},
    ImageField{40, kUserLabels, Kind::Text, 9, 1},
    ImageField{49, kUserLabels + 9, Kind::Text, 9, 1},
    ImageField{58, kUserLabels + 18, Kind::Text, 9, 1},
    KEB_I32(kebdata, synthflag, 68), KEB_I32(kebdata, lpspol, 72),    KEB_I32(kebdata, iztype, 76),
    KEB_I32(kebdata, idep, 80),      KEB_I32(kebdata, iftype, 84),    KEB_I32(kebdata, wfid, 88),
    KEB_I32(kebdata, nsnpts, 92),    KEB_I32(kebdata, nxsize, 96),    KEB_I32(kebdata, nysize, 100),
    KEB_I32(kebdata, leven, 104),    KEB_F32(kebdata, fmt, 108),      KEB_F32(kebdata, sb, 112),
    KEB_F32(kebdata, sdelta, 116),   KEB_F32(kebdata, xminimum, 120), KEB_F32(kebdata, xmaximum, 124),
    KEB_F32(kebdata, yminimum, 128), KEB_F32(kebdata, ymaximum, 132), KEB_F32(kebdata, odelta, 136),
    ImageField{140, offsetof(kebdata, resp), Kind::F32, 4, 10},
    KEB_F32(kebdata, evel, 180),     KEB_F32(kebdata, az, 184),       KEB_F32(kebdata, baz, 188),
    KEB_F32(kebdata, gcarc, 192),    KEB_F32(kebdata, dist, 196),     KEB_I32(kebdata, iinst, 200),
    KEB_I32(kebdata, istreg, 204),   KEB_I32(kebdata, iqual, 208),    KEB_I32(kebdata, lovrok, 212),
    KEB_I32(kebdata, lcalda, 216),   KEB_TEXT(kebdata, khole, 220),   KEB_TEXT(kebdata, ko, 229),
    KEB_TEXT(kebdata, kdatrd, 238)};

#undef KEB_TEXT
#undef KEB_I32
#undef KEB_F32
#undef KEB_F64

// Taking the array by reference lets the compiler deduce its length, so a field added to a list is
// counted without further edits, and a bare pointer does not compile.
template <std::size_t N>
constexpr int countOf(const ImageField (&)[N]) {
    return static_cast<int>(N);
}

// The field count and the record size are derived, while the code, the id and the image size are
// given by hand and have to agree with the file format.
#define KEB_LAYOUT(code, id, bytes, Row, fields, title) \
    ImageLayout { code, id, bytes, sizeof(Row), fields, countOf(fields), title }

// In the order in which the writer puts the tables into the file.
constexpr ImageLayout kLayouts[] = {
    KEB_LAYOUT(1, 33, 40, affiliation, kAffiliation, "Affiliation"),
    KEB_LAYOUT(2, 34, 208, arrival, kArrival, "Arrival"),
    KEB_LAYOUT(3, 35, 168, assoc, kAssoc, "Assoc"),
    KEB_LAYOUT(4, 36, 68, event, kEvent, "Event"),
    KEB_LAYOUT(5, 37, 68, gregion, kGregion, "Gregion"),
    KEB_LAYOUT(6, 38, 224, instrument, kInstrument, "Instrument"),
    KEB_LAYOUT(7, 42, 176, origerr, kOrigerr, "Origerr"),
    KEB_LAYOUT(8, 43, 192, Origin, kOrigin, "Origin"),
    KEB_LAYOUT(9, 55, 108, remark, kRemark, "Remark"),
    KEB_LAYOUT(10, 44, 96, sensor, kSensor, "Sensor"),
    KEB_LAYOUT(11, 45, 144, site, kSite, "Site"),
    KEB_LAYOUT(12, 46, 144, sitechan, kSitechan, "Sitechan"),
    KEB_LAYOUT(13, 49, 176, stassoc, kStassoc, "Stassoc"),
    KEB_LAYOUT(15, 50, 216, wfdisc, kWfdisc, "Wfdisc"),
    KEB_LAYOUT(16, 51, 40, wftag, kWftag, "Wftag"),
    KEB_LAYOUT(17, 56, 248, kebdata, kKebdata, "Kebdata"),
};

#undef KEB_LAYOUT

// Size of the stack buffers in writeRowRecord and readImage. The largest image today has 248
// bytes; layoutSound rejects a layout that would overrun the buffers, so raise this number before
// adding a larger one.
constexpr int kMaxImage = 256;

// Every layout's fields lie in order inside the image without overlapping,
// and inside the row record.
constexpr bool layoutSound(const ImageLayout& l) {
    // End of the previous field in the image, from which the next one may start.
    int end = 0;
    for (int k = 0; k < l.count; ++k) {
        const ImageField& f = l.fields[k];
        const int bytes = f.width * f.count;
        // Equality is allowed, so fields may touch: in kebdata, resp ends at 140 + 10 x 4 = 180
        // and evel starts at 180. A smaller start means an overlap or a list out of order.
        if (f.image < end || f.image + bytes > l.bytes) return false;
        // Keeps encodeRow and decodeRow from reading or writing past the row record, as they do no
        // bounds check of their own.
        if (f.row + static_cast<std::size_t>(bytes) > l.rowBytes) return false;
        end = f.image + bytes;
    }
    return l.bytes <= kMaxImage;
}

// Evaluated by the compiler, so a bad layout stops the build and costs nothing at run time. It
// does not look for a table code or id used twice; the lookups below would return the first match.
constexpr bool allSound() {
    for (const ImageLayout& l : kLayouts)
        if (!layoutSound(l)) return false;
    return true;
}
static_assert(allSound(), "a row image field lies outside its image or its row, or overlaps another");

// Returns null for a code that has no entry, such as 14, which the list leaves out; callers must
// test for it.
const ImageLayout* layoutOfTable(int table) {
    for (const ImageLayout& l : kLayouts)
        if (l.table == table) return &l;
    return nullptr;
}

// The user-data ids 52 to 54 have no entry here, which is why AddToTree deals with them before it
// calls this.
const ImageLayout* layoutOfId(int id) {
    for (const ImageLayout& l : kLayouts)
        if (l.id == id) return &l;
    return nullptr;
}

// Shifting the value gives the same bytes on any host: 0x12345678 is stored as 12 34 56 78.
void put32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The bytes are widened to unsigned 32 bits before the shift. Left as they are, they would be
// promoted to int, and a first byte of 0x80 or more would be shifted into the sign bit.
uint32_t get32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// High word first, so that the eight bytes as a whole are big-endian.
void put64(unsigned char* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v >> 32));
    put32(p + 4, static_cast<uint32_t>(v));
}

uint64_t get64(const unsigned char* p) { return (uint64_t{get32(p)} << 32) | get32(p + 4); }

// The row's image: numbers big-endian, texts up to their NUL (at most
// width - 1 characters) followed by zeros, pad bytes zero.
void encodeRow(const ImageLayout& l, const void* row, unsigned char* image) {
    // The pad bytes and the tails of the texts are not written below; they are zero because of
    // this line. It also clears whatever was on the caller's stack, which would otherwise reach
    // the file.
    std::memset(image, 0, static_cast<std::size_t>(l.bytes));
    const auto* r = static_cast<const unsigned char*>(row);
    for (int k = 0; k < l.count; ++k) {
        const ImageField& f = l.fields[k];
        for (int e = 0; e < f.count; ++e) {
            const unsigned char* from = r + f.row + static_cast<std::size_t>(e * f.width);
            unsigned char* to = image + f.image + e * f.width;
            switch (f.kind) {
                case Kind::Text: {
                    // The limit of width - 1 keeps the last byte zero even when the row's text
                    // fills its array without a NUL: nine characters in a nine-byte field are
                    // written as eight and a zero.
                    const std::size_t n = strnlen(reinterpret_cast<const char*>(from),
                                                  static_cast<std::size_t>(f.width - 1));
                    std::memcpy(to, from, n);
                    break;
                }
                // Integers and floats share this path because the bits alone are moved; a float is
                // not converted to a number on the way, so null values and NaNs keep their exact
                // pattern.
                case Kind::I32:
                case Kind::F32: {
                    uint32_t v;
                    // Copied with memcpy because the row is handled as plain bytes here, which
                    // avoids alignment and aliasing trouble.
                    std::memcpy(&v, from, 4);
                    put32(to, v);
                    break;
                }
                case Kind::F64: {
                    uint64_t v;
                    std::memcpy(&v, from, 8);
                    put64(to, v);
                    break;
                }
            }
        }
    }
}

// The image into the row's fields; a text without a NUL in its field is
// cut at the field's last byte, and the bytes after a text's end are zeros.
void decodeRow(const ImageLayout& l, const unsigned char* image, void* row) {
    // Only the listed fields are written; any other member of the row record keeps its value.
    auto* r = static_cast<unsigned char*>(row);
    for (int k = 0; k < l.count; ++k) {
        const ImageField& f = l.fields[k];
        for (int e = 0; e < f.count; ++e) {
            const unsigned char* from = image + f.image + e * f.width;
            unsigned char* to = r + f.row + static_cast<std::size_t>(e * f.width);
            switch (f.kind) {
                case Kind::Text: {
                    // Counting stops one byte short of the width, so an image text without a NUL
                    // cannot lead the copy past its field.
                    const std::size_t n = strnlen(reinterpret_cast<const char*>(from),
                                                  static_cast<std::size_t>(f.width - 1));
                    std::memcpy(to, from, n);
                    // At most width - 1 characters were copied, so at least one zero is written
                    // and the text in the row is always terminated. It also removes the remains of
                    // a longer earlier value.
                    std::memset(to + n, 0, static_cast<std::size_t>(f.width) - n);
                    break;
                }
                case Kind::I32:
                case Kind::F32: {
                    const uint32_t v = get32(from);
                    std::memcpy(to, &v, 4);
                    break;
                }
                case Kind::F64: {
                    const uint64_t v = get64(from);
                    std::memcpy(to, &v, 8);
                    break;
                }
            }
        }
    }
}

// The row record an element of any table carries (its first member).
void* rowOf(DBelement element) { return *static_cast<void**>(element); }

// ---- Module state ----------------------------------------------------------

int Verbose = 0;
// Dots on the current output line, from 0 to 79; both entry points reset it.
int dots = 0;
// Nonzero until the first limit notice of a read is printed. The trace limit and the memory limit
// share it, so one file gives at most one of the two notices.
int FirstInstance = 0;
// Counts the traces already in the workset together with those taken from the file.
int MaxAllowableTraces = 0;
// A fraction, not a percentage: 0.5 is shown as 50.00% in the notice.
double MaxPhysMemToUse = 0.0;
// Taken once before reading starts, and still valid during the read because new rows go into a
// separate tree.
int TracesInExistingTree = 0;
int WaveformsRead = 0;  // wfdisc rows of this file taken into the new tree
std::string CurrentFile;  // the file being read
std::string RateRefusal;  // the cause of its first row refused for its rate

// One dot per waveform row, on writing and on reading, when verbose output is asked for.
void progressDot() {
    if (!Verbose) return;
    std::putchar('.');
    // The eightieth dot ends the line and starts the count again.
    if (++dots >= 80) {
        std::putchar('\n');
        dots = 0;
    }
    // Without the flush the dots could stay in the output buffer until a newline and show no
    // progress.
    std::fflush(stdout);
}

// These three records belong to the tree as a whole and not to a table row. Their ids must stay
// clear of those in kLayouts, because AddToTree tests them first.
constexpr int kUserComment = 52;
constexpr int kDataComment = 53;
constexpr int kUserMatrix = 54;
// Four 32-bit words: count, type, comment length, index. The buffer in readHead has this size and
// serves the matrix head too, so it must remain the larger of the two.
constexpr int kDataCommentBytes = 16;
// Three 32-bit words: rows, columns, comment length.
constexpr int kMatrixBytes = 12;

// ---- Writing --------------------------------------------------------------

class Writer {
public:
    // Writes into file, begun beside the file it replaces.
    explicit Writer(BesideFile& file) : file_(file), f_(file.stream()) {}
    // The writer borrows the file and its stream and closes neither, so there is one writer for
    // one output file.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Zero bytes succeed without touching the pointer, and a short write counts as a failure.
    bool put(const void* bytes, std::size_t n) { return n == 0 || std::fwrite(bytes, 1, n, f_) == n; }
    // n samples, byte-swapped into the file's order in one piece.
    bool putFloats(const float* values, std::size_t n) {
        if (n == 0) return true;
        // The buffer grows to the longest run of samples seen and is used again for the next, so a
        // file of many waveforms does not allocate for each.
        if (scratch_.size() < n) scratch_.resize(n);
        // The swap goes into the scratch buffer because the samples still belong to the workset
        // and must keep the host's byte order.
        swapcopy(scratch_.data(), values, n);
        return put(scratch_.data(), 4 * n);
    }
    // The tag holds the two letters, the id in two bytes and both lengths in four bytes each, all
    // big-endian; wfdisc, id 50, gives the id bytes 0 and 50. The lengths arrive as 64-bit values
    // so that a sum too large for the field is noticed here and not cut off. Nothing is written in
    // that case.
    bool tag(int id, int64_t structLength, int64_t dataLength) {
        // A part too long for the tag's field cannot be recorded.
        if (structLength > INT32_MAX || dataLength > INT32_MAX) return false;
        unsigned char t[kCssbTagBytes];
        t[0] = 'S';
        t[1] = 'X';
        t[2] = static_cast<unsigned char>(id >> 8);
        t[3] = static_cast<unsigned char>(id);
        put32(t + 4, static_cast<uint32_t>(structLength));
        put32(t + 8, static_cast<uint32_t>(dataLength));
        return put(t, sizeof t);
    }
    // Puts the file in place; false, with the file named and the system's
    // reason, when any of it could not be written.
    bool commit() {
        int nerr = 0;
        return file_.commit(&nerr);
    }

private:
    // A reference, so the file object must outlive the writer.
    BesideFile& file_;
    FILE* f_;
    std::vector<uint32_t> scratch_;
};

// A record is the tag, then the image, then the data part if there is one. The tag already
// announces both lengths, so the parts written after it must match them to the byte, or a reader
// loses its place.
bool writeRowRecord(const ImageLayout& l, DBelement element, Writer& out) {
    unsigned char image[kMaxImage];
    encodeRow(l, rowOf(element), image);
    if (l.table != dbl_LIST_WFDISC) return out.tag(l.id, l.bytes, 0) && out.put(image, static_cast<std::size_t>(l.bytes));

    // The waveform row carries its samples.
    const auto* w = static_cast<const wfdiscList*>(element);
    // May be null for a row that has no trace; the tests below allow for that.
    const trace* s = w->seis;
    const int n = w->element->nsamp;
    progressDot();
    // A complex trace needs both arrays. With Cmplx set but r missing, the row falls through to
    // the next test and is written as a single series from i.
    const bool two = s != nullptr && s->Cmplx != 0 && s->r != nullptr && s->i != nullptr;
    const bool one = !two && s != nullptr && s->i != nullptr;
    // A row without samples is still written, with data length 0, so its header values survive.
    if (n < 1 || (!two && !one)) return out.tag(l.id, l.bytes, 0) && out.put(image, static_cast<std::size_t>(l.bytes));
    // Four bytes of flag, then 4 or 8 bytes per sample: 1000 samples give 4004 or 8004. The sum is
    // formed in 64 bits because 300,000,000 complex samples need 2,400,000,004 bytes, more than an
    // int holds; tag() then refuses the record.
    const int64_t data = (two ? 8 : 4) * int64_t{n} + 4;
    unsigned char flag[4];
    // 1 announces two series, 0 one. The reader needs it, as the length alone does not tell 1000
    // complex samples from 2000 real ones.
    put32(flag, two ? 1u : 0u);
    if (!out.tag(l.id, l.bytes, data) || !out.put(image, static_cast<std::size_t>(l.bytes)) || !out.put(flag, 4))
        return false;
    // All of r comes before all of i, not in pairs; AddWfdiscStruct reads them back in the same
    // order.
    if (two && !out.putFloats(s->r, static_cast<std::size_t>(n))) return false;
    return out.putFloats(s->i, static_cast<std::size_t>(n));
}

// Record 52 when the text is there and not empty; true also when there is
// nothing to write.
bool WriteUserDataComment(const char* text, Writer& out) {
    if (text == nullptr || *text == '\0') return true;
    const std::size_t n = std::strlen(text);
    // The characters go out without their NUL, and the struct part is empty; the data length alone
    // tells the reader where the text ends.
    return out.tag(kUserComment, 0, static_cast<int64_t>(n)) && out.put(text, n);
}

// The head gives the count and comment length, then come the values as pairs of floats and the
// characters of the comment. AddDCStruct reads the same order.
bool WriteUserDataCommentStruct(const complexf* values, int count, const char* comment, int type, int index,
                                Writer& out) {
    // Without values the count must be 0, or the head would promise data that is not written.
    if (values == nullptr) count = 0;
    const int64_t clen = comment != nullptr ? static_cast<int64_t>(std::strlen(comment)) : 0;
    // The length also goes into a 32-bit word of the head, so it is tested before it is narrowed.
    if (clen > INT32_MAX) return false;
    unsigned char head[kDataCommentBytes];
    put32(head, static_cast<uint32_t>(count));
    put32(head + 4, static_cast<uint32_t>(type));
    put32(head + 8, static_cast<uint32_t>(clen));
    put32(head + 12, static_cast<uint32_t>(index));
    // 100 values and a comment of 20 characters give 8 x 100 + 20 = 820. The reader compares this
    // sum exactly and passes over the record if it differs.
    if (!out.tag(kDataComment, kDataCommentBytes, 8 * int64_t{count} + clen) || !out.put(head, sizeof head))
        return false;
    // The array is handed on as a plain run of floats, which relies on complexf being two adjacent
    // floats, re first.
    if (count > 0 && !out.putFloats(&values[0].re, 2 * static_cast<std::size_t>(count))) return false;
    return clen == 0 || out.put(comment, static_cast<std::size_t>(clen));
}

// Each row has its own pointer and need not adjoin the next, so the matrix is written row by row;
// in the file the rows follow each other without gaps.
bool WriteUserDataMatrix(complexf* const* rows, int nrows, int ncols, const char* comment, Writer& out) {
    const int64_t clen = comment != nullptr ? static_cast<int64_t>(std::strlen(comment)) : 0;
    if (clen > INT32_MAX) return false;
    unsigned char head[kMatrixBytes];
    put32(head, static_cast<uint32_t>(nrows));
    put32(head + 4, static_cast<uint32_t>(ncols));
    put32(head + 8, static_cast<uint32_t>(clen));
    // The first factor is widened so that the product is formed in 64 bits. A 3 x 4 matrix with a
    // comment of 5 characters gives 96 + 5 = 101.
    if (!out.tag(kUserMatrix, kMatrixBytes, 8 * int64_t{nrows} * ncols + clen) || !out.put(head, sizeof head))
        return false;
    for (int r = 0; r < nrows; ++r) {
        // The tag is already out by now, so a missing row cannot be left out; the whole write
        // fails instead.
        if (rows[r] == nullptr) return false;
        if (!out.putFloats(&rows[r][0].re, 2 * static_cast<std::size_t>(ncols))) return false;
    }
    return clen == 0 || out.put(comment, static_cast<std::size_t>(clen));
}

// The user-data block after the rows; false (with its message) on failure.
bool writeUserData(DBlist tree, Writer& out) {
    // The text handed out here is released by this function, whether or not it could be written.
    char* comment = dblGetUserDataComment(tree);
    const bool ok = WriteUserDataComment(comment, out);
    tvFree(comment);
    if (!ok) return false;

    // A null first argument starts the walk, and passing the last comment fetches the next one.
    for (DBdataComm dc = dblGetNextDataComment(nullptr, tree); dc != nullptr; dc = dblGetNextDataComment(dc, tree)) {
        int count = 0;
        complexf* values = dblGetUserDataComData(dc, &count);
        char* text = dblGetUserDataComComment(dc);
        const bool written =
            WriteUserDataCommentStruct(values, values != nullptr ? count : 0, text, dblGetDCType(dc), dblGetDCIndex(dc), out);
        // Released before the result is tested, so that the failure path does not leak them.
        tvFree(values);
        tvFree(text);
        if (!written) {
            std::printf("\nFailed to write User-data comment structure!\n");
            return false;
        }
    }

    int rows = 0, columns = 0;
    // A matrix that comes back has to be freed with its row count on both paths: after writing,
    // and in the else branch when a dimension is below 1.
    complexf** matrix = dblGetUserDataMatrixData(tree, &rows, &columns);
    if (matrix != nullptr && rows >= 1 && columns >= 1) {
        char* text = dblGetUserDataMatrixComment(tree);
        const bool written = WriteUserDataMatrix(matrix, rows, columns, text, out);
        tvFree(text);
        dblFreeMatrix(matrix, rows);
        if (!written) {
            std::printf("\nFailed writing User-data Matrix!\n");
            return false;
        }
    } else if (matrix != nullptr) {
        dblFreeMatrix(matrix, rows);
    }
    return true;
}

// ---- Reading --------------------------------------------------------------

struct Tag {
    // The two letters are kept unchecked, since ReadCSSBfile tests them one by one and words its
    // message accordingly.
    unsigned char s;
    unsigned char x;
    int id;
    // Held in 64 bits so that the two lengths can be added without overflow: twice 2,147,483,647
    // is 4,294,967,294.
    int64_t structLength;
    int64_t dataLength;
};

// The input file with its size and read position: every read and skip is
// checked against the bytes left.
class Reader {
public:
    // Runs on every way out; close() clears the pointer, so an earlier explicit close does no
    // harm.
    ~Reader() { close(); }
    bool open(const char* name) {
        f_ = fopenwithoutwaiting(name, "rb");
        if (f_ == nullptr) return false;
        struct stat st {};
        // Only a regular file has a size that can be relied on, and all later bounds checks rest
        // on that size.
        if (fstat(fileno(f_), &st) != 0 || !S_ISREG(st.st_mode)) {
            close();
            return false;
        }
        size_ = st.st_size;
        return true;
    }
    void close() {
        if (f_ != nullptr) std::fclose(f_);
        f_ = nullptr;
    }
    int64_t left() const { return size_ - pos_; }
    bool read(void* into, int64_t n) {
        // The negative test matters because lengths come from the file; a negative one would pass
        // the second test and turn into a huge size_t in fread.
        if (n < 0 || n > left()) return false;
        // A short read, for instance when the file shrank after it was opened, fails here and
        // leaves the position count as it was.
        if (n > 0 && std::fread(into, 1, static_cast<std::size_t>(n), f_) != static_cast<std::size_t>(n)) return false;
        pos_ += n;
        return true;
    }
    bool skip(int64_t n) {
        // Seeking past the end of a file succeeds, so this test, and not fseeko, is what catches a
        // length that is too long.
        if (n < 0 || n > left()) return false;
        if (n > 0 && fseeko(f_, static_cast<off_t>(n), SEEK_CUR) != 0) return false;
        pos_ += n;
        return true;
    }
    // n 32-bit words, converted from the file's byte order on the way.
    bool readWords(void* into, std::size_t n) {
        const int64_t bytes = 4 * static_cast<int64_t>(n);
        if (bytes > left() || !dblReadBigEndianWords(f_, into, n)) return false;
        // The library call reads from the stream directly, so the position is advanced here by
        // hand; otherwise left() would report too much.
        pos_ += bytes;
        return true;
    }

private:
    FILE* f_ = nullptr;
    int64_t size_ = 0;
    int64_t pos_ = 0;
};

// The next tag; false at the end of the file or in a partial tag.
bool CSSTagFound(Reader& in, Tag& tag) {
    unsigned char t[kCssbTagBytes];
    // Fewer bytes than a tag end the reading loop quietly: a few stray bytes at the end do not
    // cause the file to be refused.
    if (in.left() < kCssbTagBytes || !in.read(t, kCssbTagBytes)) return false;
    tag.s = t[0];
    tag.x = t[1];
    // The id is signed, so one of 0x8000 or above becomes negative, matches no layout and is
    // skipped as unknown.
    tag.id = static_cast<int16_t>((t[2] << 8) | t[3]);
    // Read as signed: FF FF FF FF becomes -1, which AddToTree turns down.
    tag.structLength = static_cast<int32_t>(get32(t + 4));
    tag.dataLength = static_cast<int32_t>(get32(t + 8));
    return true;
}

// Reads the struct part into the start of the row's image (the rest keeps
// the row's values, its nulls for a new row) and skips what lies beyond
// the image.
bool readImage(const ImageLayout& l, DBelement element, const Tag& tag, Reader& in) {
    unsigned char image[kMaxImage];
    void* row = rowOf(element);
    // Starting from the row's present image is what lets a short struct part work. If an arrival
    // record brings 200 of its 208 bytes, those replace the start, and wfid at 200 keeps the value
    // the row had.
    encodeRow(l, row, image);
    // With 220 bytes for a 208-byte image, 208 are read and 12 skipped, so the position is right
    // for the data part either way.
    const int64_t take = tag.structLength < l.bytes ? tag.structLength : l.bytes;
    if (!in.read(image, take) || !in.skip(tag.structLength - take)) return false;
    decodeRow(l, image, row);
    return true;
}

// These tables have no use for a data part, so one that is present is passed over. On failure the
// row stays in the tree; the caller then drops the whole tree.
bool AddRowStruct(const ImageLayout& l, DBlist tree, const Tag& tag, Reader& in) {
    DBelement e = dblCreateTableInstance(tree, l.table);
    if (e == nullptr) return false;
    return readImage(l, e, tag, in) && in.skip(tag.dataLength);
}

// The order counts: both limits are tested before a row is made, the rate once the image is read,
// and the samples are allocated last. Each way out that returns true has consumed exactly the
// record's two lengths, so the next tag is found where it should be.
bool AddWfdiscStruct(const ImageLayout& l, DBlist tree, const Tag& tag, Reader& in) {
    // With 5 traces in the workset and a limit of 8, three waveforms are taken and the fourth is
    // skipped.
    if (TracesInExistingTree + WaveformsRead >= MaxAllowableTraces) {
        if (FirstInstance) {
            std::printf("\nThere are now %d traces in memory.\n", TracesInExistingTree + WaveformsRead);
            std::printf("Remaining traces in file will be skipped.\n");
            FirstInstance = 0;
        }
        // Skipping, and not stopping, lets the rows of other tables and the user data further on
        // still be read.
        return in.skip(tag.structLength + tag.dataLength);
    }
    if (tvFracPhysMemUsed() > MaxPhysMemToUse) {
        if (FirstInstance) {
            std::printf("\nWaveforms in Trevak memory are using more than %5.2f%% of physical memory.\n",
                        MaxPhysMemToUse * 100.0);
            std::printf("No more waveforms will be read.\n");
            std::printf("To utilize a higher percentage of physical memory use the MAXMEM option.\n\n");
            FirstInstance = 0;
        }
        return in.skip(tag.structLength + tag.dataLength);
    }
    progressDot();
    auto* w = static_cast<wfdiscList*>(dblCreateTableInstance(tree, l.table));
    if (w == nullptr) return false;
    // Counted as soon as the row exists and taken back below if its rate is refused, so the limit
    // test sees the rows that were kept.
    ++WaveformsRead;
    if (!readImage(l, w, tag, in)) return false;
    // A rate that gives no sampling interval: the row and its samples are
    // left out, the file and the cause named. A rate not given (the null
    // value) is no rate read: the row is kept as it always was.
    const float rate = w->element->samprate;
    if (rate != wfdisc_null.samprate && !frameRateOk(CurrentFile, rate, &RateRefusal)) {
        dblDeleteTableInstance(l.table, tree, w);
        --WaveformsRead;
        // The struct part has already been read with the image, so only the data part remains to
        // be passed.
        return in.skip(tag.dataLength);
    }
    // The smallest useful data part is the 4-byte flag and one 4-byte sample. The row is kept
    // without samples.
    if (tag.dataLength < 8) return in.skip(tag.dataLength);

    unsigned char flag[4];
    if (!in.read(flag, 4)) return false;
    const bool two = get32(flag) != 0;
    // Inverse of the sum in writeRowRecord: 4004 bytes with flag 0, or 8004 with a nonzero flag,
    // both give 1000. The division rounds down, so 14 bytes of single samples give 2, and the last
    // 2 bytes are skipped at the end.
    const int64_t n = (tag.dataLength - 4) / (two ? 8 : 4);
    const int64_t used = 4 + n * (two ? 8 : 4);
    // Possible for complex data of 8 bytes, where (8 - 4) / 8 is 0. The flag has been read, hence
    // the 4 fewer bytes to skip.
    if (n < 1) return in.skip(tag.dataLength - 4);
    // n fits an int: the data length is an int32.
    float* second = tvNewSamples(static_cast<std::size_t>(n));
    float* first = two ? tvNewSamples(static_cast<std::size_t>(n)) : nullptr;
    // Both allocations are tested together, so that if one fails the other is given back.
    if (second == nullptr || (two && first == nullptr)) {
        tvFree(second);
        tvFree(first);
        std::printf("Allocation error in AddWfdiscStruct!\n");
        return false;
    }
    // The arrays are attached before they are filled, and a failed read below does not free them
    // here; the caller then deletes the tree. For single samples first is null, and r is set to
    // that.
    setrowsamples(w->seis->r, first);
    setrowsamples(w->seis->i, second);
    w->seis->Cmplx = two ? 1 : 0;
    if (two && !in.readWords(first, static_cast<std::size_t>(n))) return false;
    if (!in.readWords(second, static_cast<std::size_t>(n))) return false;
    // The number of samples actually read overrides the one in the image, so the row cannot claim
    // more samples than its array has.
    w->element->nsamp = static_cast<int32_t>(n);
    return in.skip(tag.dataLength - used);
}

// Record 52: the comment's characters.
bool AddDataComment(DBlist tree, const Tag& tag, Reader& in) {
    // The writer leaves the struct part of this record empty; one that is present is passed over
    // to reach the text.
    if (!in.skip(tag.structLength)) return false;
    if (tag.dataLength == 0) return true;
    // AddToTree has checked the length against the bytes left, so the allocation cannot exceed the
    // size of the file.
    std::string text(static_cast<std::size_t>(tag.dataLength), '\0');
    if (!in.read(text.data(), tag.dataLength)) return false;
    // Passed as a C string, so the comment ends at the first NUL in the data, if there is one.
    dblSetUserDataComment(tree, text.c_str());
    return true;
}

// The fixed struct part of a user-data record (n bytes, fewer filled with
// zeros), its words in host order.
bool readHead(const Tag& tag, Reader& in, int32_t* words, int n) {
    // n may be 4 at most, since the buffer holds 16 bytes. Words missing from a short struct part
    // read as 0.
    unsigned char head[kDataCommentBytes] = {};
    const int64_t take = tag.structLength < n * 4 ? tag.structLength : n * 4;
    if (!in.read(head, take) || !in.skip(tag.structLength - take)) return false;
    for (int k = 0; k < n; ++k) words[k] = static_cast<int32_t>(get32(head + 4 * k));
    return true;
}

// Record 53: one data comment.
bool AddDCStruct(DBlist tree, const Tag& tag, Reader& in) {
    int32_t h[4];
    if (!readHead(tag, in, h, 4)) return false;
    // The order in the head is count, type, length, index, as WriteUserDataCommentStruct puts
    // them.
    const int32_t count = h[0], type = h[1], clen = h[2], index = h[3];
    if (tag.dataLength == 0) return true;
    // Count and length must account for the data part exactly: 100 and 20 need 820 bytes.
    // Otherwise this record is skipped and the rest of the file is still read. The vector below is
    // allocated only after this test, so a false count cannot ask for more than the file holds.
    if (count < 0 || clen < 0 || 8 * int64_t{count} + clen != tag.dataLength) return in.skip(tag.dataLength);
    std::vector<complexf> values(static_cast<std::size_t>(count));
    if (count > 0 && !in.readWords(values.data(), 2 * static_cast<std::size_t>(count))) return false;
    std::string text(static_cast<std::size_t>(clen), '\0');
    if (!in.read(text.data(), clen)) return false;
    // Made once all its data has been read, so a record that breaks off leaves no half-filled
    // comment in the tree.
    DBdataComm dc = dblCreateDataComment(tree);
    if (dc == nullptr) return false;
    if (clen > 0) dblSetUserDataComComment(dc, text.c_str());
    dblSetDCType(dc, type);
    dblSetDCIndex(dc, index);
    dblSetUserDataComData(dc, values.data(), count);
    return true;
}

// Record 54: the complex matrix and its comment.
bool AddUDmatrix(DBlist tree, const Tag& tag, Reader& in) {
    int32_t h[3];
    if (!readHead(tag, in, h, 3)) return false;
    const int32_t rows = h[0], columns = h[1], clen = h[2];
    if (tag.dataLength == 0) return true;
    // rows x columns is formed in 64 bits and compared with what the data
    // part can hold before anything is allocated.
    if (rows < 1 || columns < 1 || clen < 0) return in.skip(tag.dataLength);
    const int64_t values = int64_t{rows} * columns;
    // The first comparison has to come first: two 32-bit dimensions can give a product near 2^62,
    // and multiplying that by 8 would overflow 64 bits. Once values is at most dataLength / 8, the
    // second sum is harmless.
    if (values > tag.dataLength / 8 || 8 * values + clen != tag.dataLength) return in.skip(tag.dataLength);
    std::vector<complexf> all(static_cast<std::size_t>(values));
    if (!in.readWords(all.data(), 2 * static_cast<std::size_t>(values))) return false;
    std::vector<complexf*> rowStarts(static_cast<std::size_t>(rows));
    // The values lie in one block, row after row, and the library takes row pointers: in a 3 x 4
    // matrix, row 2 starts at value 8.
    for (int32_t r = 0; r < rows; ++r) rowStarts[static_cast<std::size_t>(r)] = all.data() + int64_t{r} * columns;
    dblSetUserDataMatrixData(tree, rows, columns, rowStarts.data());
    std::string text(static_cast<std::size_t>(clen), '\0');
    if (!in.read(text.data(), clen)) return false;
    if (clen > 0) dblSetUserDataMatrixComment(tree, text.c_str());
    return true;
}

// One record into the tree; false when it cannot be read (the file is then
// refused). Unknown ids are skipped whole.
bool AddToTree(DBlist tree, const Tag& tag, Reader& in) {
    // Lengths that are negative or reach past the end of the file make no
    // record.
    if (tag.structLength < 0 || tag.dataLength < 0 || tag.structLength + tag.dataLength > in.left()) return false;
    // User-data records are sorted out first because they have no row image and no entry in
    // kLayouts.
    switch (tag.id) {
        case kUserComment: return AddDataComment(tree, tag, in);
        case kDataComment: return AddDCStruct(tree, tag, in);
        case kUserMatrix: return AddUDmatrix(tree, tag, in);
        default: break;
    }
    const ImageLayout* l = layoutOfId(tag.id);
    // Passing over an unknown id by its lengths keeps the reader in step, so files with further
    // record types can still be read.
    if (l == nullptr) return in.skip(tag.structLength + tag.dataLength);
    if (l->table == dbl_LIST_WFDISC) return AddWfdiscStruct(*l, tree, tag, in);
    return AddRowStruct(*l, tree, tag, in);
}

}  // namespace

// 0 means that the table has no record in this format; no layout uses 0 as its id.
int cssbRecordId(int table) {
    const ImageLayout* l = layoutOfTable(table);
    return l != nullptr ? l->id : 0;
}

int cssbImageBytes(int table) {
    const ImageLayout* l = layoutOfTable(table);
    return l != nullptr ? l->bytes : 0;
}

// Returns 1 only after the file has been put in place, and 0 on any failure. The named workset
// becomes the default one and remains so after the call.
int WriteCSSBfile(const char* worksetName, const char* fileName, int verbose) {
    dots = 0;
    Verbose = verbose;
    if (fileName == nullptr || *fileName == '\0') {
        std::printf("Invalid file name!\n");
        return 0;
    }
    if (worksetName == nullptr || *worksetName == '\0') {
        std::printf("Invalid worksetname! Cannot write CSS binary data to file.\n");
        return 0;
    }
    // Must come before the tree is fetched, since tvGetDefaultTree goes by the default workset.
    if (!tvChangeDefaultWorksetByName(worksetName)) {
        std::printf("Workset %s is empty or does not exist!\n", worksetName);
        return 0;
    }
    DBlist tree = tvGetDefaultTree();
    if (tree == nullptr) return 0;
    BesideFile file;
    int nerr = 0;
    // Error 101 names the file and the reason: the command reports it.
    if (!file.open(fileName, &nerr)) return 0;
    Writer out(file);
    // Rows go out table by table in the order of kLayouts, with the user data after the last one.
    // The reader does not depend on this order, as each record carries its id.
    for (const ImageLayout& l : kLayouts) {
        for (DBelement e = dblNextTableInstance(nullptr, tree, l.table); e != nullptr;
             e = dblNextTableInstance(e, tree, l.table)) {
            if (!writeRowRecord(l, e, out)) {
                // A write the system refused is reported, with its reason,
                // by the command; a part too long for its tag only here.
                if (file.finish(&nerr)) std::printf("\nERROR: Failure writing %s structure!\n", l.title);
                return 0;
            }
        }
    }
    // The comma expression calls finish for its effect alone; the result is 0 whatever it returns.
    if (!writeUserData(tree, out)) return file.finish(&nerr), 0;
    return out.commit() ? 1 : 0;
}

// Returns the number of waveforms read. 0 can mean a refused file, but also one that brought only
// other rows, and those are merged all the same.
int ReadCSSBfile(const char* fileName, const char* worksetName, int replace, int maxTraces, int verbose,
                 double maxMem, int mergeFlag) {
    // The helpers take their limits and counters from file-scope variables, so all of them are set
    // anew here; a value left from an earlier read would shift the limits or hide the notice.
    Verbose = verbose;
    MaxPhysMemToUse = maxMem;
    MaxAllowableTraces = maxTraces;
    FirstInstance = 1;
    dots = 0;
    WaveformsRead = 0;
    RateRefusal.clear();
    if (fileName == nullptr || *fileName == '\0') {
        std::printf("Invalid file name!\n");
        return 0;
    }
    CurrentFile = fileName;
    if (worksetName == nullptr || *worksetName == '\0') {
        std::printf("Invalid worksetname! Cannot add CSS binary data to workset.\n");
        return 0;
    }
    DBlist worksetTree = frameChooseWorkset(worksetName, replace);
    if (worksetTree == nullptr) return 0;
    TracesInExistingTree = dblGetNumWaveformsInMemory(worksetTree);
    if (!frameMayRead(TracesInExistingTree, maxTraces, maxMem, verbose, fileName)) return 0;

    // Rows are gathered in a tree of their own, and the workset is touched only by the merge at
    // the end. A file that fails halfway can therefore be dropped by deleting this tree.
    DBlist tree = dblNewTree();
    if (tree == nullptr) return 0;
    Reader in;
    // A refused file: its message, and none of its rows reach the workset.
    auto refuse = [&](const char* format, const char* reason) {
        in.close();
        std::printf(format, fileName);
        frameRefuseFile(fileName, reason);
        dblDeleteTree(tree);
        // When replacing, the workset was chosen for this file alone, so it goes as well.
        if (replace != 0) tvDeleteWorksetByName(worksetName);
        return 0;
    };
    if (!in.open(fileName))
        return refuse("ERROR: Unable to open file (%s).\n", errno == ESPIPE ? "a pipe, not a file" : "cannot be opened");
    try {
        Tag tag{};
        // Ends when no full tag is left. A wrong letter or a record that cannot be read leaves
        // through refuse instead, which discards the rows read so far.
        while (CSSTagFound(in, tag)) {
            if (tag.s != 'S')
                return refuse("File (%s) is out of sync or is not a CSS binary file!\n", "not a CSS binary file");
            if (tag.x != 'X') return refuse("File (%s) is not a CSS binary file!\n", "not a CSS binary file");
            if (!AddToTree(tree, tag, in))
                return refuse("Error reading data from (%s).\n", "its rows cannot be read");
        }
    } catch (...) {
        // A fatal library error on its way to an armed recovery point.
        in.close();
        // The exception passes on to its handler, and the tree is a plain handle with no
        // destructor to free it, so it is deleted here first.
        dblDeleteTree(tree);
        throw;
    }
    in.close();
    // Counted in the new tree before the merge, so waveforms already in the workset are not
    // included.
    const int added = dblGetNumWaveformsInMemory(tree);
    // The refused rate is reported only if no waveform was kept; a file with some usable waveforms
    // gives no such message here.
    if (added == 0 && !RateRefusal.empty())
        frameRefuseFile(fileName, "no waveform read; the first refused: " + RateRefusal);
    else if (added == 0)
        frameRefuseFile(fileName, "no waveform in the file");
    // Also done when no waveform was read, so that rows of the other tables and the user data
    // still reach the workset.
    dblMergeTrees(worksetTree, tree, mergeFlag);
    dblDeleteTree(tree);
    return added;
}

}  // namespace keb
