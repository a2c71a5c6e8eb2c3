/*
 * Keeps the linked list of station sets that one MAT3C command builds, sends and writes back.
 * matAddToChanSet reads the current header through global pointers, so a file must be made current
 * before it is added. matTrimSets then drops unusable sets and settles which horizontal comes
 * first, on which access by selector depends. The matCopy functions move values between a set and
 * the exchange's buffers, and touch no file header. matUpdateFromChanSet carries them into the
 * current header, and matFreeChanSetList empties the list for the next command.
 */
#include "bridges/mat3cset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bridges/matdata.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

Mat3cSettings cmmat3c{0, 1, 3.0f};

namespace {

// MAT3C's choice of automatic picks, reference and window.
const HoldSettings mat3cheld{19, 1, {settingsof(cmmat3c)}};
}  // namespace

// These start values are written a second time in the definition of cmmat3c above; the two must
// stay equal.
void inimat3c() { cmmat3c = Mat3cSettings{0, 1, 3.0f}; }

namespace {

// Both are null when the list is empty. The list owns its sets, and new ones go in after tail, so
// set numbers follow the order in which sets were started.
StationComp* head = nullptr;
StationComp* tail = nullptr;

float* const kUserF[6] = {user0, user1, user2, user3, user4, user5};
// The order matters: references 2 to 11 and the header rows of the picks are turned into indexes
// of this table.
float* const kTF[10] = {t0, t1, t2, t3, t4, t5, t6, t7, t8, t9};
char* const kKT[10] = {kt0, kt1, kt2, kt3, kt4, kt5, kt6, kt7, kt8, kt9};

// The characters of a header text slot, up to its terminator, at most 8,
// without the blanks that pad it.
std::string slottext(const char* field) {
    std::string t(field, strnlen(field, 8));
    // For a field of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased and the name is empty.
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

// An 8-character field without terminator from a header slot (NUL filled).
void fromslot(char* dest, const char* field) {
    std::memset(dest, 0, 8);
    std::memcpy(dest, field, strnlen(field, 8));
}

// The set with the given number from 1; null beyond the list.
StationComp* setat(int setNumber) {
    StationComp* s = head;
    for (int k = 1; s != nullptr && k < setNumber; ++k) s = s->next;
    return setNumber >= 1 ? s : nullptr;
}

// The component of an exchange selector: 0 vertical, 1 the horizontal that
// comes first, 2 the other one.
ChanStruc* component(StationComp* s, int selector) {
    if (s == nullptr) return nullptr;
    switch (selector) {
        case 0: return &s->vert;
        case 1: return s->reversed ? &s->h2 : &s->h1;
        case 2: return s->reversed ? &s->h1 : &s->h2;
        default: return nullptr;
    }
}

void release(StationComp* s) { delete s; }

}  // namespace

StationComp* matFirstStationSet() { return head; }

ChanStruc* matGetComponent(int selector, int setNumber) { return component(setat(setNumber), selector); }

void matAddChanToStruc(ChanStruc* c, int fileNumber, int nlen, const float* y) {
    *c = ChanStruc{};
    c->fileNumber = fileNumber;
    c->cmpaz = *cmpaz;
    std::memcpy(c->kcmpnm, kcmpnm, strnlen(kcmpnm, 8));
    c->npts = *npts;
    c->b = *b;
    // Only the address is kept, not a copy of the samples, so the file's data must stay in place
    // while the set is in use.
    c->data = y;
    c->a = *a;
    for (int k = 0; k < 6; ++k) c->user[k] = *kUserF[k];
    for (int k = 0; k < 10; ++k) c->t[k] = *kTF[k];
    for (int k = 0; k < 6; ++k) c->nztime[k] = cmhdr.nhdr[k];
    fromslot(c->ka, ka);
    fromslot(c->kuser0, kuser0);
    fromslot(c->kuser1, kuser1);
    fromslot(c->kuser2, kuser2);
    for (int k = 0; k < 10; ++k) fromslot(c->kt[k], kKT[k]);
    c->dataLen = nlen;
}

bool matPickSet() {
    const int r = cmmat3c.reference;
    // -12345 is the header's value for an undefined field, so a pick counts as set only above it.
    // Reference 4, for example, looks at kTF[2], which is t2.
    if (r == 1) return *a > -12345.0f;
    if (r >= 2 && r <= 11) return *kTF[r - 2] > -12345.0f;
    return false;
}

StationComp* matNewStationComp(int fileNumber, int nlen, const float* y) {
    const float inc = *cmpinc;
    // Only vertical (0) and horizontal (90) components are used. The caller takes the null as a
    // file to pass over, not as an error.
    if (inc != 0.0f && inc != 90.0f) return nullptr;
    auto* s = new StationComp{};
    s->name = slottext(kstnm);
    s->delta = *delta;
    if (inc == 0.0f) {
        s->hasVert = 1;
        matAddChanToStruc(&s->vert, fileNumber, nlen, y);
    } else {
        s->hasH1 = 1;
        matAddChanToStruc(&s->h1, fileNumber, nlen, y);
    }
    return s;
}

// Puts the file into the first set with the same name, the same interval and a free place for its
// kind; otherwise it starts a new set. A station's second vertical, or third horizontal, therefore
// opens another set of the same name. In automatic mode a file without the reference pick is left
// out and 0 is still returned.
int matAddToChanSet(int fileNumber, int nlen, const float* y) {
    if (cmmat3c.doAuto && !matPickSet()) {
        std::fputs("Pick Not Set \n", stdout);
        return 0;
    }
    const std::string name = slottext(kstnm);
    const float inc = *cmpinc;
    for (StationComp* s = head; s != nullptr; s = s->next) {
        if (s->name != name || s->delta != *delta) continue;
        if (inc == 0.0f && !s->hasVert) {
            s->hasVert = 1;
            matAddChanToStruc(&s->vert, fileNumber, nlen, y);
            return 0;
        }
        if (inc == 90.0f && !s->hasH1) {
            s->hasH1 = 1;
            matAddChanToStruc(&s->h1, fileNumber, nlen, y);
            return 0;
        }
        if (inc == 90.0f && !s->hasH2) {
            s->hasH2 = 1;
            matAddChanToStruc(&s->h2, fileNumber, nlen, y);
            return 0;
        }
    }
    StationComp* s = nullptr;
    try {
        s = matNewStationComp(fileNumber, nlen, y);
    } catch (const std::bad_alloc&) {
        std::fputs("ERROR allocating memory for StationComp struct! \n", stderr);
        setmsg("ERROR", 301);
        apcmsg("station set");
        return 301;
    }
    if (s == nullptr) return 0;
    if (tail == nullptr) head = s;
    else tail->next = s;
    tail = s;
    return 0;
}

int matCheckComponentOrder(float az1, float az2) {
    // The angles in single precision as the sets have always been ordered:
    // this decides the antiparallel case (0 and 180 give s just above 0).
    const float pi = static_cast<float>(3.141592654);
    const float th1 = static_cast<float>(static_cast<float>((90.0f - az1) * pi) / 180.0f);
    const float th2 = static_cast<float>(static_cast<float>((90.0f - az2) * pi) / 180.0f);
    // This is the sine of az1 - az2. It is positive when the first azimuth lies clockwise of the
    // second by less than 180 degrees: 90 and 0 give 1 and the result 0 (keep the order), while 0
    // and 90 give -1 and the result 1 (reverse).
    const double s = std::cos(static_cast<double>(th1)) * std::sin(static_cast<double>(th2)) -
                     std::sin(static_cast<double>(th1)) * std::cos(static_cast<double>(th2));
    return static_cast<float>(s) > 0.0f ? 0 : 1;
}

int matValidChanSet(StationComp* set) {
    if (!set->hasVert || !set->hasH1 || !set->hasH2) {
        std::printf("Removing chanset %s: ", set->name.c_str());
        std::fputs("   Not enough components. \n", stdout);
        return 0;
    }
    // Must be set before the two calls of component below, which choose the horizontals by it.
    set->reversed = matCheckComponentOrder(set->h1.cmpaz, set->h2.cmpaz);
    const ChanStruc* first = component(set, 1);
    const ChanStruc* other = component(set, 2);
    // The angle from east, counted anticlockwise: a first horizontal at azimuth 90 gives 0, one at
    // 120 gives -30, printed with its sign turned as 30.
    set->rotationAngle = 90.0f - first->cmpaz;
    std::printf(set->reversed ? "Reverse Orientation ... Rotation angle = %f \n"
                              : "Normal Orientation  ... Rotation angle = %f \n",
                static_cast<double>(-set->rotationAngle));
    // The horizontals must be perpendicular: their azimuths differ by 90
    // degrees within 5, taken modulo 180 (a horizontal and its reverse
    // describe one axis).
    const double diff = std::fmod(std::fabs(static_cast<double>(first->cmpaz) - other->cmpaz), 180.0);
    // Azimuths 10 and 280 differ by 270, which is 90 modulo 180, and pass; 0 and 84 are 6 degrees
    // off and fail. Written as a negation so that a NaN azimuth fails too.
    if (!(std::fabs(diff - 90.0) <= 5.0)) {
        std::printf("Removing chanset %s: \n", set->name.c_str());
        std::fputs("      Horizontal components are not at 90 degrees. \n", stdout);
        return 0;
    }
    return 1;
}

void matTrimSets() {
    StationComp* prev = nullptr;
    StationComp* s = head;
    while (s != nullptr) {
        // Read before the set may be released below.
        StationComp* next = s->next;
        if (matValidChanSet(s)) {
            prev = s;
        } else {
            if (prev == nullptr) head = next;
            else prev->next = next;
            // When the last set goes, tail moves back to the last one kept, or to null when none
            // is left.
            if (tail == s) tail = prev;
            release(s);
        }
        s = next;
    }
}

int matGetNumStationSets() {
    int n = 0;
    for (StationComp* s = head; s != nullptr; s = s->next) ++n;
    return n;
}

void matListStationSets() {
    for (StationComp* s = head; s != nullptr; s = s->next) std::printf("%s \n", s->name.c_str());
}

// The largest npts becomes the row count of the sample matrix; an empty list gives 0.
int matGetMaxDataLen() {
    int n = 0;
    for (StationComp* s = head; s != nullptr; s = s->next)
        for (const ChanStruc* c : {&s->vert, &s->h1, &s->h2}) n = std::max(n, c->npts);
    return n;
}

const float* matGetSeisPntr(int selector, int setNumber, int* len) {
    ChanStruc* c = component(setat(setNumber), selector);
    if (c == nullptr) return nullptr;
    *len = c->npts;
    return c->data;
}

// Ignores reversed, unlike matGetSeisPntr: in a reversed set, selector 1 means h1 here but h2
// there.
int matGetCompIndex(const StationComp* set, int selector) {
    switch (selector) {
        case 0: return set->vert.fileNumber;
        case 1: return set->h1.fileNumber;
        case 2: return set->h2.fileNumber;
        default: return -1;
    }
}

// The row order is shared with matCopyToHeader and with the script, so it cannot change on one
// side alone. t3 is at v[9], which is row 10 in Matlab. user0 and user1 are at v[4] and v[5],
// apart from user2 to user5 at v[24] to v[27].
void matCopyHeaderValues(int selector, int setNumber, double* v) {
    StationComp* s = setat(setNumber);
    const ChanStruc* c = component(s, selector);
    if (c == nullptr) return;
    v[0] = s->delta;
    v[1] = c->npts;
    v[2] = c->b;
    v[3] = c->a;
    v[4] = c->user[0];
    v[5] = c->user[1];
    for (int k = 0; k < 10; ++k) v[6 + k] = c->t[k];
    for (int k = 0; k < 6; ++k) v[16 + k] = c->nztime[k];
    v[22] = c->cmpaz;
    v[23] = s->rotationAngle;
    for (int k = 0; k < 4; ++k) v[24 + k] = c->user[2 + k];
}

namespace {
// A double as a header integer, truncated toward zero; undefined when no
// integer can hold it.
int toint(double v) { return std::fabs(v) < 2147483647.0 ? static_cast<int>(v) : -12345; }
}  // namespace

void matCopyToHeader(int selector, int setNumber, const double* v) {
    StationComp* s = setat(setNumber);
    ChanStruc* c = component(s, selector);
    if (c == nullptr) return;
    // A value that reaches the header, checked.
    auto take = [c](float* field, double value, const std::string& name) {
        if (matFloatFits(value)) *field = static_cast<float>(value);
        else c->refused.push_back(name);
    };
    // delta, npts, b, a, the time fields and the rotation angle are changed in the set only;
    // matUpdateStationComp does not write them to the header.
    s->delta = static_cast<float>(v[0]);
    c->npts = toint(v[1]);
    c->b = static_cast<float>(v[2]);
    c->a = static_cast<float>(v[3]);
    take(&c->user[0], v[4], "user0");
    take(&c->user[1], v[5], "user1");
    for (int k = 0; k < 10; ++k) take(&c->t[k], v[6 + k], "t" + std::to_string(k));
    for (int k = 0; k < 6; ++k) c->nztime[k] = toint(v[16 + k]);
    take(&c->cmpaz, v[22], "cmpaz");
    s->rotationAngle = static_cast<float>(v[23]);
    for (int k = 0; k < 4; ++k) take(&c->user[2 + k], v[24 + k], "user" + std::to_string(2 + k));
}

// A NUL inside the block would end the string early when it is turned into an engine string, so
// each becomes a blank and the positions stay.
void matStripNulls(char* text, int len) {
    for (int k = 0; k < len; ++k)
        if (text[k] == '\0') text[k] = ' ';
}

namespace {
// The fields of the text block: offset and width, and where each lives.
template <typename Fn>
void eachtext(ChanStruc* c, Fn fn) {
    fn(24, 8, c->ka);
    fn(32, 8, c->kuser0);
    fn(40, 8, c->kuser1);
    for (int k = 0; k < 10; ++k) fn(48 + 8 * k, 8, c->kt[k]);
    fn(128, 8, c->kuser2);
    fn(8, 16, c->kcmpnm);
}
}  // namespace

void matCopyStrings(int selector, int setNumber, char* text) {
    StationComp* s = setat(setNumber);
    ChanStruc* c = component(s, selector);
    if (c == nullptr) return;
    // Blanks first, so that a name shorter than 8 characters is padded.
    std::memset(text, ' ', MAT3C_NCHARS);
    std::memcpy(text, s->name.data(), std::min<size_t>(s->name.size(), 8));
    eachtext(c, [text](int at, int width, const char* src) { std::memcpy(text + at, src, width); });
    matStripNulls(text, MAT3C_NCHARS);
}

void matCopyStringsToHeader(int selector, int setNumber, const char* text) {
    StationComp* s = setat(setNumber);
    ChanStruc* c = component(s, selector);
    if (c == nullptr) return;
    // Takes all 8 characters with their padding, so "ABC" comes back with five blanks behind it.
    s->name.assign(text, 8);
    eachtext(c, [text](int at, int width, char* dest) { std::memcpy(dest, text + at, width); });
}

namespace {
// Says which fields of the file kept their values.
void sayrefused(int fileNumber, const ChanStruc* c) {
    if (c->refused.empty()) return;
    std::string names;
    for (const std::string& n : c->refused) names += (names.empty() ? "" : " ") + n;
    // The warning is put out and cleared at once, so it does not stay pending while xMAT3C goes on
    // with the file.
    setmsg("WARNING", 8008);
    apcmsg(dflname(fileNumber) + ":");
    apcmsg(names);
    outmsg();
    clrmsg();
}
}  // namespace

void matUpdateStationComp(const ChanStruc* c) {
    for (int k = 0; k < 6; ++k) *kUserF[k] = c->user[k];
    *cmpaz = c->cmpaz;
    for (int k = 0; k < 10; ++k) *kTF[k] = c->t[k];
    // Eight characters into each field; its terminator stays.
    std::memcpy(ka, c->ka, 8);
    std::memcpy(kuser0, c->kuser0, 8);
    std::memcpy(kuser1, c->kuser1, 8);
    std::memcpy(kuser2, c->kuser2, 8);
    for (int k = 0; k < 10; ++k) std::memcpy(kKT[k], c->kt[k], 8);
}

// A file is stored in at most one component, so the search ends at the first match. The header
// current at the call must be that of fileNumber; with no match it is left as it is.
void matUpdateFromChanSet(int fileNumber) {
    for (StationComp* s = head; s != nullptr; s = s->next) {
        const std::pair<int, ChanStruc*> components[] = {{s->hasVert, &s->vert}, {s->hasH1, &s->h1}, {s->hasH2, &s->h2}};
        for (const auto& [has, c] : components) {
            if (!has || c->fileNumber != fileNumber) continue;
            sayrefused(fileNumber, c);
            return matUpdateStationComp(c);
        }
    }
}

void matFreeChanSetList() {
    while (head != nullptr) {
        StationComp* next = head->next;
        release(head);
        head = next;
    }
    // Without this, the next matAddToChanSet would link its new set to one already deleted.
    tail = nullptr;
}

}  // namespace keb
