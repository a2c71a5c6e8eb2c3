/*
 * Holds one row per table with each field at its "no value" setting, and tests whether a given
 * value is such a null. The rows are filled at start-up and are constant afterwards. A lookup
 * finds the row by table number and adds the field's offset from the field list; the tests read
 * the null through that pointer according to the field's kind. Table 17 takes a separate path,
 * because its nulls are variants of -12345 and are compared directly.
 */
#include "workset/css_null.h"

#include <algorithm>
#include <cstring>

namespace keb {

namespace {

// The validity tests compare for exact equality, so code that marks a time as unset must use this
// same literal; a rounded -9999999999.0 would count as a real time.
constexpr double kStartTime = -9999999999.999;
constexpr double kEndTime = 9999999999.999;

template <std::size_t N>
void set(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    // Longer text is cut to N - 1 bytes, so the last byte stays the zero written above and the
    // field is always terminated.
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

}  // namespace

// This row and the ones below are built by code that runs during start-up. Static initialisers in
// other source files have no fixed order relative to it and should not copy these rows.
const affiliation nullAffiliation = [] {
    affiliation r{};
    set(r.net, "-");
    set(r.sta, "-");
    set(r.lddate, "-");
    // The field list has no code for wfid in this table, so the 0 is seen only by code that takes
    // the whole row. In wfdisc and wftag, where wfid does have a code, its null is -1.
    r.wfid = 0;
    return r;
}();

const arrival nullArrival = [] {
    arrival r{};
    set(r.sta, "-");
    r.time = kStartTime;
    r.arid = r.jdate = r.stassid = r.chanid = -1;
    set(r.chan, "-");
    set(r.iphase, "-");
    set(r.stype, "-");
    r.deltim = r.azimuth = r.delaz = r.slow = r.delslo = r.ema = r.rect = r.amp = r.per = r.logat = -1.0;
    set(r.clip, "-");
    set(r.fm, "-");
    r.snr = -1.0;
    set(r.qual, "-");
    set(r.auth, "-");
    r.commid = -1;
    set(r.lddate, "-");
    set(r.KEBfield, "-");
    r.wfid = 0;
    return r;
}();

const assoc nullAssoc = [] {
    assoc r{};
    r.arid = r.orid = -1;
    set(r.sta, "-");
    set(r.phase, "-");
    r.belief = r.delta = -1.0;
    // Nulls differ within one row: -1 for belief and delta, -999 here, -99999 for slores. A test
    // for unset values must therefore ask by field, not by table.
    r.seaz = r.esaz = r.timeres = -999.0;
    set(r.timedef, "-");
    r.azres = -999.0;
    set(r.azdef, "-");
    r.slores = -99999.0;
    set(r.slodef, "-");
    r.emares = -999.0;
    r.wgt = -1.0;
    set(r.vmodel, "-");
    r.commid = -1;
    set(r.lddate, "-");
    r.wfid = 0;
    return r;
}();

const event nullEvent = [] {
    event r{};
    r.evid = -1;
    set(r.evname, "-");
    r.prefor = -1;
    set(r.auth, "-");
    r.commid = -1;
    set(r.lddate, "-");
    r.wfid = 0;
    return r;
}();

const gregion nullGregion = [] {
    gregion r{};
    r.grn = -1;
    set(r.grname, "-");
    set(r.lddate, "-");
    r.wfid = 0;
    return r;
}();

const instrument nullInstrument = [] {
    instrument r{};
    r.inid = -1;
    set(r.insname, "-");
    set(r.instype, "-");
    set(r.band, "-");
    set(r.digital, "-");
    r.samprate = r.ncalib = r.ncalper = -1.0;
    set(r.dir, "-");
    set(r.dfile, "-");
    set(r.rsptype, "-");
    set(r.lddate, "-");
    r.wfid = 0;
    return r;
}();

const origerr nullOrigerr = [] {
    origerr r{};
    r.orid = -1;
    r.sxx = r.syy = r.szz = r.stt = r.sxy = r.sxz = r.syz = r.stx = r.sty = r.stz = -1.0;
    r.sdobs = r.smajax = r.sminax = r.strike = r.sdepth = r.stime = r.conf = -1.0;
    r.commid = -1;
    set(r.lddate, "-");
    r.wfid = 0;
    return r;
}();

const origin nullOrigin = [] {
    origin r{};
    r.lat = r.lon = r.depth = -999.0;
    r.time = kStartTime;
    r.orid = r.evid = r.jdate = r.nass = r.ndef = r.ndp = r.grn = r.srn = -1;
    set(r.etype, "-");
    r.depdp = -999.0;
    set(r.dtype, "-");
    r.mb = -999.0;
    r.mbid = -1;
    r.ms = -999.0;
    r.msid = -1;
    r.ml = -999.0;
    r.mlid = -1;
    set(r.algorithm, "-");
    set(r.auth, "-");
    r.commid = -1;
    set(r.lddate, "-");
    r.wfid = 0;
    return r;
}();

const remark nullRemark = [] {
    remark r{};
    r.commid = r.lineno = -1;
    set(r.remark, "-");
    set(r.lddate, "-");
    return r;
}();

const sensor nullSensor = [] {
    sensor r{};
    set(r.sta, "-");
    set(r.chan, "-");
    r.time = kStartTime;
    r.endtime = kEndTime;
    r.inid = r.chanid = r.jdate = -1;
    r.calratio = r.calper = r.tshift = -1.0;
    set(r.instant, "-");
    set(r.lddate, "-");
    r.wfid = 0;
    return r;
}();

const site nullSite = [] {
    site r{};
    set(r.sta, "-");
    r.ondate = r.offdate = -1;
    r.lat = r.lon = r.elev = -999.0;
    set(r.staname, "-");
    set(r.statype, "-");
    set(r.refsta, "-");
    r.dnorth = r.deast = 0.0;
    set(r.lddate, "-");
    r.wfid = 0;
    return r;
}();

const sitechan nullSitechan = [] {
    sitechan r{};
    set(r.sta, "-");
    set(r.chan, "-");
    r.ondate = r.chanid = r.offdate = -1;
    set(r.ctype, "-");
    r.edepth = 0.0;
    r.hang = r.vang = kStartTime;
    set(r.descrip, "-");
    set(r.lddate, "-");
    r.wfid = 0;
    return r;
}();

const stassoc nullStassoc = [] {
    stassoc r{};
    r.stassid = -1;
    set(r.sta, "-");
    set(r.etype, "-");
    set(r.location, "-");
    r.dist = r.azimuth = -1.0;
    r.lat = r.lon = r.depth = -999.0;
    r.time = kStartTime;
    r.imb = r.ims = r.iml = -999.0;
    set(r.auth, "-");
    r.commid = -1;
    set(r.lddate, "-");
    r.wfid = 0;
    return r;
}();

// Its dir is null as "." while the dir of instrument uses "-". So isValidString(15, 204, ".")
// gives 0, but "-" for the same field gives 1.
const wfdisc wfdisc_null = [] {
    wfdisc r{};
    set(r.sta, "-");
    set(r.chan, "-");
    r.time = kStartTime;
    r.wfid = r.chanid = r.jdate = -1;
    r.endtime = kEndTime;
    r.nsamp = -1;
    r.samprate = -1.0f;
    // The null is an ordinary factor here: a real calib of 1.0 cannot be told from an unset one,
    // and isValidFloat(15, 196, 1.0) gives 0.
    r.calib = 1.0f;
    r.calper = 1.0f;
    set(r.instype, "-");
    set(r.segtype, "-");
    set(r.dattype, "-");
    set(r.clip, "-");
    set(r.dir, ".");
    set(r.dfile, "-");
    r.foff = r.commid = -1;
    set(r.lddate, "-");
    return r;
}();

const wftag nullWftag = [] {
    wftag r{};
    set(r.tagname, "-");
    r.tagid = r.wfid = -1;
    set(r.lddate, "-");
    return r;
}();

const kebdata nullKebdata = [] {
    kebdata r{};
    for (float& v : r.userdata.value) v = -12345.0f;
    for (auto& l : r.userdata.label) set(l, "-12345");
    r.synthflag = r.lpspol = r.iztype = r.idep = r.iftype = -12345;
    r.wfid = 0;
    // These four have no field code and are reached only through the whole row.
    r.nsnpts = r.nxsize = r.nysize = r.leven = -12345;
    r.fmt = r.sb = r.sdelta = r.xminimum = r.xmaximum = r.yminimum = r.ymaximum = r.odelta = -12345.0f;
    for (float& v : r.resp) v = -12345.0f;
    r.evel = r.az = r.baz = r.gcarc = r.dist = -12345.0f;
    r.iinst = r.istreg = r.iqual = r.lovrok = r.lcalda = -12345;
    set(r.khole, "-12345");
    set(r.ko, "-12345");
    set(r.kdatrd, "-12345");
    return r;
}();

const void* nullRowOf(int table) {
    switch (table) {
        case 1: return &nullAffiliation;
        case 2: return &nullArrival;
        case 3: return &nullAssoc;
        case 4: return &nullEvent;
        case 5: return &nullGregion;
        case 6: return &nullInstrument;
        case 7: return &nullOrigerr;
        case 8: return &nullOrigin;
        case 9: return &nullRemark;
        case 10: return &nullSensor;
        case 11: return &nullSite;
        case 12: return &nullSitechan;
        case 13: return &nullStassoc;
        case 15: return &wfdisc_null;
        case 16: return &nullWftag;
        case 17: return &nullKebdata;
        default: return nullptr;
    }
}

namespace {

// The field of a row-list table other than kebdata in its null row.
const void* null_field(int table, int field) {
    // The result of nullRowOf is used below without a test, so tables without a null row have to
    // be stopped here.
    if (!isRowTable(table) || table == 17) return nullptr;
    const FieldInfo* f = fieldInfo(field);
    // The offset is meaningful only in the field's own table. Field 198 is chan of wfdisc: asked
    // for with table 15 it gives "-", with table 2 it gives null.
    if (f == nullptr || f->table != table) return nullptr;
    // These kinds carry a filler offset of 0 and would otherwise yield the first member of the
    // row.
    if (f->kind == FieldKind::FirstArray || f->kind == FieldKind::SecondArray ||
        f->kind == FieldKind::CmplxFlag)
        return nullptr;
    return static_cast<const char*>(nullRowOf(table)) + f->offset;
}

}  // namespace

// The pointer is untyped and leads into a constant row: read it by the field's kind and never free
// it.
const void* findNullForField(int table, int field) { return null_field(table, field); }
const void* findNullForAffiliationField(int field) { return null_field(1, field); }
const void* findNullForArrivalField(int field) { return null_field(2, field); }
const void* findNullForAssocField(int field) { return null_field(3, field); }
const void* findNullForEventField(int field) { return null_field(4, field); }
const void* findNullForGregionField(int field) { return null_field(5, field); }
const void* findNullForInstrumentField(int field) { return null_field(6, field); }
const void* findNullForOrigerrField(int field) { return null_field(7, field); }
const void* findNullForOriginField(int field) { return null_field(8, field); }
const void* findNullForRemarkField(int field) { return null_field(9, field); }
const void* findNullForSensorField(int field) { return null_field(10, field); }
const void* findNullForSiteField(int field) { return null_field(11, field); }
const void* findNullForSitechanField(int field) { return null_field(12, field); }
const void* findNullForStassocField(int field) { return null_field(13, field); }
const void* findNullForWfdiscField(int field) { return null_field(15, field); }
const void* findNullForWftagField(int field) { return null_field(16, field); }

// For a pair that has no null value (a field of another table) the tests
// answer 1: the value cannot be that field's null.
int isValidFloat(int table, int field, double value) {
    if (table == 17) return value == -12345.0 ? 0 : 1;
    const void* null = findNullForField(table, field);
    const FieldInfo* f = fieldInfo(field);
    // This must come before f is used: an unknown code makes both pointers null.
    if (null == nullptr) return 1;
    if (f->kind == FieldKind::Double) return *static_cast<const double*>(null) == value ? 0 : 1;
    // The stored float is widened, so value should itself have come from a float. A null of
    // -9999999999.999 kept as float becomes -10000000000, which the double literal does not equal.
    if (f->kind == FieldKind::Float)
        return static_cast<double>(*static_cast<const float*>(null)) == value ? 0 : 1;
    return 1;
}

int isValidInt(int table, int field, int32_t value) {
    // For kebdata the wfid has two nulls, 0 and -12345. In its other integer fields 0 is a real
    // value and gives 1.
    if (table == 17) return (field == dbl_KEBD_WFID && value == 0) || value == -12345 ? 0 : 1;
    const void* null = findNullForField(table, field);
    const FieldInfo* f = fieldInfo(field);
    if (null == nullptr || f->kind != FieldKind::Int) return 1;
    return *static_cast<const int32_t*>(null) == value ? 0 : 1;
}

int isValidString(int table, int field, const char* text) {
    if (text == nullptr) return 0;
    // Comparing six characters lets a blank-padded "-12345  " count as null too; so does any
    // longer text that begins this way.
    if (table == 17) return std::strncmp(text, "-12345", 6) == 0 ? 0 : 1;
    const void* null = findNullForField(table, field);
    const FieldInfo* f = fieldInfo(field);
    if (null == nullptr || f->kind != FieldKind::Text) return 1;
    // Here the whole text must match, so "-" followed by padding blanks counts as a value.
    return std::strcmp(static_cast<const char*>(null), text) == 0 ? 0 : 1;
}

}  // namespace keb
