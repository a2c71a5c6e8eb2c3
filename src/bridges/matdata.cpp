/*
 * Moves trace samples and header values between the current file and the engine's matrices through
 * an array with one element per file. matAddKEBdataElement fills an element from the current
 * header, CopyDataToMatlabArrays builds the engine's variables from the elements,
 * UpdateStructArray and then UpdateSeisArray take the returned ones back, and
 * matUpdateKEBfromKEBdataArray writes an element to the header, which must by then be that of the
 * same file. One table of fields drives these steps. Values that do not fit are noted in the
 * element and reported at the last step, the element keeping what it had.
 */
#include "bridges/matdata.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/hdrnames.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "workset/bridgesupport.h"

namespace keb {

namespace {

// KF is held in the header as a float, KN as an int, KI as an int that numbers an enumerated name
// from 1, KK as a text of 8 characters and KEV as the event name of 16. The kind picks the cast,
// so it must match the type of the header variable.
enum Kind { KF, KN, KI, KK, KEV };

struct FieldDef {
    const char* name;
    Kind kind;
    void* hdr;  // the current header's field
};

using Table = std::vector<FieldDef>;

// One list per MatRecord, in that enum's order. A field's position in its list is also its index
// in num[r] and text[r], so the loops that fill, send, take back and write an element must all
// walk this same table.
const Table& table(int rec) {
    static const Table tables[MREC_COUNT] = {
        {{"delta", KF, delta}, {"b", KF, b}, {"e", KF, e}, {"o", KF, o}, {"a", KF, a},
         {"t0", KF, t0}, {"t1", KF, t1}, {"t2", KF, t2}, {"t3", KF, t3}, {"t4", KF, t4},
         {"t5", KF, t5}, {"t6", KF, t6}, {"t7", KF, t7}, {"t8", KF, t8}, {"t9", KF, t9},
         {"f", KF, f}, {"ko", KK, ko}, {"ka", KK, ka}, {"kt0", KK, kt0}, {"kt1", KK, kt1},
         {"kt2", KK, kt2}, {"kt3", KK, kt3}, {"kt4", KK, kt4}, {"kt5", KK, kt5}, {"kt6", KK, kt6},
         {"kt7", KK, kt7}, {"kt8", KK, kt8}, {"kt9", KK, kt9}, {"kf", KK, kf}},
        {{"stla", KF, stla}, {"stlo", KF, stlo}, {"stel", KF, stel}, {"stdp", KF, stdp},
         {"cmpaz", KF, cmpaz}, {"cmpinc", KF, cmpinc}, {"kstnm", KK, kstnm}, {"kcmpnm", KK, kcmpnm},
         {"knetwk", KK, knetwk}},
        {{"evla", KF, evla}, {"evlo", KF, evlo}, {"evel", KF, evel}, {"evdp", KF, evdp},
         {"nzyear", KN, nzyear}, {"nzjday", KN, nzjday}, {"nzhour", KN, nzhour}, {"nzmin", KN, nzmin},
         {"nzsec", KN, nzsec}, {"nzmsec", KN, nzmsec}, {"kevnm", KEV, kevnm}, {"mag", KF, mag},
         {"imagtyp", KI, imagtyp}, {"imagsrc", KI, imagsrc}},
        {{"iftype", KI, iftype}, {"idep", KI, idep}, {"iztype", KI, iztype}, {"iinst", KI, iinst},
         {"istreg", KI, istreg}, {"ievreg", KI, ievreg}, {"ievtyp", KI, ievtyp}, {"iqual", KI, iqual},
         {"isynth", KI, isynth}},
        {{"dist", KF, dist}, {"az", KF, az}, {"baz", KF, baz}, {"gcarc", KF, gcarc}},
        {{"xminimum", KF, xminimum}, {"xmaximum", KF, xmaximum}, {"yminimum", KF, yminimum},
         {"ymaximum", KF, ymaximum}, {"norid", KN, norid}, {"nevid", KN, nevid}, {"nwfid", KN, nwfid},
         {"nxsize", KN, nxsize}, {"nysize", KN, nysize}},
        {{"checked", KF, fhdr65}, {"flipped", KF, fhdr64}, {"signoise", KF, fhdr69}, {"snrfixed", KF, fhdr70},
         {"filtertype", KI, ihdr4}, {"filterorder", KN, nhdr15}, {"lowerfiltercorner", KF, fhdr66},
         {"upperfiltercorner", KF, fhdr67}, {"mtisotropicfraction", KF, fhdr68}},
    };
    return tables[rec];
}

// Indexed by MatRecord like the tables. These name the records in KEBdata and begin the name of a
// refused field, as in station.kstnm.
const char* const kRecordNames[MREC_COUNT] = {"times", "station", "event", "descrip", "evsta", "qelb", "depmec"};
const char* const kCreators[MREC_COUNT] = {"matCreateTimesStruct",  "matCreateStationStruct", "matCreateEventStruct",
                                           "matCreateDescripStruct", "matCreateEvstaStruct",  "matCreateQELBStruct",
                                           "matCreateDepMecStruct"};
float* const kUser[10] = {user0, user1, user2, user3, user4, user5, user6, user7, user8, user9};
// Three labels have a header slot; the other seven start as undefined in each element and are not
// written to the header.
char* const kUserLabel[3] = {kuser0, kuser1, kuser2};
float* const kResp[10] = {resp0, resp1, resp2, resp3, resp4, resp5, resp6, resp7, resp8, resp9};

// Grown in steps of ten, so its size can exceed the number of files; nchans is the count that
// loops and bounds go by.
std::vector<KEBdataElement> elements;
int nchans = 0;

// Header texts lie in slots of 9 bytes, numbered from 1: a field 18 bytes from the start is slot
// 18 / 9 + 1 = 3.
int textslot(const char* field) { return static_cast<int>((field - kmhdr.khdr[0]) / 9) + 1; }

MatText fromheader(const char* field, bool event) {
    MatText t{};
    const std::string s = event ? getkevnm(kmhdr.khdr[0]) : hdrtext(kmhdr.khdr[0], textslot(field));
    std::snprintf(t.c, event ? 17 : 9, "%s", s.c_str());
    return t;
}

// A double as a header integer: truncated toward zero; a value no integer
// can hold is undefined.
int toint(double v) {
    // Negated so that NaN, for which the comparison is false, is caught too.
    if (!(std::fabs(v) < 2147483647.0)) return -12345;
    return static_cast<int>(v);
}

void setdouble(mxArray* s, const char* name, double v) {
    // An undefined value is left unset, which the engine shows as an empty field; updatedouble
    // reads empty as undefined again, so it survives the round trip.
    if (v == UNDEF) return;
    mxArray* a = MxCreateDoubleMatrix(1, 1, 0);
    if (a == nullptr) return;
    *MxGetPr(a) = v;
    MxSetField(s, 0, name, a);
}

void settext(mxArray* s, int index, const char* name, const char* text) {
    if (std::strncmp(text, "-12345", 6) == 0) return;
    MxSetField(s, index, name, MxCreateString(text));
}

// The return rules of one field: absent unchanged; empty undefined;
// otherwise the first value, or the characters (at most width). A value
// CHNHDR would refuse for the field leaves it as it was and is noted by
// the name given.
bool fits(Kind kind, double v) {
    if (v == UNDEF) return true;
    if (!std::isfinite(v)) return false;
    if (kind == KF) return std::fabs(v) <= FLT_MAX;
    if (!(std::fabs(v) < 2147483647.0)) return false;
    // A plain integer may have a fraction here: 3.7 passes, and toint later stores 3.
    if (kind != KI) return true;
    // An enumerated value names one: a whole number within the list.
    if (v != std::trunc(v) || v < 1 || v > MIV) return false;
    // Enumerated values count from 1 and the name list from 0, so 5 looks at kiv[4]; an empty name
    // there refuses the value.
    return !fieldtext(kmlhf.kiv[static_cast<int>(v) - 1], sizeof kmlhf.kiv[0]).empty();
}

void updatedouble(const mxArray* field, double* dest, Kind kind, const std::string& name,
                  std::vector<std::string>* refused) {
    if (field == nullptr) return;
    if (MxIsEmpty(field)) {
        *dest = UNDEF;
        return;
    }
    const double v = MxIsNumeric(field) ? MxGetScalar(field) : std::nan("");
    if (!MxIsNumeric(field) || !fits(kind, v)) {
        refused->push_back(name);
        return;
    }
    *dest = v;
}

void updatestring(const mxArray* field, MatText* dest, int width, const std::string& name,
                  std::vector<std::string>* refused) {
    if (field == nullptr) return;
    if (MxIsEmpty(field)) {
        // The whole text: nothing of a longer value stays after it.
        std::memset(dest->c, 0, sizeof dest->c);
        std::memcpy(dest->c, "-12345", 6);
        return;
    }
    if (!MxIsChar(field)) {
        refused->push_back(name);
        return;
    }
    // Room for 16 characters and a terminator, so width must not exceed 16. At width 8 a longer
    // text is cut: STATION12 becomes STATION1.
    char buf[17] = {};
    MxGetString(field, buf, width + 1);
    std::memset(dest->c, 0, sizeof dest->c);
    std::memcpy(dest->c, buf, std::strlen(buf));
}

// The fields of the program's own: a change is refused, as CHNHDR does.
bool programs(const char* name) {
    return std::strcmp(name, "norid") == 0 || std::strcmp(name, "nevid") == 0 || std::strcmp(name, "nwfid") == 0;
}

mxArray* makestruct(int rows, const std::vector<const char*>& names) {
    const int dims[2] = {rows, 1};
    return MxCreateStructArray(2, dims, static_cast<int>(names.size()), const_cast<const char**>(names.data()));
}

}  // namespace

bool matFloatFits(double v) { return fits(KF, v); }

int matGetNumChans() { return nchans; }

KEBdataElement* matGetElement(int index) {
    // Bounded by nchans, not by the vector's size, so spare elements are not handed out. The
    // pointer holds until the array next grows or is destroyed.
    return index >= 0 && index < nchans ? &elements[static_cast<size_t>(index)] : nullptr;
}

int matGetMaxTraceLen() {
    int longest = 0;
    for (int i = 0; i < nchans; ++i) longest = std::max(longest, static_cast<int>(elements[static_cast<size_t>(i)].trcLen));
    return longest;
}

bool matDataIsComplex() {
    for (int i = 0; i < nchans; ++i)
        if (elements[static_cast<size_t>(i)].spectral) return true;
    return false;
}

void matDestroyKEBdataArray() {
    elements.clear();
    elements.shrink_to_fit();
    nchans = 0;
}

int matAddKEBdataElement(int index, const float* y, const float* x, int nlen) {
    try {
        // Rounds up to a multiple of ten: index 0 gives 10 elements, index 23 gives 30. Growing
        // may move the elements.
        if (static_cast<size_t>(index) >= elements.size()) elements.resize(static_cast<size_t>(index / 10 + 1) * 10);
    } catch (const std::bad_alloc&) {
        std::fputs("ERROR: Could not allocate KEBdataArray. \n", stderr);
        return 0;
    }
    // The count follows the last index added, so files must be added in ascending order from 0.
    nchans = index + 1;
    KEBdataElement& el = elements[static_cast<size_t>(index)];
    // Emptied before refilling, because the fields below are appended and must start at position
    // 0. This also drops refusals noted in an earlier use.
    el = KEBdataElement{};
    el.datalen = nlen;
    el.trcLen = nlen;
    for (int r = 0; r < MREC_COUNT; ++r) {
        for (const FieldDef& fd : table(r)) {
            switch (fd.kind) {
                // Each case appends to both num and text, with a filler in the one it does not
                // use, so that position i means the same field in both.
                case KF: el.num[r].push_back(*static_cast<float*>(fd.hdr)); el.text[r].push_back({}); break;
                case KN:
                case KI: el.num[r].push_back(*static_cast<int*>(fd.hdr)); el.text[r].push_back({}); break;
                case KK: el.num[r].push_back(0); el.text[r].push_back(fromheader(static_cast<char*>(fd.hdr), false)); break;
                case KEV: el.num[r].push_back(0); el.text[r].push_back(fromheader(nullptr, true)); break;
            }
        }
    }
    for (int k = 0; k < 10; ++k) {
        el.userdata[k] = *kUser[k];
        el.userlabel[k] = k < 3 ? fromheader(kUserLabel[k], false) : MatText{"-12345"};
        el.response[k] = *kResp[k];
    }
    el.filename = dflname(index + 1);
    el.spectral = *iftype == *irlim || *iftype == *iamph;
    try {
        el.real.assign(y, y + nlen);
    } catch (const std::bad_alloc&) {
        std::fputs("ERROR: Could not allocate real array in AddKEBdataElement.", stderr);
        return 0;
    }
    if (el.spectral) {
        try {
            el.imag.assign(x, x + nlen);
        } catch (const std::bad_alloc&) {
            std::fputs("ERROR: Could not allocate imaginary array in AddKEBdataElement.", stderr);
            return 0;
        }
    }
    return 1;
}

int matUpdateKEBfromKEBdataArray(int index, float* y, float* x, int nlen) {
    KEBdataElement* el = matGetElement(index);
    if (el == nullptr) return 0;
    // A refused field still holds its earlier value, which the loop below writes to the header
    // like the others; the warning is what tells the user.
    if (!el->refused.empty()) {
        std::string names;
        for (const std::string& n : el->refused) names += (names.empty() ? "" : " ") + n;
        setmsg("WARNING", 8008);
        apcmsg(dflname(index + 1) + ":");
        apcmsg(names);
        outmsg();
        clrmsg();
    }
    for (int r = 0; r < MREC_COUNT; ++r) {
        const Table& t = table(r);
        for (size_t i = 0; i < t.size(); ++i) {
            const FieldDef& fd = t[i];
            switch (fd.kind) {
                case KF: *static_cast<float*>(fd.hdr) = static_cast<float>(el->num[r][i]); break;
                case KN:
                case KI: *static_cast<int*>(fd.hdr) = toint(el->num[r][i]); break;
                case KK: sethdrtext(kmhdr.khdr[0], textslot(static_cast<char*>(fd.hdr)), el->text[r][i].c); break;
                case KEV: putkevnm(kmhdr.khdr[0], el->text[r][i].c); break;
            }
        }
        // Called once the returned station texts are in the header, and before the later records
        // are written.
        if (r == MREC_STATION) uniqueStaAndChan();
    }
    for (int k = 0; k < 10; ++k) {
        *kUser[k] = static_cast<float>(el->userdata[k]);
        if (k < 3) sethdrtext(kmhdr.khdr[0], textslot(kUserLabel[k]), el->userlabel[k].c);
        *kResp[k] = static_cast<float>(el->response[k]);
    }
    const int n = std::min(nlen, static_cast<int>(el->real.size()));
    for (int i = 0; i < n; ++i) y[i] = static_cast<float>(el->real[static_cast<size_t>(i)]);
    // The header has been rewritten by now, so iftype is the returned type: a file sent as
    // spectral and returned as another type has its second component left alone.
    if ((*iftype == *irlim || *iftype == *iamph) && !el->imag.empty() && x != nullptr) {
        std::fputs("updating imaginary \n", stdout);
        const int m = std::min(nlen, static_cast<int>(el->imag.size()));
        for (int i = 0; i < m; ++i) x[i] = static_cast<float>(el->imag[static_cast<size_t>(i)]);
    }
    return 1;
}

int CopyDataToMatlabArrays(mxArray* seis, mxArray* keb) {
    std::fputs("Copying to Matlab workspace ... \n", stdout);
    const int rows = MxGetM(seis);
    double* pr = MxGetPr(seis);
    double* pi = MxGetPi(seis);
    for (int j = 0; j < nchans; ++j) {
        const KEBdataElement& el = elements[static_cast<size_t>(j)];
        // Matrices are stored by column: with 1000 rows, the column of j = 2 starts at offset
        // 2000. The matrix needs at least as many rows as the longest file, or a copy would run
        // past its column.
        const size_t col = static_cast<size_t>(j) * static_cast<size_t>(rows);
        if (pr != nullptr) std::copy(el.real.begin(), el.real.end(), pr + col);
        if (pi != nullptr) std::copy(el.imag.begin(), el.imag.end(), pi + col);
        for (int r = 0; r < MREC_COUNT; ++r) {
            const Table& t = table(r);
            std::vector<const char*> names;
            for (const FieldDef& fd : t) names.push_back(fd.name);
            // The file name has no table entry, so UpdateStructArray does not read it back.
            if (r == MREC_DESCRIP) names.push_back("filename");
            mxArray* s = makestruct(1, names);
            if (s == nullptr) {
                std::fprintf(stderr, "ERROR: Could not create struct array in %s.\n", kCreators[r]);
                return 0;
            }
            for (size_t i = 0; i < t.size(); ++i) {
                if (t[i].kind == KK || t[i].kind == KEV) settext(s, 0, t[i].name, el.text[r][i].c);
                else setdouble(s, t[i].name, el.num[r][i]);
            }
            if (r == MREC_DESCRIP) settext(s, 0, "filename", el.filename.c_str());
            MxSetField(keb, j, kRecordNames[r], s);
            if (r == MREC_EVENT) {
                // user follows event in the struct's field order
                mxArray* u = makestruct(10, {"data", "label"});
                if (u == nullptr) {
                    std::fputs("ERROR: Could not create struct array in matCreateUserStructArray.\n", stderr);
                    return 0;
                }
                for (int k = 0; k < 10; ++k) {
                    if (el.userdata[k] != UNDEF) {
                        mxArray* a = MxCreateDoubleMatrix(1, 1, 0);
                        if (a != nullptr) {
                            *MxGetPr(a) = el.userdata[k];
                            MxSetField(u, k, "data", a);
                        }
                    }
                    settext(u, k, "label", el.userlabel[k].c);
                }
                MxSetField(keb, j, "user", u);
            }
        }
        mxArray* resp = MxCreateDoubleMatrix(10, 1, 0);
        mxArray* len = MxCreateDoubleMatrix(1, 1, 0);
        if (resp == nullptr || len == nullptr) {
            // Neither array is attached to keb yet, so the one that was made has to be freed here.
            if (resp != nullptr) MxDestroyArray(resp);
            if (len != nullptr) MxDestroyArray(len);
            std::fputs("ERROR: Could not allocate Matlab workspace. \n", stdout);
            return 0;
        }
        // Undefined responses go out as their number, unlike the header fields, since a numeric
        // matrix has no empty elements.
        std::copy(el.response, el.response + 10, MxGetPr(resp));
        *MxGetPr(len) = el.trcLen;
        MxSetField(keb, j, "response", resp);
        MxSetField(keb, j, "trcLen", len);
    }
    return 1;
}

void UpdateStructArray(const mxArray* keb) {
    for (int j = 0; j < nchans; ++j) {
        KEBdataElement& el = elements[static_cast<size_t>(j)];
        for (int r = 0; r < MREC_COUNT; ++r) {
            const mxArray* s = MxGetField(keb, j, kRecordNames[r]);
            // A record that is gone leaves its values; so does a value that
            // is no struct (every field lookup then finds nothing).
            if (s == nullptr) continue;
            const Table& t = table(r);
            for (size_t i = 0; i < t.size(); ++i) {
                const mxArray* v = MxGetField(s, 0, t[i].name);
                const std::string name = std::string(kRecordNames[r]) + "." + t[i].name;
                if (t[i].kind == KK) {
                    updatestring(v, &el.text[r][i], 8, name, &el.refused);
                } else if (t[i].kind == KEV) {
                    updatestring(v, &el.text[r][i], 16, name, &el.refused);
                } else if (programs(t[i].name)) {
                    // Works on a copy, so the element keeps its own value whatever comes back. A
                    // nevid of 7 returned as 7 passes silently; returned as 8, it differs and is
                    // noted.
                    double kept = el.num[r][i];
                    updatedouble(v, &kept, t[i].kind, name, &el.refused);
                    if (kept != el.num[r][i] && (el.refused.empty() || el.refused.back() != name))
                        el.refused.push_back(name);
                } else {
                    updatedouble(v, &el.num[r][i], t[i].kind, name, &el.refused);
                }
            }
        }
        if (const mxArray* u = MxGetField(keb, j, "user")) {
            const int count = MxGetM(u) * MxGetN(u);
            for (int k = 0; k < 10 && k < count; ++k) {
                const std::string at = "user(" + std::to_string(k + 1) + ").";
                updatedouble(MxGetField(u, k, "data"), &el.userdata[k], KF, at + "data", &el.refused);
                updatestring(MxGetField(u, k, "label"), &el.userlabel[k], 8, at + "label", &el.refused);
            }
        }
        if (const mxArray* resp = MxGetField(keb, j, "response")) {
            const int count = MxGetM(resp) * MxGetN(resp);
            const double* p = MxIsNumeric(resp) ? MxGetPr(resp) : nullptr;
            // An empty array is no refusal: with a count of 0 the responses stay as they were,
            // whereas an empty header field becomes undefined.
            if (p == nullptr && count > 0) el.refused.push_back("response");
            for (int k = 0; k < 10 && k < count && p != nullptr; ++k) {
                // Checked one by one, so a NaN in the third place is noted as response(3) and the
                // other values are still taken.
                if (fits(KF, p[k])) el.response[k] = p[k];
                else el.refused.push_back("response(" + std::to_string(k + 1) + ")");
            }
        }
        if (const mxArray* len = MxGetField(keb, j, "trcLen")) {
            // Taken as given and limited to datalen in UpdateSeisArray, so the header values have
            // to be taken back before the samples.
            if (!MxIsEmpty(len)) el.trcLen = MxGetScalar(len);
        }
    }
}

void UpdateSeisArray(const mxArray* seis) {
    const bool cplx = MxIsComplex(seis) != 0;
    // After a change between real and complex the matrix no longer matches the components the
    // elements hold, so no samples are taken.
    if (cplx != matDataIsComplex()) {
        std::fputs("Domain was changed in Matlab. Trace data not updated. \n", stdout);
        return;
    }
    const int rows = MxGetM(seis);
    const double* pr = MxGetPr(seis);
    const double* pi = MxGetPi(seis);
    for (int j = 0; j < nchans; ++j) {
        KEBdataElement& el = elements[static_cast<size_t>(j)];
        // A returned length beyond the file's data is cut to it.
        double want = el.trcLen;
        // Negated so that NaN is passed over along with zero and negative lengths; the file then
        // keeps its samples.
        if (!(want > 0)) continue;
        // With a datalen of 1000, a length of 1500 gives 1000 and 999.5 gives 999. Comparing as
        // doubles first keeps a huge length out of the conversion to int.
        const int n = want > el.datalen ? el.datalen : static_cast<int>(want);
        const size_t col = static_cast<size_t>(j) * static_cast<size_t>(rows);
        // A matrix returned with fewer rows bounds the copy too. Samples past this count keep
        // their earlier values, as the vectors are not shortened.
        const int take = std::min(n, rows);
        if (pr != nullptr) std::copy(pr + col, pr + col + take, el.real.begin());
        // When real and spectral files are mixed the matrix is complex for all of them, but imag
        // has room in the spectral ones alone.
        if (pi != nullptr && el.spectral) std::copy(pi + col, pi + col + take, el.imag.begin());
    }
}

}  // namespace keb
