// The C entry points of the library interface that the program offers to
// the command libraries it loads: every routine of keblib.h (shipped in the
// auxiliary directory's include/ folder) that is not C already, under its C
// name, over the C++ routine of the same name in namespace keb. The records
// of the header are the library's own records declared again in C; the
// checks below keep the two layouts equal.
//
// Nothing in the program calls these: the program is linked with
// --undefined=kebInput (CMakeLists.txt), which brings this whole object in,
// and ENABLE_EXPORTS puts every entry into the dynamic symbol table.
#include "keblib.h"

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "cmdline/options.h"
#include "cmdline/tokeniser.h"
#include "datafile/header.h"
#include "formats/cinterface.h"
#include "formats/kebfiles.h"
#include "formats/kebtrace.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "workset/css_null.h"
#include "workset/css_rows.h"
#include "workset/css_strcmp.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/gc.h"
#include "workset/ids.h"
#include "workset/kebtypes.h"
#include "workset/seismograms.h"
#include "workset/stringfun.h"
#include "workset/tabledump.h"
#include "workset/timefuncs.h"
#include "workset/tvmemory.h"
#include "workset/userdata.h"
#include "workset/worksets.h"

// ---- The records of the header against the library's ----------------------

#define KEB_SAME_FIELD(type, field) \
    static_assert(offsetof(::type, field) == offsetof(keb::type, field), #type "." #field)
// Equal size alone would miss two fields that swapped places, and equal offsets alone would miss a
// field added at the end, so a record that crosses the interface by cast gets both kinds of check
// where it has fields worth pinning. The type's name is the text of the failed assertion.
#define KEB_SAME_SIZE(type) static_assert(sizeof(::type) == sizeof(keb::type), #type)

// Selected offsets stand in for the whole record. A field that grows, shrinks or goes missing
// moves those after it, so the next field checked here stops the build and narrows down where the
// two declarations part.
KEB_SAME_SIZE(KEBheader);
KEB_SAME_FIELD(KEBheader, ymaximum);
KEB_SAME_FIELD(KEBheader, nzyear);
KEB_SAME_FIELD(KEBheader, npts);
KEB_SAME_FIELD(KEBheader, iftype);
KEB_SAME_FIELD(KEBheader, imagsrc);
KEB_SAME_FIELD(KEBheader, leven);
KEB_SAME_FIELD(KEBheader, kstnm);
KEB_SAME_FIELD(KEBheader, kevnm);
KEB_SAME_FIELD(KEBheader, kt0);
KEB_SAME_FIELD(KEBheader, kinst);
// These three fields have different names in the two declarations, so the macro, which uses one
// name for both sides, cannot state them. What must agree is the position.
static_assert(offsetof(::KEBheader, adjtm) == offsetof(keb::KEBheader, unused6));
static_assert(offsetof(::KEBheader, nhdr15) == offsetof(keb::KEBheader, unused15));
static_assert(offsetof(::KEBheader, lhdr5) == offsetof(keb::KEBheader, unused27));
// CopyStrings and FillCharHeader pass this record to the library as plain characters, so its text
// fields must lie back to back without padding: khole begins at byte 24 and the 168 bytes from
// there on complete the 192.
static_assert(sizeof(KEBFileCharHeader) == 192 && offsetof(KEBFileCharHeader, khole) == 24);

// The record of external commands belongs to a higher layer: its layout is
// checked by itself (an int count and three arrays).
static_assert(sizeof(ext_files) == 32 && offsetof(ext_files, hdrs) == 8 && offsetof(ext_files, xdata) == 24);

KEB_SAME_SIZE(affiliation);
KEB_SAME_FIELD(affiliation, wfid);
KEB_SAME_SIZE(arrival);
KEB_SAME_FIELD(arrival, KEBfield);
KEB_SAME_FIELD(arrival, wfid);
KEB_SAME_SIZE(assoc);
KEB_SAME_FIELD(assoc, vmodel);
KEB_SAME_FIELD(assoc, wfid);
KEB_SAME_SIZE(event);
KEB_SAME_FIELD(event, wfid);
KEB_SAME_SIZE(gregion);
KEB_SAME_FIELD(gregion, wfid);
KEB_SAME_SIZE(instrument);
KEB_SAME_FIELD(instrument, wfid);
KEB_SAME_SIZE(origerr);
KEB_SAME_FIELD(origerr, wfid);
// "struct": the header field alias O of namespace keb is also named origin.
static_assert(sizeof(::origin) == sizeof(struct keb::origin));
static_assert(offsetof(::origin, mlid) == offsetof(struct keb::origin, mlid));
static_assert(offsetof(::origin, wfid) == offsetof(struct keb::origin, wfid));
KEB_SAME_SIZE(remark);
KEB_SAME_FIELD(remark, lddate);
KEB_SAME_SIZE(sensor);
KEB_SAME_FIELD(sensor, wfid);
KEB_SAME_SIZE(site);
KEB_SAME_FIELD(site, wfid);
KEB_SAME_SIZE(sitechan);
KEB_SAME_FIELD(sitechan, wfid);
KEB_SAME_SIZE(stassoc);
KEB_SAME_FIELD(stassoc, wfid);
KEB_SAME_SIZE(wfdisc);
KEB_SAME_FIELD(wfdisc, nsamp);
KEB_SAME_FIELD(wfdisc, lddate);
KEB_SAME_SIZE(wftag);
KEB_SAME_FIELD(wftag, lddate);
KEB_SAME_SIZE(UD);
KEB_SAME_SIZE(kebdata);
KEB_SAME_FIELD(kebdata, resp);
KEB_SAME_FIELD(kebdata, lcalda);
KEB_SAME_FIELD(kebdata, kdatrd);
KEB_SAME_SIZE(trace);
KEB_SAME_FIELD(trace, r);
KEB_SAME_FIELD(trace, i);
KEB_SAME_FIELD(trace, Cmplx);
// The rows' arrays are plain float pointers to command libraries.
static_assert(sizeof(keb::RowArray) == sizeof(float*) && std::is_standard_layout_v<keb::RowArray> &&
              std::is_trivially_copyable_v<keb::RowArray>);
KEB_SAME_SIZE(wfdiscList);
KEB_SAME_FIELD(wfdiscList, seis);
KEB_SAME_FIELD(wfdiscList, index);
KEB_SAME_SIZE(wftagList);
KEB_SAME_FIELD(wftagList, index);
KEB_SAME_SIZE(arrivalList);
// tvGetDefaultWorkset returns the library's own Workset under the C type, so a command library
// that follows next reads the live chain and not a copy.
KEB_SAME_SIZE(Workset);
KEB_SAME_FIELD(Workset, next);
// Matrices and comment data cross as arrays of this type, and the size is the step from one
// element to the next. With unequal sizes the first value would still look right and the later
// ones would be read from wrong places.
KEB_SAME_SIZE(complexf);
// This record is used in both directions: giveData casts the library's record for the caller, and
// kebLoadFromHeaderAndData reads the caller's record field by field.
KEB_SAME_SIZE(kebKEBdata);
KEB_SAME_FIELD(kebKEBdata, yarray);
KEB_SAME_FIELD(kebKEBdata, blocks);
// Table and field numbers pass through the entries as plain ints with no translation, so both
// enumerations must give a name the same value. An enumerator inserted on one side shifts the
// implicitly numbered ones after it, which is why a few names spread through the lists are
// compared.
static_assert(static_cast<int>(::dbl_LIST_KEBDATA) == keb::dbl_LIST_KEBDATA);
static_assert(static_cast<int>(::dbl_ARRIV_LDDATE) == keb::dbl_ARRIV_LDDATE);
static_assert(static_cast<int>(::dbl_ORIGI_LDDATE) == keb::dbl_ORIGI_LDDATE);
static_assert(static_cast<int>(::dbl_STASS_LDDATE) == keb::dbl_STASS_LDDATE);
static_assert(static_cast<int>(::dbl_WFDIS_COMPLEX) == keb::dbl_WFDIS_COMPLEX);
static_assert(static_cast<int>(::dbl_KEBD_KDATRD) == keb::dbl_KEBD_KDATRD);
static_assert(static_cast<int>(::MbMag) == keb::MbMag && static_cast<int>(::CUTPOINT) == keb::CUTPOINT);

#undef KEB_SAME_FIELD
#undef KEB_SAME_SIZE

namespace {

// The lib overloads give the same memory its library type. Nothing is copied, so what the library
// writes through the result lands in the caller's own record. They are valid only while the layout
// checks above hold, and the const overloads keep a read-only argument read-only.
keb::KEBheader* lib(KEBheader* h) { return reinterpret_cast<keb::KEBheader*>(h); }
const keb::KEBheader* lib(const KEBheader* h) { return reinterpret_cast<const keb::KEBheader*>(h); }
const keb::complexf* lib(const complexf* z) { return reinterpret_cast<const keb::complexf*>(z); }

// The blocks of the system allocator the library handed a caller to
// release with tvFree, as free releases them too (texts, kebInput's record
// and arrays): tvFree releases these and the tracked blocks, and refuses
// every other address. A block the caller releases with free or realloc
// leaves the set at once (givenreleased, called by the wrappers of a
// command library's allocator calls, from any of its threads), so that a
// block given to the library later at that address is never taken for it.
std::mutex& givenguard() {
    // Allocated and never deleted, so the mutex still exists while static objects are destroyed at
    // exit, when a command library may still release blocks. The language makes the first call
    // initialise it once even if several threads arrive together.
    static auto* m = new std::mutex();
    return *m;
}
// The set holds addresses only and says nothing about size or type. The reference it returns is
// unprotected: hold givenguard() for as long as the set is used, as give and takegiven do. Like
// the mutex, it outlives static destruction.
std::unordered_set<const void*>& given() {
    static auto* blocks = new std::unordered_set<const void*>();
    return *blocks;
}

// Records the block and returns it unchanged, so that a return statement can wrap its value in
// this call. Null is passed through and never enters the set, and an address already present stays
// there once. The block must come from malloc or a relative of it, because tvFree will hand it to
// std::free.
template <class T>
T* give(T* block) {
    if (block != nullptr) {
        const std::lock_guard<std::mutex> g(givenguard());
        given().insert(block);
    }
    return block;
}

// Whether the block was given, and then no longer.
bool takegiven(const void* block) {
    // The test and the removal happen under one lock. If two threads release the same block, erase
    // returns 1 to one of them and 0 to the other, so only one goes on to free it.
    const std::lock_guard<std::mutex> g(givenguard());
    return given().erase(block) != 0;
}

// The record and its arrays are entered as separate blocks, since tvFree releases just the address
// it is passed. A caller with both arrays therefore makes three calls, and must read yarray and
// xarray out of the record before releasing the record itself. A missing array is null and is
// skipped by give, and a null record comes back as null.
kebKEBdata* giveData(keb::kebKEBdata* d) {
    if (d != nullptr) {
        give(d->yarray);
        give(d->xarray);
    }
    return reinterpret_cast<kebKEBdata*>(give(d));
}

// A text for the caller, released with tvFree; null for the empty text,
// which stands for a name refused.
char* newText(const std::string& s) {
    // A caller sees null both for an empty text and when malloc fails, and cannot tell the two
    // apart. Otherwise the block has one byte more than the text for the terminator: a name of 7
    // characters takes 8 bytes.
    if (s.empty()) return nullptr;
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out != nullptr) std::memcpy(out, s.c_str(), s.size() + 1);
    return give(out);
}

}  // namespace

