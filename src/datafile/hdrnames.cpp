/*
 * Holds the names of the header fields and of the coded values, and finds them again. inilhf
 * copies the constant lists into the shared blocks cmlhf and kmlhf as fixed-width, blank-padded
 * text, so it must run before a lookup. hdrfld searches those tables for a field name and returns
 * its category and 1-based number; ivname and ivdesc turn a code into its name or description.
 * Positions in the lists are the numbers other code uses to reach header values, so the order of
 * the entries matters.
 */
#include "datafile/hdrnames.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/fixedtext.h"
#include "runtime/heldsettings.h"

namespace keb {

// cmlhf holds numbers (categories, counts, item numbers), kmlhf the matching texts. Both are
// defined ahead of hdrnames below, which refers to their members.
CmLhf cmlhf;
KmLhf kmlhf;

#ifndef KEB_USER_LIBRARY  // the user library holds no settings
namespace {

// The header's names and codes (LISTHDR's report lists are held by it).
const NotSettings hdrnames{
    {settingsspan(cmlhf, &CmLhf::icatf, &CmLhf::nrpttp), settingsspan(kmlhf, &KmLhf::kfhdr, &KmLhf::krpttp)}};
}  // namespace
#endif

namespace {

// An entry's position is its 1-based item number: DELTA is 1, and fieldvalue reads it from
// fhdr[0]. auxvalue also uses fixed positions, such as CMPAZ at 58 and F at 21, so inserting or
// moving a name would make it read other fields. Names such as FHDR65 keep their places occupied.
const char* const kFloatNames[MFHDR] = {
    "DELTA", "DEPMIN", "DEPMAX", "SCALE", "ODELTA", "B", "E", "O", "A", "FMT",
    "T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9",
    "F", "RESP0", "RESP1", "RESP2", "RESP3", "RESP4", "RESP5", "RESP6", "RESP7", "RESP8",
    "RESP9", "STLA", "STLO", "STEL", "STDP", "EVLA", "EVLO", "EVEL", "EVDP", "MAG",
    "USER0", "USER1", "USER2", "USER3", "USER4", "USER5", "USER6", "USER7", "USER8", "USER9",
    "DIST", "AZ", "BAZ", "GCARC", "SB", "SDELTA", "DEPMEN", "CMPAZ", "CMPINC", "XMINIMUM",
    "XMAXIMUM", "YMINIMUM", "YMAXIMUM", "ADJTM", "FHDR65", "FHDR66", "FHDR67", "FHDR68",
    "FHDR69", "FHDR70",
};

// The first six entries are the date and time elements that auxvalue reads by index for KZDATE and
// KZTIME.
const char* const kIntegerNames[MNHDR] = {
    "NZYEAR", "NZJDAY", "NZHOUR", "NZMIN", "NZSEC", "NZMSEC", "NVHDR", "NORID",
    "NEVID", "NPTS", "NSNPTS", "NWFID", "NXSIZE", "NYSIZE", "NHDR15",
};

const char* const kEnumNames[MIHDR] = {
    "IFTYPE", "IDEP", "IZTYPE", "IHDR4", "IINST", "ISTREG", "IEVREG", "IEVTYP", "IQUAL", "ISYNTH",
    "IMAGTYP", "IMAGSRC", "IHDR13", "IHDR14", "IHDR15", "IHDR16", "IHDR17", "IHDR18", "IHDR19",
    "IHDR20",
};

const char* const kLogicalNames[MLHDR] = {"LEVEN", "LPSPOL", "LOVROK", "LCALDA", "LHDR5"};

// KEVNMC occupies slot 3, the second half of KEVNM, which keeps the numbers after it equal to
// their slots: KA is 6, KCMPNM is 21.
const char* const kTextNames[MKHDR] = {
    "KSTNM", "KEVNM", "KEVNMC", "KHOLE", "KO", "KA", "KT0", "KT1", "KT2", "KT3", "KT4", "KT5",
    "KT6", "KT7", "KT8", "KT9", "KF", "KUSER0", "KUSER1", "KUSER2", "KCMPNM", "KNETWK", "KDATRD",
    "KINST",
};

// auxvalue goes by the name and not by the item number, so an entry must begin with one of the
// prefixes tested there to have a value. The KAHDR names match none and read "INVALID FIELD".
const char* const kAuxNames[MAHDR] = {
    "KZDATE", "KZTIME", "KSTCMP", "FILENAME", "AMARKER", "OMARKER", "FMARKER", "KAHDR08",
    "KAHDR09", "T0MARKER", "T1MARKER", "T2MARKER", "T3MARKER", "T4MARKER", "T5MARKER",
    "T6MARKER", "T7MARKER", "T8MARKER", "T9MARKER", "KAHDR20",
};

// A value's code is its position in the table plus one. The name goes into a slot of 8 characters
// and the description into one of 32. Names must differ, as IO_ (84) does from IO (11), for a name
// to stand for one code.
struct Value {
    const char* name;
    const char* desc;
};

// The symbolic enumerated values 1 .. 97.
const Value kValues[97] = {
    {"ITIME", "TIME SERIES FILE"},
    {"IRLIM", "SPECTRAL FILE-REAL/IMAG"},
    {"IAMPH", "SPECTRAL FILE-AMPL/PHASE"},
    {"IXY", "GENERAL X VS Y FILE"},
    {"IUNKN", "UNKNOWN"},
    {"IDISP", "DISPLACEMENT (NM)"},
    {"IVEL", "VELOCITY (NM/SEC)"},
    {"IACC", "ACCELERATION (CM/SEC/SEC)"},
    {"IB", "BEGIN TIME"},
    {"IDAY", "GMT DAY"},
    {"IO", "EVENT ORIGIN TIME"},
    {"IA", "FIRST ARRIVAL TIME"},
    {"IT0", "USER DEFINED TIME PICK 0"},
    {"IT1", "USER DEFINED TIME PICK 1"},
    {"IT2", "USER DEFINED TIME PICK 2"},
    {"IT3", "USER DEFINED TIME PICK 3"},
    {"IT4", "USER DEFINED TIME PICK 4"},
    {"IT5", "USER DEFINED TIME PICK 5"},
    {"IT6", "USER DEFINED TIME PICK 6"},
    {"IT7", "USER DEFINED TIME PICK 7"},
    {"IT8", "USER DEFINED TIME PICK 8"},
    {"IT9", "USER DEFINED TIME PICK 9"},
    {"IRADNV", "RADIAL (NTS)"},
    {"ITANNV", "TANGENTIAL (NTS)"},
    {"IRADEV", "RADIAL (EVENT)"},
    {"ITANEV", "TANGENTIAL (EV)"},
    {"INORTH", "NORTH POSITIVE"},
    {"IEAST", "EAST POSITIVE"},
    {"IHORZA", "HORIZONTAL (ARB)"},
    {"IDOWN", "DOWN POSITIVE"},
    {"IUP", "UP POSITIVE"},
    {"IDRQBB", "DRQ BROADBAND"},
    {"IWWSN1", "WWSN 15-100"},
    {"IWWSN2", "WWSN 30-100"},
    {"IHGLP", "HIGH-GAIN LONG-PERIOD"},
    {"ISRO", "SRO"},
    {"INUCL", "NUCLEAR EVENT"},
    {"IPREN", "NUCLEAR PRE-SHOT EVENT"},
    {"IPOSTN", "NUCLEAR POST-SHOT EVENT"},
    {"IQUAKE", "EARTHQUAKE"},
    {"IPREQ", "FORESHOCK"},
    {"IPOSTQ", "AFTERSHOCK"},
    {"ICHEM", "CHEMICAL EXPLOSION"},
    {"IOTHER", "OTHER (DETAILS IN INFO SEC)"},
    {"IGOOD", "GOOD"},
    {"IGLCH", "GLICHES"},
    {"IDROP", "DROPOUTS"},
    {"ILOWSN", "LOW SIGNAL TO NOISE RATIO"},
    {"IRLDTA", "REAL DATA"},
    {"IVOLTS", "VELOCITY (VOLTS)"},
    {"IXYZ", "GENERAL XYZ (3-D) FILE"},
    {"IMB", "Bodywave Magnitude"},
    {"IMS", "Surface Magnitude"},
    {"IML", "Local Magnitude"},
    {"IMW", "Moment Magnitude"},
    {"IMD", "Duration Magnitude"},
    {"IMX", "User Defined Magnitude"},
    {"INEIC", "INEIC"},
    {"IPDEQ", "IPDEQ"},
    {"IPDEW", "IPDEW"},
    {"IPDE", "IPDE"},
    {"IISC", "IISC"},
    {"IREB", "IREB"},
    {"IUSGS", "IUSGS"},
    {"IBRK", "IBRK"},
    {"ICALTECH", "ICALTECH"},
    {"IQELB", "IQELB"},
    {"IEVLOC", "IEVLOC"},
    {"IJSOP", "IJSOP"},
    {"IUSER", "IUSER"},
    {"IUNKNOWN", "IUNKNOWN"},
    {"IQB", "QB"},
    {"IQB1", "QB+"},
    {"IQB2", "QB++"},
    {"IQBX", "QBX"},
    {"IQMT", "QMT"},
    {"IEQ", "EQ"},
    {"IEQ1", "EQ+"},
    {"IEQ2", "EQ++"},
    {"IME", "ME"},
    {"IEX", "EX"},
    {"INU", "NU"},
    {"INC", "NC"},
    {"IO_", "O"},
    {"IL", "L"},
    {"IR", "R"},
    {"IT", "T"},
    {"IU", "U"},
    {"IEQ3", "Damaging Earthquake"},
    {"IEQ0", "Probable Earthquake"},
    {"IEX0", "Probable Explosion"},
    {"IQC", "Mine Collapse"},
    {"IQB0", "Probable Mine Blast"},
    {"IGEY", "Geyser"},
    {"ILIT", "Light"},
    {"IMET", "Meteoric Event"},
    {"IODOR", "Odors"},
};

const char* const kReportWords[4] = {"DEFAULT", "PICKS", "SPECIAL", "STD"};

// The list must hold exactly MSTRPT names: a shorter one would leave null pointers for fillnames
// to pass on. Computed fields such as OMARKER stand beside stored ones.
const char* const kStandardList[MSTRPT] = {
    "NPTS", "B", "E", "IFTYPE", "LEVEN", "DELTA", "ODELTA", "IDEP", "DEPMIN", "DEPMAX",
    "DEPMEN", "OMARKER", "AMARKER", "T0MARKER", "T1MARKER", "T2MARKER", "T3MARKER",
    "T4MARKER", "T5MARKER", "T6MARKER", "T7MARKER", "T8MARKER", "T9MARKER", "FMARKER",
    "KZDATE", "KZTIME", "IZTYPE", "KINST", "RESP0", "RESP1", "RESP2", "RESP3", "RESP4",
    "RESP5", "RESP6", "RESP7", "RESP8", "RESP9", "KDATRD", "KSTNM", "CMPAZ", "CMPINC",
    "ISTREG", "STLA", "STLO", "STEL", "STDP", "KEVNM", "IEVREG", "EVLA", "EVLO", "EVEL",
    "EVDP", "IEVTYP", "KHOLE", "DIST", "AZ", "BAZ", "GCARC", "LOVROK", "IQUAL", "ISYNTH",
    "USER0", "USER1", "USER2", "USER3", "USER4", "USER5", "USER6", "USER7", "USER8", "USER9",
    "KUSER0", "KUSER1", "KUSER2", "NXSIZE", "XMINIMUM", "XMAXIMUM", "NYSIZE", "YMINIMUM",
    "YMAXIMUM", "NVHDR", "SCALE", "NORID", "NEVID", "NWFID", "IINST", "LPSPOL", "LCALDA",
    "KCMPNM", "KNETWK", "MAG", "IMAGTYP", "IMAGSRC",
};

const char* const kPicksList[MPKRPT] = {
    "NPTS", "B", "E", "OMARKER", "AMARKER", "T0MARKER", "T1MARKER", "T2MARKER", "T3MARKER",
    "T4MARKER", "T5MARKER", "T6MARKER", "T7MARKER", "T8MARKER", "T9MARKER", "FMARKER",
    "KZDATE", "KZTIME",
};

// Fills n 9-byte name slots from a list of names (blank-padded to 8).
template <size_t N>
void fillnames(char (*slots)[9], const char* const (&names)[N]) {
    // N comes from the list of names alone; the slots arrive as a bare pointer, so the caller must
    // provide at least N of them.
    for (size_t i = 0; i < N; ++i) setfield(slots[i], 9, names[i]);
}

// The name as a caller gave it: up to its first NUL within nlen characters,
// trailing blanks cut, upper-cased.
std::string upname(const char* name, int nlen) {
    // Only the letters a to z are changed, independent of the locale. A null name or a length
    // below 1 gives an empty string, which hdrfld refuses.
    if (name == nullptr || nlen < 1) return std::string();
    std::string s(name, strnlen(name, static_cast<size_t>(nlen)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// 1-based position of an 8-character blank-padded key in a table of names.
int findname(const char (*table)[9], int count, const char* key8) {
    // All 8 bytes must agree, padding included, so "T1" does not find T1MARKER. The result 0 means
    // not found, which is why positions start at 1.
    for (int i = 0; i < count; ++i)
        if (std::memcmp(table[i], key8, 8) == 0) return i + 1;
    return 0;
}

}  // namespace

// Sets every table from the constants, so calling it again also puts the report lists back to
// their starting contents.
void inilhf() {
    cmlhf.icatf = 1;
    cmlhf.icatn = 2;
    cmlhf.icati = 3;
    cmlhf.icatl = 4;
    cmlhf.icatk = 5;
    cmlhf.icata = 6;

    fillnames(kmlhf.kfhdr, kFloatNames);
    fillnames(kmlhf.knhdr, kIntegerNames);
    fillnames(kmlhf.kihdr, kEnumNames);
    fillnames(kmlhf.klhdr, kLogicalNames);
    fillnames(kmlhf.kkhdr, kTextNames);
    fillnames(kmlhf.kahdr, kAuxNames);

    for (int i = 0; i < MKHDR; ++i) cmlhf.nkhdr[i] = 1;
    // This must follow the loop, which would otherwise set KEVNM back to one slot; fieldvalue
    // relies on the 2 to pad the event name to its full length.
    Nkhdr[2] = 2;  // KEVNM continues in slot 3

    // Float item numbers of the time markers: O, A, T0 to T9 and F; 10 is FMT, which is no time.
    // Counted from 0, the position plus 5 is the text slot of the label: O gives 5 (KO), T0 gives
    // 7 (KT0), F gives 17 (KF).
    static const int markers[13] = {8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    for (int i = 0; i < 13; ++i) cmlhf.itmfnm[i] = markers[i];
    cmlhf.itmkrf = 5;

    // Index i holds code i + 1, so these are codes 1 to 97; the next loop marks codes 98 to 100 as
    // unused.
    for (int i = 0; i < 97; ++i) {
        setfield(kmlhf.kiv[i], 9, kValues[i].name);
        setfield(kmlhf.kdiv[i], 33, kValues[i].desc);
    }
    for (int i = 97; i < 100; ++i) {
        setfield(kmlhf.kiv[i], 9, "UNUSED");
        setfield(kmlhf.kdiv[i], 33, "UNUSED");
    }
    // The region names I001 ... I729, made here digit by digit.
    static_assert(MREGIONS <= 999);
    for (int n = 1; n <= MREGIONS; ++n) {
        // Region 57 becomes "I057" at index 156, which is code 157. Three digits are enough
        // because of the assertion above.
        const char name[] = {'I', static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                             static_cast<char>('0' + n % 10), '\0'};
        setfield(kmlhf.kiv[99 + n], 9, name);
        setfield(kmlhf.kdiv[99 + n], 33, kferegions[n - 1]);
    }
    // The last slot, code MIV, is left blank; fieldvalue shows that code as a number instead.
    setfield(kmlhf.kiv[MIV - 1], 9, "");
    setfield(kmlhf.kdiv[MIV - 1], 33, "");

    // LISTHDR report lists.
    for (int i = 0; i < MRPTTP; ++i) setfield(kmlhf.krpttp[i], 9, i < 4 ? kReportWords[i] : "");
    // Only the first four report words are in use; the loop above blanked the remaining slots.
    cmlhf.nrpttp = 4;
    cmlhf.irpttp = 1;
    fillnames(kmlhf.kstrpt, kStandardList);
    cmlhf.nstrpt = MSTRPT;
    fillnames(kmlhf.kpkrpt, kPicksList);
    cmlhf.npkrpt = MPKRPT;
    for (auto& slot : kmlhf.ksprpt) setfield(slot, 9, "");
    cmlhf.nsprpt = 0;
    // The active report list starts as a copy of the standard one, and nrpt has to be set to the
    // same count. The copy takes the size of krpt, so kstrpt must not be smaller.
    std::memcpy(kmlhf.krpt, kmlhf.kstrpt, sizeof kmlhf.krpt);
    cmlhf.nrpt = MSTRPT;
    cmlhf.lstall = 1;
    cmlhf.nlhlst = 0;
    cmlhf.nlhcol = 1;
}

void hdrfld(const char* name, int nlen, int* icat, int* item, int* found) {
    *icat = 0;
    *item = 0;
    *found = 0;
    std::string key = upname(name, nlen);
    // A name over 8 characters is refused, not cut: "T0MARKERS" is no field, although its first 8
    // characters are one.
    if (key.empty() || key.size() > 8) return;
    // The tables are blank-padded, so the key must be as well: "B" is compared as "B" and seven
    // blanks.
    key.resize(8, ' ');
    struct Table {
        const char (*names)[9];
        int count;
        int cat;
    };
    const Table tables[] = {
        {kmlhf.kfhdr, MFHDR, cmlhf.icatf}, {kmlhf.knhdr, MNHDR, cmlhf.icatn},
        {kmlhf.kihdr, MIHDR, cmlhf.icati}, {kmlhf.klhdr, MLHDR, cmlhf.icatl},
        {kmlhf.kkhdr, MKHDR, cmlhf.icatk}, {kmlhf.kahdr, MAHDR, cmlhf.icata},
    };
    // The tables are searched in this order and the first match ends the search, so a name added
    // to two tables would be found only in the earlier one. Without a match the three outputs keep
    // the zeros set at the start.
    for (const Table& t : tables) {
        int k = findname(t.names, t.count, key.c_str());
        if (k > 0) {
            *icat = t.cat;
            *item = k;
            *found = 1;
            return;
        }
    }
}

// Codes start at 1 and table rows at 0. Code MIV is accepted and reads the blank last slot; a code
// outside the range gives an empty string instead of a read past the table.
std::string ivname(int code) {
    if (code < 1 || code > MIV) return std::string();
    return fieldtext(kmlhf.kiv[code - 1], 9);
}

// Follows the same range rule as ivname; fieldvalue uses it to show coded fields, so code 9 reads
// "BEGIN TIME".
std::string ivdesc(int code) {
    if (code < 1 || code > MIV) return std::string();
    return fieldtext(kmlhf.kdiv[code - 1], 33);
}

}  // namespace keb
