/*
 * Lays out database rows as text in two ways: a dump with a header line and one line per row, and
 * a labelled "(name = value)" form for a single row. Both are driven by short column descriptions
 * that are parsed on first use and cached by table number. In a dump, the header step comes first,
 * because it fills an empty code list with the table's defaults and the value step then follows
 * that same list. Field names and addresses come from the field lookup by code, so the
 * descriptions hold only name, width and kind.
 */
#include "workset/tabledump.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>

#include "runtime/strformat.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/timefuncs.h"

namespace keb {

namespace {

// One column or labelled field: its code, width and kind (s text, d
// integer, f real, t time as layout 14, u an integer without width).
struct Col {
    int code;
    int width;
    char kind;
};

// Finds the code of a field of a table by its name.
int code_of(int table, const std::string& name) {
    // The same field name, such as sta or lddate, occurs in several tables, so both table and name
    // must match.
    for (int c = 18; c <= 239; ++c) {
        const FieldInfo* f = fieldInfo(c);
        if (f != nullptr && f->table == table && name == f->name) return c;
    }
    // Zero lies outside the searched range and so can't be mistaken for a found code.
    return 0;
}

// Parses "name width kind, ..." into columns of a table.
std::vector<Col> parse(int table, const char* spec) {
    // "net 9 s, sta 7 s" becomes two columns, of widths 9 and 7 and kind s. The spec must not be
    // null, so callers have to exclude tables whose entry is null.
    std::vector<Col> cols;
    std::stringstream in(spec);
    std::string item;
    while (std::getline(in, item, ',')) {
        std::stringstream words(item);
        std::string name, kind;
        int width = 0;
        words >> name >> width >> kind;
        // A missing kind counts as text. Only the first letter of the kind is kept.
        cols.push_back(Col{code_of(table, name), width, kind.empty() ? 's' : kind[0]});
    }
    return cols;
}

// Indexed by table number; 0 and 14 have no columns. Adjacent literals are joined into one spec,
// so a literal continued on the next line must end with a comma, or two columns fuse into one.
// Widths are minimums: a longer value is printed whole and pushes the rest of the line to the
// right.
const char* kDumpColumns[18] = {
    nullptr,
    "net 9 s, sta 7 s, lddate 18 s",
    "amp 16 f, arid 12 d, auth 16 s, azimuth 16 f, chan 9 s, clip 8 s, commid 12 d, chanid 12 d, "
    "delaz 16 f, delslo 16 f, ema 16 f, deltim 16 f, fm 8 s, iphase 9 s, jdate 12 d, logat 16 f, "
    "per 16 f, qual 8 s, rect 16 f, slow 16 f, snr 16 f, sta 7 s, stassid 12 d, stype 8 s, "
    "time 24 t, lddate 18 s",
    "arid 12 d, azdef 8 s, azres 16 f, belief 16 f, commid 12 d, delta 16 f, emares 16 f, esaz 16 f, "
    "orid 12 d, phase 9 s, seaz 16 f, slodef 8 s, slores 16 f, sta 7 s, timedef 8 s, timeres 16 f, "
    "vmodel 16 s, wgt 16 f, lddate 18 s",
    "auth 16 s, commid 12 d, evid 12 d, evname 16 s, prefor 12 d, lddate 18 s",
    "grn 12 d, grname 41 s, lddate 18 s",
    "band 8 s, dfile 33 s, digital 8 s, dir 65 s, inid 12 d, insname 51 s, instype 7 s, ncalib 16 f, "
    "ncalper 16 f, rsptype 7 s, samprate 16 f, lddate 18 s",
    "commid 12 d, conf 16 f, orid 12 d, sdepth 16 f, sdobs 16 f, smajax 16 f, sminax 16 f, stime 16 f, "
    "strike 16 f, stx 16 f, sty 16 f, stz 16 f, sxx 16 f, sxy 16 f, sxz 16 f, syy 16 f, syz 16 f, "
    "stt 16 f, szz 16 f, lddate 18 s",
    "algorithm 16 s, auth 16 s, commid 12 d, depdp 16 f, depth 16 f, dtype 8 s, etype 8 s, evid 12 d, "
    "grn 12 d, jdate 12 d, lat 16 f, lon 16 f, mb 16 f, mbid 12 d, ml 16 f, mlid 12 d, ms 16 f, "
    "msid 12 d, nass 12 d, ndef 12 d, ndp 12 d, orid 12 d, srn 12 d, time 24 t, lddate 18 s",
    "commid 8 d, lineno 8 d, remark 80 s, lddate 17 s",
    "calper 16 f, calratio 16 f, chan 9 s, chanid 12 d, endtime 24 t, inid 12 d, instant 8 s, "
    "jdate 12 d, sta 7 s, time 24 t, tshift 16 f, lddate 18 s",
    "deast 16 f, dnorth 16 f, elev 16 f, lat 16 f, lon 16 f, offdate 12 d, ondate 12 d, refsta 7 s, "
    "sta 7 s, staname 51 s, statype 8 s, lddate 18 s",
    "chan 9 s, chanid 12 d, ctype 8 s, descrip 51 s, edepth 16 f, hang 16 f, offdate 12 d, "
    "ondate 12 d, sta 7 s, vang 16 f, lddate 18 s",
    "auth 16 s, azimuth 16 f, commid 12 d, depth 16 f, dist 16 f, etype 8 s, imb 16 f, iml 16 f, "
    "ims 16 f, lat 16 f, location 33 s, lon 16 f, sta 7 s, stassid 12 d, time 24 t, lddate 18 s",
    nullptr,
    "calib 12 f, calper 12 f, chan 9 s, chanid 12 d, clip 8 s, commid 12 d, dattype 8 s, dfile 33 s, "
    "dir 65 s, endtime 24 t, foff 12 d, instype 7 s, jdate 12 d, nsamp 12 d, samprate 12 f, "
    "segtype 8 s, sta 8 s, time 24 t, wfid 12 d, lddate 18 s",
    "tagname 8 s, tagid 8 d, wfid 8 d, lddate 18 s",
    "synthflag 8 d, lpspol 8 d, iztype 8 d, idep 8 d, iftype 8 d, wfid 8 d",
};

// Labelled layout, fields in the order of the row type.
const char* kLabelled[18] = {
    nullptr,
    "net 8 s, sta 6 s, lddate 17 s",
    "sta 6 s, time 24 t, arid 8 d, jdate 8 d, stassid 8 d, chanid 8 d, chan 8 s, iphase 8 s, stype 2 s, "
    "deltim 8 f, azimuth 8 f, delaz 8 f, slow 8 f, delslo 8 f, ema 8 f, rect 8 f, amp 8 f, per 8 f, "
    "logat 8 f, clip 2 s, fm 3 s, snr 8 f, qual 2 s, auth 15 s, commid 8 d, lddate 17 s",
    "arid 8 d, orid 8 d, sta 7 s, phase 9 s, belief 8 f, delta 8 f, seaz 8 f, esaz 8 f, timeres 8 f, "
    "timedef 2 s, azres 8 f, azdef 2 s, slores 8 f, slodef 2 s, emares 8 f, wgt 8 f, vmodel 16 s, "
    "commid 8 d, lddate 18 s",
    "evid 8 d, evname 16 s, prefor 8 d, auth 16 s, commid 8 d, lddate 18 s",
    "grn 8 d, grname 41 s, lddate 18 s",
    "inid 8 d, insname 51 s, instype 7 s, band 2 s, digital 2 s, samprate 8 f, ncalib 8 f, ncalper 8 f, "
    "dir 65 s, dfile 33 s, rsptype 7 s, lddate 18 s",
    "orid 8 d, sxx 8 f, syy 8 f, szz 8 f, stt 8 f, sxy 8 f, sxz 8 f, syz 8 f, stx 8 f, sty 8 f, stz 8 f, "
    "sdobs 8 f, smajax 8 f, sminax 8 f, strike 8 f, sdepth 8 f, stime 8 f, conf 8 f, commid 8 d, "
    "lddate 18 s",
    "lat 8 f, lon 8 f, depth 8 f, time 24 t, orid 8 d, evid 8 d, jdate 8 d, nass 8 d, ndef 8 d, ndp 8 d, "
    "grn 8 d, srn 8 d, etype 8 s, depdp 8 f, dtype 2 s, mb 8 f, mbid 8 d, ms 8 f, msid 8 d, ml 8 f, "
    "mlid 8 d, algorithm 16 s, auth 16 s, commid 8 d, lddate 18 s",
    "commid 8 d, lineno 8 d, remark 0 s, lddate 18 s",
    "sta 7 s, chan 9 s, time 24 t, endtime 24 t, inid 8 d, chanid 8 d, jdate 8 d, calratio 8 f, "
    "calper 8 f, tshift 8 f, instant 2 s, lddate 18 s",
    "sta 7 s, ondate 8 d, offdate 8 d, lat 8 f, lon 8 f, elev 8 f, staname 51 s, statype 5 s, "
    "refsta 7 s, dnorth 8 f, deast 8 f, lddate 18 s",
    "sta 7 s, chan 9 s, ondate 8 d, chanid 8 d, offdate 8 d, ctype 5 s, edepth 8 f, hang 8 f, vang 8 f, "
    "descrip 51 s, lddate 18 s",
    "stassid 8 d, sta 7 s, etype 8 s, location 33 s, dist 8 f, azimuth 8 f, lat 8 f, lon 8 f, "
    "depth 8 f, time 24 t, imb 8 f, ims 8 f, iml 8 f, auth 16 s, commid 8 d, lddate 18 s",
    nullptr,
    "sta 8 s, chan 9 s, time 24 t, wfid 8 d, chanid 8 d, jdate 8 d, endtime 24 t, nsamp 8 d, "
    "samprate 8 f, calib 8 f, calper 8 f, instype 7 s, segtype 2 s, dattype 3 s, clip 2 s, dir 65 s, "
    "dfile 33 s, foff 8 d, commid 8 d, lddate 18 s",
    "tagname 0 s, tagid 8 d, wfid 0 d, lddate 18 s",
    nullptr,
};

// The returned reference stays valid when other tables are added later, since std::map does not
// move its elements. The table must have a non-null spec.
const std::vector<Col>& dump_columns(int table) {
    static std::map<int, std::vector<Col>> cache;
    auto it = cache.find(table);
    if (it == cache.end()) it = cache.emplace(table, parse(table, kDumpColumns[table])).first;
    return it->second;
}

// Table 17 has a null entry here although it has dump columns; dblPrintTableInstance handles that
// table before it gets this far.
const std::vector<Col>& labelled_fields(int table) {
    static std::map<int, std::vector<Col>> cache;
    auto it = cache.find(table);
    if (it == cache.end()) it = cache.emplace(table, parse(table, kLabelled[table])).first;
    return it->second;
}

// Arguments are passed through unchecked, so their types must match the format exactly.
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vstrprintf(fmt, args);
    va_end(args);
    return out;
}

// The value of one field of a row, laid out by its column.
std::string value_text(DBelement element, const Col& c) {
    const FieldInfo* f = fieldInfo(c.code);
    // The address is untyped; the column's kind decides how it is read. A kind in the specs must
    // therefore agree with the member's type: d reads an int32_t, t a double and s a character
    // text.
    const void* p = dblGetTableObject(element, c.code);
    if (f == nullptr || p == nullptr) return std::string();
    int w = c.width;
    switch (c.kind) {
        // Times take a fixed 24 places here; the width in the spec is not used.
        case 't': return format("%24s", tmListEpochTime(*static_cast<const double*>(p), 14));
        // Width 0 means no padding, as for wfid in the labelled layout of table 16.
        case 'd': return w > 0 ? format("%*d", w, *static_cast<const int32_t*>(p))
                               : format("%d", *static_cast<const int32_t*>(p));
        case 'f': {
            // Kind f covers both float and double members, so the field's own description decides
            // which is read; reading a float as a double would take bytes beyond it.
            double v = f->kind == FieldKind::Float ? static_cast<double>(*static_cast<const float*>(p))
                                                    : *static_cast<const double*>(p);
            // Six decimals are printed whatever the width: 12.5 becomes "12.500000", nine
            // characters, which fills out to 16 places in a dump but exceeds a labelled width of
            // 8.
            return format("%*f", w, v);
        }
        default: return w > 0 ? format("%*s", w, static_cast<const char*>(p))
                              : format("%s", static_cast<const char*>(p));
    }
}

// The column of a code among a table's default columns, or null.
const Col* column_for(int table, int code) {
    // The pointer refers into the cached columns, which are not changed after parsing, so it may
    // be kept. A code belonging to another table gives null.
    for (const Col& c : dump_columns(table))
        if (c.code == code) return &c;
    return nullptr;
}

void header_text(int table, std::vector<int>& codes, std::string& out) {
    // The defaults are stored in the caller's list, not in a local one, so that values_text can be
    // given the same codes afterwards. Called with a list that is still empty, values_text
    // produces an empty line.
    if (codes.empty())
        for (const Col& c : dump_columns(table)) codes.push_back(c.code);
    out.clear();
    for (int code : codes) {
        const Col* c = column_for(table, code);
        // A code without a column is skipped here and in values_text alike, which keeps headings
        // and values in step.
        if (c == nullptr) continue;
        const char* name = fieldInfo(code)->name;
        if (table == dbl_LIST_KEBDATA) out += format("%-8s", name);
        else out += format("%*s", c->width, name);
    }
}

void values_text(int table, DBelement element, const std::vector<int>& codes, std::string& out) {
    out.clear();
    for (int code : codes) {
        const Col* c = column_for(table, code);
        if (c != nullptr) out += value_text(element, *c);
    }
}

}  // namespace