// A block that was never given is the ordinary case here and is ignored. The wrappers have to call
// this before the real free or realloc: once the memory is released, another thread may be given
// the same address, and a late call would remove that new entry.
void keb::givenreleased(const void* block) {
    if (block != nullptr) takegiven(block);
}

// ---- Errors and output -----------------------------------------------------------

void dblClearErrorList(void) { keb::dblClearErrorList(); }
void dblSetError(int fatal, const char* text) { keb::dblSetError(fatal, text); }
int dblGetNumErrors(void) { return keb::dblGetNumErrors(); }
const char* dblGetErrorMessage(void) { return keb::dblGetErrorMessage(); }
void dbPrintToDevice(const char* text) { keb::dbPrintToDevice(text); }

// ---- Worksets ----------------------------------------------------------------------

int tvCreateEmptyWorkset(const char* name) { return keb::tvCreateEmptyWorkset(name); }
void tvDeleteWorksetByName(const char* name) { keb::tvDeleteWorksetByName(name); }
void tvDeleteAllWorkSets(void) { keb::tvDeleteAllWorkSets(); }
int tvChangeDefaultWorksetByName(const char* name) { return keb::tvChangeDefaultWorksetByName(name); }
// The index is the value that tvCreateEmptyWorkset returned for the workset, which is how
// tvLoadOracleData selects the one it has just made.
int tvChangeDefaultWorksetByIndex(int index) { return keb::tvChangeDefaultWorksetByIndex(index); }
// Null when there is no default workset, so test the result before reading its tree. The record
// still belongs to the library and is not entered among the given blocks.
Workset* tvGetDefaultWorkset(void) { return reinterpret_cast<Workset*>(keb::tvGetDefaultWorkset()); }
const char* tvGetDefaultWorksetName(void) { return keb::tvGetDefaultWorksetName(); }
DBlist tvGetDefaultTree(void) { return keb::tvGetDefaultTree(); }
DBlist tvMakeDefaultTree(void) { return keb::tvMakeDefaultTree(); }
void tvDeleteDefaultTree(void) { keb::tvDeleteDefaultTree(); }

