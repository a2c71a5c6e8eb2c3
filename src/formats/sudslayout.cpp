// The PC-SUDS struct layouts, their null templates and the coding of a
// struct between its file bytes and its memory struct.
#include "formats/sudslayout.h"

#include <iterator>

namespace keb {

extern "C" {

// Files are little-endian: a little-endian host keeps the bytes.
namespace {
// Settled while compiling, from the compiler's predefined byte order macros, so the Convert
// functions need no probe of the host at run time.
constexpr bool kBigEndianHost = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
// Swaps from both ends towards the middle: for n = 4 it exchanges bytes 0 and 3, then 1 and 2.
// Doing it twice restores the value, which is why the same Convert functions serve both decoding
// and encoding.
void reverse(void* p, int n) {
    auto* b = static_cast<unsigned char*>(p);
    for (int k = 0; k < n / 2; ++k) {
        const unsigned char t = b[k];
        b[k] = b[n - 1 - k];
        b[n - 1 - k] = t;
    }
}
}  // namespace

// The value is changed in place and touched byte by byte, so p needs no particular alignment.
void Convert2(void* p) {
    if (kBigEndianHost) reverse(p, 2);
}
void Convert4(void* p) {
    if (kBigEndianHost) reverse(p, 4);
}
void Convert8(void* p) {
    if (kBigEndianHost) reverse(p, 8);
}
// Here n counts pole-zero entries, not floats or bytes. An entry is four 4-byte floats, so n = 30
// converts 120 values over 480 bytes.
void ConvertPZArray(void* p, int n) {
    auto* b = static_cast<unsigned char*>(p);
    for (int k = 0; k < 4 * n; ++k) Convert4(b + 4 * k);
}

}  // extern "C"

namespace suds {

namespace {

// File offset and memory offset are held separately because the file packs its fields tightly
// while the compiler may pad the struct. The file offset is typed in by hand; the memory offset
// follows the member through offsetof.
#define NUM(K, off, T, m) Field{FK::K, off, static_cast<uint16_t>(offsetof(T, m)), 0, 0, 1}
// The n values must lie back to back in memory as they do in the file, since the coding steps
// through both sides by the file width of the kind.
#define NUMS(K, off, T, m, n) Field{FK::K, off, static_cast<uint16_t>(offsetof(T, m)), 0, 0, n}
// w bytes are copied from the file and a terminator is then written at index h. With h = w the
// member needs w + 1 bytes; with h = w - 1 the last file byte gives way to the terminator; with h
// = -1 the bytes stay as read.
#define TXT(off, T, m, w, h) Field{FK::TEXT, off, static_cast<uint16_t>(offsetof(T, m)), w, h, 1}
// Copied without byte swapping or a terminator. The held value of 0 has no effect, because
// decodeStruct looks at it for TEXT alone.
#define RAWF(off, T, m, w) Field{FK::RAW, off, static_cast<uint16_t>(offsetof(T, m)), w, 0, 1}
#define SID(off, T, m) Field{FK::SI, off, static_cast<uint16_t>(offsetof(T, m)), 12, 0, 1}

using DE = SUDS_DETECTOR;
// Twelve characters fill the file field completely, so the terminator goes to index 12 of the
// member, one past the bytes that came from the file.
const Field kDE[] = {TXT(0, DE, dalgorithm, 12, 12), NUM(F32, 12, DE, versionnum), NUM(I32, 16, DE, event_number),
                     NUM(I32, 20, DE, spareL)};
using AD = SUDS_ATODINFO;
const Field kAD[] = {NUM(I16, 0, AD, base_address),  NUM(I16, 2, AD, device_id),     NUM(I16, 4, AD, device_flags),
                     NUM(I16, 6, AD, extended_bufs), NUM(I16, 8, AD, external_mux), NUM(CHAR, 10, AD, timing_source),
                     NUM(CHAR, 11, AD, trigger_num)};
using TS = SUDS_TRIGSETTING;
const Field kTS[] = {TXT(0, TS, netwname, 4, 4), NUM(T64, 4, TS, beginttime), NUM(I16, 12, TS, const1),
                     NUM(I16, 14, TS, const2),   NUM(I16, 16, TS, threshold), NUM(I16, 18, TS, const3),
                     NUM(I16, 20, TS, const4),   NUM(I16, 22, TS, wav_inc),   NUM(F32, 24, TS, sweep),
                     NUM(F32, 28, TS, aperture), NUM(CHAR, 32, TS, algorithm), NUM(CHAR, 33, TS, spareJ),
                     NUM(I16, 34, TS, spareI)};
using ES = SUDS_EVENTSETTING;
const Field kES[] = {TXT(0, ES, netname, 4, 4),      NUM(T64, 4, ES, beginttime),     NUM(I16, 12, ES, const1),
                     NUM(I16, 14, ES, const2),       NUM(I16, 16, ES, threshold),     NUM(I16, 18, ES, const3),
                     NUM(F32, 20, ES, minduration),  NUM(F32, 24, ES, maxduration),   NUM(CHAR, 28, ES, algorithm),
                     NUM(CHAR, 29, ES, spareK),      NUM(I16, 30, ES, spareH)};
using SC = SUDS_STATIONCOMP;
const Field kSC[] = {SID(0, SC, sc_name),           NUM(I16, 12, SC, azim),          NUM(I16, 14, SC, incid),
                     NUM(F64, 16, SC, st_lat),      NUM(F64, 24, SC, st_long),       NUM(F32, 32, SC, elev),
                     NUM(CHAR, 36, SC, enclosure),  NUM(CHAR, 37, SC, annotation),   NUM(CHAR, 38, SC, recorder),
                     NUM(CHAR, 39, SC, rockclass),  NUM(I16, 40, SC, rocktype),      NUM(CHAR, 42, SC, sitecondition),
                     NUM(CHAR, 43, SC, sensor_type), NUM(CHAR, 44, SC, data_type),   NUM(CHAR, 45, SC, data_units),
                     NUM(CHAR, 46, SC, polarity),   NUM(CHAR, 47, SC, st_status),    NUM(F32, 48, SC, max_gain),
                     NUM(F32, 52, SC, clip_value),  NUM(F32, 56, SC, con_mvolts),    NUM(I16, 60, SC, channel),
                     NUM(I16, 62, SC, atod_gain),   NUM(T32, 64, SC, effective),     NUM(F32, 68, SC, clock_correct),
                     NUM(F32, 72, SC, station_delay)};
using DT = SUDS_DESCRIPTRACE;
// time_correct is an 8-byte value at file offset 52, which is not a multiple of 8. Values are
// therefore moved with memcpy and not read through a typed pointer into the file bytes.
const Field kDT[] = {SID(0, DT, dt_name),          NUM(T64, 12, DT, begintime),    NUM(I16, 20, DT, localtime),
                     NUM(CHAR, 22, DT, datatype),  NUM(CHAR, 23, DT, descriptor),  NUM(I16, 24, DT, digi_by),
                     NUM(I16, 26, DT, processed),  NUM(I32, 28, DT, length),       NUM(F32, 32, DT, rate),
                     NUM(F32, 36, DT, mindata),    NUM(F32, 40, DT, maxdata),      NUM(F32, 44, DT, avenoise),
                     NUM(I32, 48, DT, numclip),    NUM(F64, 52, DT, time_correct), NUM(F32, 60, DT, rate_correct)};
using MU = SUDS_MUXDATA;
const Field kMU[] = {TXT(0, MU, netname, 4, 3),   NUM(T64, 4, MU, begintime),   NUM(I16, 12, MU, loctime),
                     NUM(I16, 14, MU, numchans),  NUM(F32, 16, MU, dig_rate),   NUM(CHAR, 20, MU, typedata),
                     NUM(CHAR, 21, MU, descript), NUM(I16, 22, MU, spareg),     NUM(I32, 24, MU, numsamps),
                     NUM(I32, 28, MU, blocksize)};
using FE = SUDS_FEATURE;
const Field kFE[] = {SID(0, FE, fe_name),           NUM(I16, 12, FE, obs_phase),      NUM(CHAR, 14, FE, onset),
                     NUM(CHAR, 15, FE, direction),  NUM(I16, 16, FE, sig_noise),      NUM(CHAR, 18, FE, data_source),
                     NUM(CHAR, 19, FE, tim_qual),   NUM(CHAR, 20, FE, amp_qual),      NUM(CHAR, 21, FE, ampunits),
                     NUM(I16, 22, FE, gain_range),  NUM(T64, 24, FE, time),           NUM(F32, 32, FE, amplitude),
                     NUM(F32, 36, FE, period),      NUM(T32, 40, FE, time_of_pick),   NUM(I16, 44, FE, pick_authority),
                     NUM(I16, 46, FE, pick_reader)};
using CA = SUDS_CALIB;
// The 30 entries of 16 bytes take 480 bytes, from offset 20 up to 500, where begint starts.
// Changing the count would shift both times and the fixed size of 508.
const Field kCA[] = {SID(0, CA, ca_name),       NUM(F32, 12, CA, maxgain), NUM(F32, 16, CA, normaliz),
                     NUMS(PZ, 20, CA, cal, 30), NUM(T32, 500, CA, begint), NUM(T32, 504, CA, endt)};
using CO = SUDS_COMMENT;
const Field kCO[] = {NUM(I16, 0, CO, refer), NUM(I16, 2, CO, item), NUM(I16, 4, CO, length), NUM(I16, 6, CO, unused)};
using CS = SUDS_CHANSET;
// The 5-byte name ends at offset 13, so both times sit at odd offsets and the struct is 21 bytes
// long. network and name carry no terminator and must be read by their width, not as C strings.
const Field kCS[] = {NUM(I16, 0, CS, type),      NUM(I16, 2, CS, entries),   TXT(4, CS, network, 4, -1),
                     TXT(8, CS, name, 5, -1),    NUM(T32, 13, CS, active),   NUM(T32, 17, CS, inactive)};
using EQ = SUDS_EQUIPMENT;
const Field kEQ[] = {SID(0, EQ, this_unit),     SID(12, EQ, prev_unit),     SID(24, EQ, next_unit),
                     TXT(36, EQ, serial, 8, -1), NUM(I16, 44, EQ, model),    NUM(I16, 46, EQ, knob1),
                     NUM(I16, 48, EQ, knob2),   NUM(I16, 50, EQ, reason),   NUM(F32, 52, EQ, frequency),
                     NUM(I32, 56, EQ, effective)};
using ER = SUDS_ERROR;
const Field kER[] = {NUMS(F32, 0, ER, covarr, 10)};
using EV = SUDS_EVENT;
// The 4-byte number follows a 2-byte field directly, at offset 2, and size starts at 14, giving 18
// bytes with no padding in between.
const Field kEV[] = {NUM(I16, 0, EV, authority),   NUM(I32, 2, EV, number),     NUM(I16, 6, EV, felt),
                     NUM(CHAR, 8, EV, mag_type),   NUM(CHAR, 9, EV, event_type), NUM(CHAR, 10, EV, tectonism),
                     NUM(CHAR, 11, EV, waterwave), NUM(CHAR, 12, EV, mechanism), NUM(CHAR, 13, EV, medium),
                     NUM(F32, 14, EV, size)};
using TR = SUDS_TRIGGERS;
const Field kTR[] = {SID(0, TR, tr_name),          NUM(I16, 12, TR, sta),        NUM(I16, 14, TR, lta),
                     NUM(I16, 16, TR, abs_sta),    NUM(I16, 18, TR, abs_lta),    NUM(I16, 20, TR, trig_value),
                     NUM(I16, 22, TR, num_triggers), NUM(T64, 24, TR, trig_time)};
using ED = SUDS_EVDESCR;
const Field kED[] = {TXT(0, ED, eqname, 20, 19), TXT(20, ED, country, 16, 15), TXT(36, ED, state, 16, 15),
                     NUM(I16, 52, ED, localtime), NUM(I16, 54, ED, spareb)};
using FO = SUDS_FOCALMECH;
const Field kFO[] = {NUM(F32, 0, FO, astrike),  NUM(F32, 4, FO, adip),   NUM(F32, 8, FO, arake),
                     NUM(F32, 12, FO, bstrike), NUM(F32, 16, FO, bdip),  NUM(F32, 20, FO, brake),
                     NUM(CHAR, 24, FO, prefplane), TXT(25, FO, spared, 3, 2)};
using IN = SUDS_INSTRUMENT;
const Field kIN[] = {SID(0, IN, in_name),         NUM(I16, 12, IN, in_serial),  NUM(I16, 14, IN, comps),
                     NUM(I16, 16, IN, channel),   NUM(CHAR, 18, IN, sens_type), NUM(CHAR, 19, IN, datatype),
                     NUM(I32, 20, IN, void_samp), NUMS(F32, 24, IN, dig_con, 10), NUM(T32, 64, IN, effective),
                     NUM(F32, 68, IN, pre_event), NUM(I16, 72, IN, trig_num),   TXT(74, IN, study, 6, 5),
                     NUM(I16, 80, IN, sn_serial)};
using LA = SUDS_LAYERS;
const Field kLA[] = {NUMS(F32, 0, LA, thickness, 5), NUM(I16, 20, LA, function), NUM(I16, 22, LA, spareu)};
using LO = SUDS_LOCTRACE;
// fileloc and tapeloc pass through as raw bytes, so on a big-endian host they keep the file's
// order while beginloc is converted.
const Field kLO[] = {SID(0, LO, lt_name), RAWF(12, LO, fileloc, 4), RAWF(16, LO, tapeloc, 4),
                     NUM(I32, 20, LO, beginloc)};
using MO = SUDS_MOMENT;
const Field kMO[] = {NUM(CHAR, 0, MO, datatypes), NUM(CHAR, 1, MO, constraints), TXT(2, MO, sparee, 2, 1),
                     NUM(F32, 4, MO, sc_moment),  NUMS(F32, 8, MO, norm_ten, 6)};
using OR = SUDS_ORIGIN;
// num_stats covers eight 2-byte counts from 68 up to 84, where magnitude begins. A struct cut off
// inside this run still yields the counts that are complete.
const Field kOR[] = {NUM(I32, 0, OR, number),      NUM(I16, 4, OR, authority),    NUM(CHAR, 6, OR, version),
                     NUM(CHAR, 7, OR, or_status),  NUM(CHAR, 8, OR, preferred),   NUM(CHAR, 9, OR, program),
                     NUM(CHAR, 10, OR, depcontrl), NUM(CHAR, 11, OR, convergence), NUM(I32, 12, OR, region),
                     NUM(T64, 16, OR, orgtime),    NUM(F64, 24, OR, or_lat),      NUM(F64, 32, OR, or_long),
                     NUM(F32, 40, OR, depth),      NUM(F32, 44, OR, err_horiz),   NUM(F32, 48, OR, err_depth),
                     NUM(F32, 52, OR, res_rms),    TXT(56, OR, crustmodel, 6, 5), NUM(I16, 62, OR, gap),
                     NUM(F32, 64, OR, nearstat),   NUMS(I16, 68, OR, num_stats, 8), NUM(F32, 84, OR, magnitude),
                     NUM(F32, 88, OR, weight),     NUM(F32, 92, OR, mag_rms),     NUM(T32, 96, OR, effective)};
using PR = SUDS_PROFILE;
const Field kPR[] = {NUM(I16, 0, PR, junk1)};
using RE = SUDS_RESIDUAL;
const Field kRE[] = {NUM(I32, 0, RE, event_num),     SID(4, RE, re_name),          NUM(I16, 16, RE, set_phase),
                     NUM(CHAR, 18, RE, set_tim_qual), NUM(CHAR, 19, RE, set_amp_qual), NUMS(F32, 20, RE, residual, 6)};
using SH = SUDS_SHOTGATHER;
const Field kSH[] = {NUM(I16, 0, SH, junk2)};
using TC = SUDS_TIMECORRECTION;
const Field kTC[] = {SID(0, TC, tm_name),          NUM(F64, 12, TC, time_correct), NUM(F32, 20, TC, rate_correct),
                     NUM(CHAR, 24, TC, sync_code), NUM(CHAR, 25, TC, program),     NUM(T32, 26, TC, effective_time),
                     NUM(I16, 30, TC, spareM)};
using VM = SUDS_VELMODEL;
// Four doubles are coded starting at latA, from file offset 12 up to 44, so the memory struct must
// hold four doubles in a row from that member on.
const Field kVM[] = {TXT(0, VM, netname, 4, 3), TXT(4, VM, modelname, 6, 5), NUM(CHAR, 10, VM, spare),
                     NUM(CHAR, 11, VM, modeltype), NUMS(F64, 12, VM, latA, 4), NUM(T32, 44, VM, time_effective)};
using TE = SUDS_TERMINATOR;
const Field kTE[] = {NUM(I16, 0, TE, structid), NUM(I16, 2, TE, spare)};
using ST = SUDS_STATIDENT;
// The memory struct is itself the station identifier, so there is no member to name and the entry
// is spelled out with both offsets 0.
const Field kST[] = {Field{FK::SI, 0, 0, 12, 0, 1}};

#undef NUM
#undef NUMS
#undef TXT
#undef RAWF
#undef SID

// The memory size and the number of fields are taken from the type and the table, so adding a
// field needs no count changed here. The fixed file size is given by hand and must equal the end
// of the last field.
#define KIND(id, code, fixed, T, table) \
    Kind { id, code, fixed, sizeof(T), table, static_cast<int>(std::size(table)) }
// Each fixed size is the offset of the last field plus its width, for example 17 + 4 = 21 for CS
// and 96 + 4 = 100 for OR. encodeStruct clears and fills exactly that many bytes, so a field
// reaching past it would write outside the caller's buffer.
const Kind kKinds[] = {
    KIND(1, "ST", 12, ST, kST),   KIND(3, "TE", 4, TE, kTE),    KIND(4, "EQ", 60, EQ, kEQ),
    KIND(5, "SC", 76, SC, kSC),   KIND(6, "MU", 32, MU, kMU),   KIND(7, "DT", 64, DT, kDT),
    KIND(8, "LO", 24, LO, kLO),   KIND(9, "CA", 508, CA, kCA),  KIND(10, "FE", 48, FE, kFE),
    KIND(11, "RE", 44, RE, kRE),  KIND(12, "EV", 18, EV, kEV),  KIND(13, "ED", 56, ED, kED),
    KIND(14, "OR", 100, OR, kOR), KIND(15, "ER", 40, ER, kER),  KIND(16, "FO", 28, FO, kFO),
    KIND(17, "MO", 32, MO, kMO),  KIND(18, "VM", 48, VM, kVM),  KIND(19, "LA", 24, LA, kLA),
    KIND(20, "CO", 8, CO, kCO),   KIND(21, "PR", 2, PR, kPR),   KIND(22, "SH", 2, SH, kSH),
    KIND(25, "TR", 32, TR, kTR),  KIND(26, "TS", 36, TS, kTS),  KIND(27, "ES", 32, ES, kES),
    KIND(28, "DE", 24, DE, kDE),  KIND(29, "AD", 12, AD, kAD),  KIND(30, "TC", 32, TC, kTC),
    KIND(31, "IN", 82, IN, kIN),  KIND(32, "CS", 21, CS, kCS),
};
#undef KIND

template <class T>
T* at(void* base, std::size_t off) {
    return reinterpret_cast<T*>(static_cast<unsigned char*>(base) + off);
}
// The const form lets the encoder read a struct through the same offsets without being able to
// change it.
template <class T>
const T* at(const void* base, std::size_t off) {
    return reinterpret_cast<const T*>(static_cast<const unsigned char*>(base) + off);
}

// One value of a numeric kind: file bytes into memory, converted in place.
void decodeValue(FK kind, const unsigned char* src, void* dst) {
    // A kind of width 0, such as TEXT or PZ, matches no case and leaves dst as it was. The bytes
    // are copied before they are converted, so the caller's file buffer stays untouched.
    switch (fileWidth(kind)) {
        case 1: std::memcpy(dst, src, 1); break;
        case 2: std::memcpy(dst, src, 2); Convert2(dst); break;
        case 4: std::memcpy(dst, src, 4); Convert4(dst); break;
        case 8: std::memcpy(dst, src, 8); Convert8(dst); break;
    }
}

// One value into file order, converted on a copy.
void encodeValue(FK kind, const void* src, unsigned char* dst) {
    // Eight bytes hold the widest numeric kind. Swapping in this copy keeps the caller's struct in
    // host order, so it can still be used after it has been encoded.
    unsigned char copy[8];
    const int w = fileWidth(kind);
    std::memcpy(copy, src, static_cast<std::size_t>(w));
    if (w == 2) Convert2(copy);
    if (w == 4) Convert4(copy);
    if (w == 8) Convert8(copy);
    std::memcpy(dst, copy, static_cast<std::size_t>(w));
}

// I32 and T32 have the same width and differ in the null written here, as do F64 and T64; the
// separate kinds exist for that. The remaining kinds fall to the default and keep the zeros
// nullStruct has put there.
void nullValue(FK kind, void* dst) {
    switch (kind) {
        case FK::I16: *static_cast<int16_t*>(dst) = SUDS_NULL_INT; break;
        case FK::I32: *static_cast<int32_t*>(dst) = SUDS_NULL_INT; break;
        case FK::T32: *static_cast<int32_t*>(dst) = SUDS_NULL_TIME; break;
        case FK::F32: *static_cast<float*>(dst) = static_cast<float>(SUDS_NULL_FLOAT); break;
        case FK::F64: *static_cast<double*>(dst) = SUDS_NULL_FLOAT; break;
        case FK::T64: *static_cast<double*>(dst) = SUDS_NULL_TIME; break;
        case FK::CHAR: *static_cast<char*>(dst) = '_'; break;
        default: break;
    }
}

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const Kind* kindOf(int id) {
    for (const Kind& k : kKinds)
        if (k.id == id) return &k;
    return nullptr;
}

// Width 0 marks the kinds that are not single numbers. nullStruct relies on it to pass over TEXT,
// RAW and PZ fields.
int fileWidth(FK kind) {
    switch (kind) {
        case FK::I16: return 2;
        case FK::I32: case FK::T32: case FK::F32: return 4;
        case FK::F64: case FK::T64: return 8;
        case FK::CHAR: return 1;
        default: return 0;
    }
}

// A result of 0 is not an error: AllocateArray takes it to mean a trace that needs no array.
int sampleSize(char typeCode) {
    switch (typeCode) {
        case 'i': case 'q': case 's': case 'u': return 2;
        case '2': case 'l': case 'f': return 4;
        case 'd': return 8;
        default: return 0;
    }
}

// Size alone can't tell the arrays apart: 'l' and 'f' both take 4 bytes but live in different
// arrays. The grouping must match the switch in AllocateArray, because Demux uses it to decide
// which blocks may be joined.
int sampleArray(char typeCode) {
    switch (typeCode) {
        case 'i': case 'q': case 's': case 'u': return 1;
        case '2': case 'l': return 2;
        case 'f': return 3;
        case 'd': return 4;
        default: return 0;
    }
}

void nullStruct(const Kind& k, void* p) {
    // Clearing the whole struct first leaves text empty, raw bytes and pole-zero entries at 0 and
    // padding defined. p must have room for k.size bytes.
    std::memset(p, 0, k.size);
    for (int f = 0; f < k.nfields; ++f) {
        const Field& d = k.fields[f];
        // The network and station names stay empty from the clearing; the component and instrument
        // type have null values of their own.
        if (d.kind == FK::SI) {
            auto* id = at<SUDS_STATIDENT>(p, d.mem);
            id->component = '_';
            id->inst_type = SUDS_NULL_INT;
            continue;
        }
        const int w = fileWidth(d.kind);
        // A width of 0 skips the loop, so fields without a numeric null keep their zeros.
        for (int c = 0; c < d.count && w > 0; ++c) {
            const std::size_t memWidth = d.kind == FK::CHAR ? 1 : static_cast<std::size_t>(w);
            nullValue(d.kind, at<unsigned char>(p, d.mem + c * memWidth));
        }
    }
    // The fields that start at 0 rather than at their null value.
    switch (k.id) {
        // These settings have to follow the loop above, which has just written null values into
        // the same members. A zero length and zero corrections can be used in arithmetic directly,
        // which a null value could not.
        case 7: {
            auto* t = static_cast<SUDS_DESCRIPTRACE*>(p);
            t->length = 0;
            t->time_correct = 0.0;
            t->rate_correct = 0.0f;
            break;
        }
        case 6: static_cast<SUDS_MUXDATA*>(p)->loctime = 0; break;
        case 20: static_cast<SUDS_COMMENT*>(p)->length = 0; break;
        // The count of entries must be true from the start: a new Chanset has none.
        case 32: static_cast<SUDS_CHANSET*>(p)->entries = 0; break;
        case 29: static_cast<SUDS_ATODINFO*>(p)->device_flags = 0; break;
        case 17: static_cast<SUDS_MOMENT*>(p)->datatypes = 0; break;
        case 30: static_cast<SUDS_TIMECORRECTION*>(p)->time_correct = 0.0; break;
        // Two underscores followed by the zeros of the clearing make the text "__".
        case 28: {
            auto* d = static_cast<SUDS_DETECTOR*>(p);
            d->dalgorithm[0] = '_';
            d->dalgorithm[1] = '_';
            break;
        }
        case 9: std::memset(static_cast<SUDS_CALIB*>(p)->cal, 0, sizeof(SUDS_CALIB::cal)); break;
        default: break;
    }
}

// Each part is taken only when its last byte is within `have`. With have = 10 the network, name
// and component are set, while inst_type, in bytes 10 and 11, keeps its earlier value.
void decodeStatIdent(const unsigned char* src, std::size_t have, SUDS_STATIDENT* id) {
    if (have >= 4) {
        // The four network characters fill their file field, so the terminator takes a fifth byte
        // that exists in memory alone.
        std::memcpy(id->network, src, 4);
        id->network[4] = '\0';
    }
    if (have >= 9) {
        // Five bytes are read but the fifth is replaced by the terminator, so a station name keeps
        // at most four characters.
        std::memcpy(id->st_name, src + 4, 5);
        id->st_name[4] = '\0';
    }
    if (have >= 10) id->component = static_cast<char>(src[9]);
    if (have >= 12) decodeValue(FK::I16, src + 10, &id->inst_type);
}

// dst must have room for 12 bytes. The name goes out as five bytes including its terminator; the
// network goes out as four, without one.
void encodeStatIdent(const SUDS_STATIDENT* id, unsigned char* dst) {
    std::memcpy(dst, id->network, 4);
    std::memcpy(dst + 4, id->st_name, 5);
    dst[9] = static_cast<unsigned char>(id->component);
    encodeValue(FK::I16, &id->inst_type, dst + 10);
}

// Fields that are not reached keep what dst held before. Calling nullStruct on dst first therefore
// gives a short struct null values in its missing part.
void decodeStruct(const Kind& k, const unsigned char* src, std::size_t have, void* dst) {
    for (int f = 0; f < k.nfields; ++f) {
        const Field& d = k.fields[f];
        // Stopping here instead of skipping is right because the tables list their fields by
        // rising file offset. A table out of order would lose fields on short input. The test also
        // keeps the subtraction below from wrapping.
        if (d.off >= have) break;
        const std::size_t left = have - d.off;
        switch (d.kind) {
            case FK::SI: decodeStatIdent(src + d.off, left, at<SUDS_STATIDENT>(dst, d.mem)); break;
            case FK::TEXT:
            case FK::RAW:
                // Text and raw bytes are taken whole or not at all; a partly present field keeps
                // its earlier content.
                if (left >= d.width) {
                    auto* m = at<char>(dst, d.mem);
                    std::memcpy(m, src + d.off, d.width);
                    if (d.kind == FK::TEXT && d.held >= 0) m[d.held] = '\0';
                }
                break;
            case FK::PZ:
                // The pole-zero table is also all or nothing: for CA the full 480 bytes must be
                // there.
                if (left >= static_cast<std::size_t>(16 * d.count)) {
                    void* m = at<unsigned char>(dst, d.mem);
                    std::memcpy(m, src + d.off, 16u * d.count);
                    ConvertPZArray(m, d.count);
                }
                break;
            default: {
                const int w = fileWidth(d.kind);
                for (int c = 0; c < d.count; ++c) {
                    // An array may be filled in part. For OR with have = 72, num_stats at 68 has 4
                    // bytes left: the first two counts need 2 and 4 bytes and are decoded, the
                    // third would need 6 and ends the loop.
                    if (left < static_cast<std::size_t>(w * (c + 1))) break;
                    decodeValue(d.kind, src + d.off + c * w, at<unsigned char>(dst, d.mem + c * w));
                }
            }
        }
    }
}

void encodeStruct(const Kind& k, const void* src, unsigned char* dst) {
    // Any byte that no field covers is written as 0 and not as whatever the buffer held. dst must
    // have room for k.fixed bytes.
    std::memset(dst, 0, k.fixed);
    for (int f = 0; f < k.nfields; ++f) {
        const Field& d = k.fields[f];
        switch (d.kind) {
            case FK::SI: encodeStatIdent(at<SUDS_STATIDENT>(src, d.mem), dst + d.off); break;
            case FK::TEXT:
            // The full file width is copied, whatever the length of the text. Bytes behind an
            // early terminator go into the file too, so a changed text should have its tail
            // cleared.
            case FK::RAW: std::memcpy(dst + d.off, at<char>(src, d.mem), d.width); break;
            case FK::PZ: {
                // Room for 30 entries, the count in the CA table, which is the one table with a PZ
                // field. A larger count there needs a larger buffer here. Converting the copy
                // leaves the const source alone.
                unsigned char copy[16 * 30];
                const std::size_t n = 16u * d.count;
                std::memcpy(copy, at<unsigned char>(src, d.mem), n);
                ConvertPZArray(copy, d.count);
                std::memcpy(dst + d.off, copy, n);
                break;
            }
            default: {
                const int w = fileWidth(d.kind);
                for (int c = 0; c < d.count; ++c)
                    encodeValue(d.kind, at<unsigned char>(src, d.mem + c * w), dst + d.off + c * w);
            }
        }
    }
}

// No length is passed, so src must hold a whole entry: 4 + 2 + 2 + 12 = 20 bytes, which is
// kChansetEntryBytes.
void decodeChansetEntry(const unsigned char* src, SUDS_CHANSETENTRY* e) {
    decodeValue(FK::I32, src, &e->inst);
    decodeValue(FK::I16, src + 4, &e->stream_num);
    decodeValue(FK::I16, src + 6, &e->chan_num);
    // The 12 promises a complete identifier, so no part of it is skipped.
    decodeStatIdent(src + 8, 12, &e->st);
}

// Mirrors decodeChansetEntry offset for offset, so a change to one must be made in the other. It
// writes 20 bytes at dst.
void encodeChansetEntry(const SUDS_CHANSETENTRY* e, unsigned char* dst) {
    encodeValue(FK::I32, &e->inst, dst);
    encodeValue(FK::I16, &e->stream_num, dst + 4);
    encodeValue(FK::I16, &e->chan_num, dst + 6);
    encodeStatIdent(&e->st, dst + 8);
}

}  // namespace suds
}  // namespace keb