// Defines two functions for a table: with the tag AF they are dblPrintAFheaderToString and
// dblPrintAFvalsToString. The header function may extend an empty code list, while the values
// function takes it as const, so the header has to be made first when the defaults are wanted.
#define KEB_DUMP_PAIR(tag, table)                                                                     \
    void dblPrint##tag##headerToString(std::vector<int>& codes, std::string& out) {                   \
        header_text(table, codes, out);                                                              \
    }                                                                                                 \
    void dblPrint##tag##valsToString(DBelement element, const std::vector<int>& codes, std::string& out) { \
        values_text(table, element, codes, out);                                                     \
    }
// The numbers are the indexes of the column specs. 14 is left out because its spec is null.
KEB_DUMP_PAIR(AF, 1)
KEB_DUMP_PAIR(AR, 2)
KEB_DUMP_PAIR(AS, 3)
KEB_DUMP_PAIR(EV, 4)
KEB_DUMP_PAIR(GR, 5)
KEB_DUMP_PAIR(IN, 6)
KEB_DUMP_PAIR(OE, 7)
KEB_DUMP_PAIR(OR, 8)
KEB_DUMP_PAIR(RE, 9)
KEB_DUMP_PAIR(SE, 10)
KEB_DUMP_PAIR(SL, 11)
KEB_DUMP_PAIR(SC, 12)
KEB_DUMP_PAIR(SA, 13)
KEB_DUMP_PAIR(WF, 15)
KEB_DUMP_PAIR(WT, 16)
KEB_DUMP_PAIR(SD, 17)
#undef KEB_DUMP_PAIR