// ---- Trees and rows --------------------------------------------------------------

DBlist dblNewTree(void) { return keb::dblNewTree(); }
// The tree of a workset deleted leaves that workset without one.
void dblDeleteTree(DBlist tree) { keb::tvDeleteTree(tree); }
// The wfdisc rows that move from the source to the destination are told to
// the watcher as leaving the one and entering the other, so that the header
// mirror of the rows memory pairs with follows them; a tree merged into
// itself stays as it is.
DBlist dblMergeTrees(DBlist destination, DBlist source, int replace) {
    // With nothing to move, no change is told to the watcher. For a tree merged into itself the
    // source is replaced by null, so the library never walks a list while appending to that same
    // list.
    if (destination == nullptr || source == nullptr || destination == source)
        return keb::dblMergeTrees(destination, destination == source ? nullptr : source, replace);
    // The rows are listed before the merge because afterwards the source can no longer say which
    // rows were its own. The same element pointers are used again after the merge, which relies on
    // the merge relinking the elements and not copying them.
    std::vector<DBelement> moving;
    for (DBelement e = keb::dblNextTableInstance(nullptr, source, dbl_LIST_WFDISC); e != nullptr;
         e = keb::dblNextTableInstance(e, source, dbl_LIST_WFDISC))
        moving.push_back(e);
    // The departures are told while the rows still stand in the source, and from the last to the
    // first, so that the rows not yet told keep their positions. For rows A, B and C the order is
    // C, B, A.
    for (auto e = moving.rbegin(); e != moving.rend(); ++e)
        keb::dblTellWfdiscWatcher(source, keb::WfdiscChange::deleted, *e);
    // The arrivals are told only after the merge, when the rows really are in the destination, and
    // in list order: A, B, C.
    DBlist merged = keb::dblMergeTrees(destination, source, replace);
    for (DBelement e : moving) keb::dblTellWfdiscWatcher(destination, keb::WfdiscChange::added, e);
    return merged;
}
DBelement dblCreateTableInstance(DBlist tree, int table) { return keb::dblCreateTableInstance(tree, table); }
// Pass null as previous to get the first row; null comes back after the last, as the loop in
// dblMergeTrees shows. When deleting during a walk, fetch the next element before deleting the
// current one, since the walk continues from it.
DBelement dblNextTableInstance(DBelement previous, DBlist tree, int table) {
    return keb::dblNextTableInstance(previous, tree, table);
}
void dblDeleteTableInstance(int table, DBlist tree, DBelement element) {
    keb::dblDeleteTableInstance(table, tree, element);
}
// The source is a bare row behind an untyped pointer, so the compiler cannot check it: table must
// name the kind of row that sourceRow points to and that target holds. dblCopyTable differs in
// taking a list element on both sides.
void dblCopyTableElement(int table, const void* sourceRow, DBelement target) {
    keb::dblCopyTableElement(table, sourceRow, target);
}
void dblCopyTable(int table, DBelement source, DBelement target) { keb::dblCopyTable(table, source, target); }
void dblTableOfContents(DBlist tree, FILE* stream) { keb::dblTableOfContents(tree, stream); }
int dblGetNumWaveformsInMemory(DBlist tree) { return keb::dblGetNumWaveformsInMemory(tree); }
int dblAddComment(DBlist tree, int table, DBelement element, const char* text) {
    return keb::dblAddComment(tree, table, element, text);
}
int dblDeleteWfdiscs(DBlist tree, const int* positions, int count) {
    return keb::dblDeleteWfdiscs(tree, positions, count);
}
void gcCollect(DBlist tree) { keb::gcCollect(tree); }