void dblDumpTable(DBlist tree, int table, FILE* stream, ...) {
    std::vector<int> codes;
    va_list args;
    va_start(args, stream);
    // The field codes are read as int up to a closing 0, which callers must always pass. A call
    // with only the 0 leaves the list empty and so selects the default columns.
    for (int c = va_arg(args, int); c != 0; c = va_arg(args, int)) codes.push_back(c);
    va_end(args);
    // The table check comes before the number is used as an index into the specs. These refusals
    // set no error.
    if (tree == nullptr || !isRowTable(table) || stream == nullptr) return;
    const char* failure = "ERROR: Error writing file instance in dblDumpTable.\n";
    // Starting from a null row asks for the table's first instance. A table without rows is
    // reported as an error, and not even a header is written.
    DBelement row = dblNextTableInstance(nullptr, tree, table);
    if (row == nullptr) {
        dblSetError(1, failure);
        return;
    }
    std::string text;
    // Must run before the loop: it completes the code list that the value lines use.
    header_text(table, codes, text);
    if (std::fprintf(stream, "%s\n", text.c_str()) < 0) {
        dblSetError(1, failure);
        return;
    }
    for (; row != nullptr; row = dblNextTableInstance(row, tree, table)) {
        values_text(table, row, codes, text);
        if (std::fprintf(stream, "%s\n", text.c_str()) < 0) return;
    }
    // Affiliation and arrival dumps end with an additional empty line.
    if ((table == dbl_LIST_AFFILIATION || table == dbl_LIST_ARRIVAL) && std::fprintf(stream, "\n") < 0)
        dblSetError(1, failure);
}

void dblPrintTableInstance(DBelement element, int table, FILE* stream) {
    if (element == nullptr || stream == nullptr || !isRowTable(table)) return;
    // This table has no labelled spec, so it must be dealt with before labelled_fields is called.
    // Its values are printed one to a line instead.
    if (table == dbl_LIST_KEBDATA) {
        const kebdata& k = *static_cast<kebdataList*>(element)->element;
        // Only the first three user values carry a label; the loop after this one prints blanks in
        // its place to keep the dashes aligned.
        for (int u = 0; u < 3; ++u)
            std::fprintf(stream, "USER%d: %-8s --- %f\n", u, k.userdata.label[u],
                         static_cast<double>(k.userdata.value[u]));
        for (int u = 3; u < 10; ++u)
            std::fprintf(stream, "USER%d:          --- %f\n", u, static_cast<double>(k.userdata.value[u]));
        std::fprintf(stream, "synthflag --- %d\n", k.synthflag);
        std::fprintf(stream, "lpspol    --- %d\n", k.lpspol);
        std::fprintf(stream, "iztype    --- %d\n", k.iztype);
        std::fprintf(stream, "idep      --- %d\n", k.idep);
        std::fprintf(stream, "iftype    --- %d\n", k.iftype);
        std::fprintf(stream, "wfid      --- %d\n", k.wfid);
        return;
    }
    const std::vector<Col>& fields = labelled_fields(table);
    std::string out;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const Col& c = fields[k];
        // A field reads "(sta = ", then the value padded on the left to its width, then ")". With
        // width 6, "ABC" is preceded by three extra blanks.
        out += "(";
        out += fieldInfo(c.code)->name;
        out += " = " + value_text(element, c) + ")";
        bool last = k + 1 == fields.size();
        // Fields are separated by one blank, with none after the last; the arrival's snr field is
        // followed by two.
        if (table == dbl_LIST_ARRIVAL && c.code == dbl_ARRIV_SNR) out += "  ";
        else if (!last) out += " ";
    }
    // The line endings differ by table and are part of the layout: affiliation adds its row index,
    // arrival ends directly with a newline, gregion puts a blank after the newline, and the others
    // put one before it.
    switch (table) {
        case dbl_LIST_AFFILIATION:
            out += format(" (index = %5d)\n", static_cast<affiliationList*>(element)->index);
            break;
        case dbl_LIST_ARRIVAL: out += "\n"; break;
        case dbl_LIST_GREGION: out += "\n "; break;
        default: out += " \n"; break;
    }
    // The row goes out in a single write, so one check covers all of it. The stream's error flag
    // stays set until cleared, so a failure from an earlier write is reported here too.
    if (std::fwrite(out.data(), 1, out.size(), stream) != out.size() || std::ferror(stream))
        dblSetError(1, "ERROR: Error writing file instance in dblPrintTableInstance.\n");
}

void dbPrintToDevice(const char* text) {
    // fputs adds no newline, so the text must bring its own; null prints nothing.
    if (text != nullptr) std::fputs(text, stdout);
}

}  // namespace keb