// ---- Ids ----------------------------------------------------------------------------

int dblNextAvailableWfid(DBlist tree) { return keb::dblNextAvailableWfid(tree); }
int dblNextAvailableOrid(DBlist tree) { return keb::dblNextAvailableOrid(tree); }
int dblNextAvailableEvid(DBlist tree) { return keb::dblNextAvailableEvid(tree); }
int dblNextAvailableArid(DBlist tree) { return keb::dblNextAvailableArid(tree); }
int dblNextAvailableChanid(DBlist tree) { return keb::dblNextAvailableChanid(tree); }
int dblNextAvailableInid(DBlist tree) { return keb::dblNextAvailableInid(tree); }
int dblWfidInUse(DBlist tree, int wfid) { return keb::dblWfidInUse(tree, wfid); }
int dblChanidInUse(DBlist tree, int chanid) { return keb::dblChanidInUse(tree, chanid); }
void dblReplaceWfid(DBlist tree, int oldId, int newId) { keb::dblReplaceWfid(tree, oldId, newId); }
void dblReplaceEvid(DBlist tree, int oldId, int newId) { keb::dblReplaceEvid(tree, oldId, newId); }
void dblReplaceChanid(DBlist tree, int oldId, int newId) { keb::dblReplaceChanid(tree, oldId, newId); }
const char* MakeUniqueSiteName(DBlist tree, const char* sta) { return keb::MakeUniqueSiteName(tree, sta); }
const char* MakeUniqueChanName(DBlist tree, const char* sta, const char* chan) {
    return keb::MakeUniqueChanName(tree, sta, chan);
}

// ---- Null tests -------------------------------------------------------------------

int isValidFloat(int table, int field, double value) { return keb::isValidFloat(table, field, value); }
int isValidInt(int table, int field, int32_t value) { return keb::isValidInt(table, field, value); }
int isValidString(int table, int field, const char* text) { return keb::isValidString(table, field, text); }

// ---- User data ----------------------------------------------------------------------

void dblSetUserDataComment(DBlist tree, const char* text) { keb::dblSetUserDataComment(tree, text); }
// The text is returned just as the library supplies it and is not entered among the given blocks,
// so tvFree accepts it only if it is a tracked block.
char* dblGetUserDataComment(DBlist tree) { return keb::dblGetUserDataComment(tree); }
void dblSetUserDataMatrixComment(DBlist tree, const char* text) { keb::dblSetUserDataMatrixComment(tree, text); }
char* dblGetUserDataMatrixComment(DBlist tree) { return keb::dblGetUserDataMatrixComment(tree); }
// The data is an array of pointers to complex values, a shape that no lib overload covers, so the
// cast is written out here and in dblGetUserDataMatrixData.
void dblSetUserDataMatrixData(DBlist tree, int rows, int columns, complexf* const* data) {
    keb::dblSetUserDataMatrixData(tree, rows, columns, reinterpret_cast<keb::complexf* const*>(data));
}
complexf** dblGetUserDataMatrixData(DBlist tree, int* rows, int* columns) {
    return reinterpret_cast<complexf**>(keb::dblGetUserDataMatrixData(tree, rows, columns));
}
DBdataComm dblCreateDataComment(DBlist tree) { return keb::dblCreateDataComment(tree); }
DBdataComm dblGetNextDataComment(DBdataComm previous, DBlist tree) {
    return keb::dblGetNextDataComment(previous, tree);
}
void dblSetDCIndex(DBdataComm comment, int index) { keb::dblSetDCIndex(comment, index); }
void dblSetDCType(DBdataComm comment, int type) { keb::dblSetDCType(comment, type); }
void dblSetKebUserNum(DBdataComm comment, int userNum) { keb::dblSetKebUserNum(comment, userNum); }
int dblGetDCIndex(DBdataComm comment) { return keb::dblGetDCIndex(comment); }
int dblGetDCType(DBdataComm comment) { return keb::dblGetDCType(comment); }
DBdataComm dblGetNextDCKebUserMatch(DBlist tree, int index, int userNum) {
    return keb::dblGetNextDCKebUserMatch(tree, index, userNum);
}
void dblSetUserDataComComment(DBdataComm comment, const char* text) { keb::dblSetUserDataComComment(comment, text); }
char* dblGetUserDataComComment(DBdataComm comment) { return keb::dblGetUserDataComComment(comment); }
void dblSetUserDataComData(DBdataComm comment, const complexf* values, int count) {
    keb::dblSetUserDataComData(comment, lib(values), count);
}
complexf* dblGetUserDataComData(DBdataComm comment, int* count) {
    return reinterpret_cast<complexf*>(keb::dblGetUserDataComData(comment, count));
}

// ---- Tracked memory -----------------------------------------------------------------

void* tvMalloc(size_t bytes) { return keb::tvMalloc(bytes); }
void tvFree(void* block) {
    if (block == nullptr) return;
    std::size_t size = 0;
    // Tracked blocks are tested first because they must go back through the library, which keeps
    // its own account of them; std::free would bypass that. The size is filled in by the call but
    // has no use here.
    if (keb::tvTracked(block, &size)) {
        keb::tvFree(block);
        return;
    }
    // The address leaves the set before the memory is freed. In the other order, another thread
    // could receive the same address from the allocator and register it between the two steps, and
    // its entry would then be lost.
    if (takegiven(block)) {
        std::free(block);
        return;
    }
    // Anything else (a buffer the next call overwrites, static data, a
    // place inside a block, memory of the caller's own) is left alone.
    const keb::SavedMessage current;
    // The warning is built in the single current message, which may still hold something the
    // caller wants to report. That is why it was saved above, and why clrmsg and restore follow
    // the output: the caller finds its own message as it was.
    keb::setmsg("WARNING", 1072);
    keb::apcmsg(keb::commandword());
    keb::outmsg();
    keb::clrmsg();
    current.restore();
}
double tvFracPhysMemUsed(void) { return keb::tvFracPhysMemUsed(); }

// ---- Epoch time -------------------------------------------------------------------------

double tmGetEpochTime(void) { return keb::tmGetEpochTime(); }
double tmMakeEpochTime(int year, int month, int day, int hour, int minute, float second) {
    return keb::tmMakeEpochTime(year, month, day, hour, minute, second);
}
int tmDecodeEpochTime(double epoch, int* year, int* month, int* day, int* hour, int* minute, float* second) {
    return keb::tmDecodeEpochTime(epoch, year, month, day, hour, minute, second);
}
const char* tmListEpochTime(double epoch, int layout) { return keb::tmListEpochTime(epoch, layout); }
double tmStrToEpochTime(const char* text) { return keb::tmStrToEpochTime(text); }
const char* tmGetLastError(void) { return keb::tmGetLastError(); }
double julianToEpoch(int yyyyddd, int start) { return keb::julianToEpoch(yyyyddd, start); }
int isleap(int year) { return keb::isleap(year); }
int yrday(int month, int day, int leap) { return keb::yrday(month, day, leap); }
void mnday(int doy, int leap, int* month, int* day) { keb::mnday(doy, leap, month, day); }

// ---- Texts ---------------------------------------------------------------------------------

char* Upstring(char* text) { return keb::Upstring(text); }
char* CpUpstring(const char* text) { return keb::CpUpstring(text); }
char* stringcat(const char* first, ...) {
    // A null first argument gives null, whereas an empty one gives an allocated text, even if
    // nothing follows it.
    if (first == nullptr) return nullptr;
    std::string joined(first);
    va_list args;
    va_start(args, first);
    // The argument list has no count, so the first null pointer ends it. Callers must close it
    // with a null of pointer type, as in stringcat("ab", "c", (char*)0), which gives "abc" in a
    // block of 4 bytes. A null in the middle silently drops the parts after it, and a list without
    // one is read past its end.
    for (const char* s = va_arg(args, const char*); s != nullptr; s = va_arg(args, const char*)) joined += s;
    va_end(args);
    char* out = static_cast<char*>(std::malloc(joined.size() + 1));
    if (out != nullptr) std::memcpy(out, joined.c_str(), joined.size() + 1);
    return give(out);
}
// The text may move, so the caller has to go on with the returned pointer and forget the one
// passed in. If the address changed, the old one stops counting as given; if it did not, its entry
// simply stays. Either way the result can be released with tvFree.
char* strAllocCat(char* text, const char* part) {
    char* out = keb::strAllocCat(text, part);
    if (out != text) takegiven(text);
    return give(out);
}

// ---- Samples -----------------------------------------------------------------------------

int dblGetSeismograms(DBelement element, const char* path, const char* path2) {
    return keb::dblGetSeismograms(element, path, path2);
}

// ---- A trace into rows and a header from rows --------------------------------------------

int kebLoadFromHeaderAndData(KEBheader* header, const kebKEBdata* data, const char* worksetName, int replace,
                             int index, int sampleFlag, int trust) {
    // A caller's arrays are always copied into the rows, never held by them.
    keb::kebKEBdata copy{};
    // Only the record is copied, with its pointers still leading to the caller's arrays, so those
    // must stay valid until the call returns. Going through a local copy lets blocks be cleared
    // without touching the caller's const record.
    if (data != nullptr) {
        copy.dataType = data->dataType;
        copy.xarray = data->xarray;
        copy.yarray = data->yarray;
        copy.blocks = false;
    }
    // A null data pointer is passed on as null and not as the zeroed copy, so the library can tell
    // a call without data from one with an empty record.
    return keb::kebLoadFromHeaderAndData(lib(header), data != nullptr ? &copy : nullptr, worksetName, replace, index,
                                         sampleFlag, trust);
}
DBdataComm MatchingDataComment(DBlist tree, int index, int userNum) {
    return keb::MatchingDataComment(tree, index, userNum);
}
void kebHeaderFromCSS(DBlist tree, KEBheader* header, DBelement wfdisc, int refType, double* refTime, int magType) {
    keb::kebHeaderFromCSS(tree, lib(header), wfdisc, refType, refTime, magType);
}
DBelement kebFindNextMatchingPick(DBelement previous, DBlist tree, int wfid) {
    return keb::kebFindNextMatchingPick(previous, tree, wfid);
}
int fltDefined(float value) { return keb::fltDefined(value); }
int dblDefined(double value) { return keb::dblDefined(value); }
int lngDefined(int32_t value) { return keb::lngDefined(value); }
int StrDefined(const char* text) { return keb::StrDefined(text); }
int CSSfltDefined(float value) { return keb::CSSfltDefined(value); }
int CSSdblDefined(double value) { return keb::CSSdblDefined(value); }
int CSSlngDefined(int32_t value) { return keb::CSSlngDefined(value); }
int CSSchrDefined(const char* text) { return keb::CSSchrDefined(text); }
int CSSstrcmp(const char* a, const char* b) { return keb::CSSstrcmp(a, b); }
char* CSSstrcpy(char* destination, size_t size, const char* source) {
    return keb::CSSstrcpy(destination, size, source);
}
int kebSetEvType(const char* etype) { return keb::kebSetEvType(etype); }
int Round(float value) { return keb::Round(value); }

// ---- KEB data files -----------------------------------------------------------------------

int kebLoadDataFromFiles(const char* pattern, int headersOnly, const char* worksetName, int trust) {
    return keb::kebLoadDataFromFiles(pattern, headersOnly, worksetName, trust);
}
// A variable argument list cannot be forwarded to another variadic function, so it travels as a
// va_list to kebInputList. The record returned and each of its arrays belong to the caller, who
// releases them one by one with tvFree.
kebKEBdata* kebInput(const char* fileName, KEBheader* header, ...) {
    va_list options;
    va_start(options, header);
    keb::kebKEBdata* d = keb::kebInputList(fileName, lib(header), options);
    va_end(options);
    return giveData(d);
}
int kebWriteKebFile(DBlist tree, DBelement wfdisc, const char* directory, const char* fileName) {
    return keb::kebWriteKebFile(tree, wfdisc, directory, fileName);
}
int ReadKEBheader(const char* fileName, KEBheader* header) { return keb::ReadKEBheader(fileName, lib(header)); }
// The library reads the text part as one run of characters, so textPart must point to a complete
// record of 192 bytes.
void CopyStrings(KEBheader* header, const KEBFileCharHeader* textPart) {
    keb::CopyStrings(lib(header), reinterpret_cast<const char*>(textPart));
}
int HeaderOK(KEBheader* header) { return keb::HeaderOK(lib(header)); }
// The ownership is the same as for kebInput: the record and its arrays are separate blocks for the
// caller to release.
kebKEBdata* ReadKEBdata(const KEBheader* header, int first, int last) {
    return giveData(keb::ReadKEBdata(lib(header), first, last));
}
float getPickTime(const KEBheader* header, const char* name) { return keb::getPickTime(lib(header), name); }
char* kebMakeCompleteName(DBelement wfdisc, const char* directory, const char* fileName, const char* station,
                          const char* channel) {
    return newText(keb::kebMakeCompleteName(wfdisc, directory, fileName, station, channel));
}
char* kebMakeFileName(DBelement wfdisc, const char* station, const char* channel) {
    // A name that begins with a dot, such as ".BHZ", counts as refused just like the empty one and
    // gives null; "X.BHZ" is copied into a block for the caller. Test for null before using the
    // result as a file name.
    const std::string name = keb::kebMakeFileName(wfdisc, station, channel);
    return name.empty() || name[0] == '.' ? nullptr : newText(name);
}
int dirOK(const char* directory) { return keb::dirOK(directory); }
// The opposite direction to CopyStrings: the library writes through the cast pointer straight into
// the caller's record, which must have room for the full 192 bytes.
void FillCharHeader(const KEBheader* header, KEBFileCharHeader* textPart) {
    keb::FillCharHeader(lib(header), reinterpret_cast<char*>(textPart));
}
DBelement FindWftag(DBlist tree, int wfid) { return keb::FindWftag(tree, wfid); }
DBelement FindWftagByWfidAndTagname(DBlist tree, int wfid, const char* tagname) {
    return keb::FindWftagByWfidAndTagname(tree, wfid, tagname);
}
DBelement findArrivalWftag(DBlist tree, int arid) { return keb::findArrivalWftag(tree, arid); }
