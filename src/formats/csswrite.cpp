// The CSS 3.0 flat-file writer: one fixed-column text file per non-empty
// table of a workset and one big-endian .w sample file per trace. It
// writes those files only and removes none.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "formats/css_layout.h"
#include "formats/cssflat.h"
#include "formats/kebtrace.h"
#include "runtime/beside.h"
#include "runtime/messages.h"
#include "workset/dbltree.h"
#include "workset/gc.h"
#include "workset/tvmemory.h"
#include "workset/worksets.h"

namespace keb {

namespace {

constexpr int kDfileWidth = 32;

template <int T>
auto* row_of(DBelement e) {
    return static_cast<ListOf<T>*>(e)->element;
}

// The line of a row in its table's layout, newline included.
std::string format_line(int table, const void* row) {
    const CssLayout* layout = cssLayout(table);
    std::string line;
    line.reserve(static_cast<std::size_t>(layout->length) + 2);
    for (int k = 0; k < layout->count; ++k) cssAppendField(line, layout->fields[k], row, layout->suffix);
    line.push_back('\n');
    return line;
}

// One write per line; 0 on a write error.
int put_line(const std::string& line, FILE* stream) {
    return std::fwrite(line.data(), 1, line.size(), stream) == line.size() ? 1 : 0;
}

int write_or_skip(int table, const void* row, bool keysDefined, const char* skip, FILE* stream) {
    if (!keysDefined) {
        std::printf("%s", skip);
        return 1;
    }
    return put_line(format_line(table, row), stream);
}

// Station text that becomes part of a file name: "/" and control
// characters would let row data choose a directory or garble the name.
std::string safe_station(const char* sta) {
    std::string s(sta);
    // A name still padded to its field width (as a header text is) ends
    // the name, not the blanks after it.
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
    return s;
}

std::string sample_file_name(const char* baseName, const wfdisc& w) {
    char id[16];
    std::snprintf(id, sizeof id, "%08d", static_cast<int>(w.wfid));
    return std::string(baseName) + safe_station(w.sta) + id + ".w";
}

// Splits a sample-file name at its last "/" into dir and dfile.
void split_name(const std::string& name, std::string& dir, std::string& dfile) {
    std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        dir.assign(1, '.');
        dfile = name;
    } else {
        dir = name.substr(0, slash);
        dfile = name.substr(slash + 1);
    }
}

bool wfdisc_keys(const wfdisc& w) {
    return (CSSchrDefined(w.sta) && CSSchrDefined(w.chan) && CSSdblDefined(w.time)) || CSSlngDefined(w.wfid);
}

// Writes n samples big-endian with one write after a bulk byte swap.
bool write_samples(const float* samples, int n, FILE* f) {
    if (n <= 0) return true;
    std::vector<uint32_t> out(static_cast<std::size_t>(n));
    std::memcpy(out.data(), samples, out.size() * sizeof(uint32_t));
    for (uint32_t& v : out) v = __builtin_bswap32(v);
    return std::fwrite(out.data(), sizeof(uint32_t), out.size(), f) == out.size();
}

// The wfdisc line and sample file of a row whose sample-file name is
// already chosen. The sample file is written beside any old file of its
// name: with a set, it joins the set, to go in place with the tables;
// without one, it goes in place at once when whole.
int write_wfdisc(const std::string& name, wfdiscList* e, FILE* stream, BesideSet* set) {
    wfdisc& w = *e->element;
    if (!wfdisc_keys(w)) {
        std::printf("Skipping wfdisc record because of missing key...\n");
        return 1;
    }
    std::string dir, dfile;
    split_name(name, dir, dfile);
    std::snprintf(w.dir, sizeof w.dir, "%s", dir.c_str());
    std::snprintf(w.dfile, sizeof w.dfile, "%s", dfile.c_str());
    const trace* s = e->seis;
    const float* first = s != nullptr ? static_cast<const float*>(s->r) : nullptr;
    const float* second = s != nullptr ? static_cast<const float*>(s->i) : nullptr;
    // A trace with one array, whichever it is, is written as that array.
    if (second == nullptr) {
        second = first;
        first = nullptr;
    }
    std::snprintf(w.dattype, sizeof w.dattype, "%s", first != nullptr ? "ri" : "t4");
    w.foff = 0;
    if (!put_line(format_line(15, &w), stream)) return 0;
    if (second == nullptr) {
        std::printf("No data associated with wfdisc struct.\n");
        return 1;
    }
    auto file = std::make_unique<BesideFile>();
    int nerr = 0;
    if (!file->open(name, &nerr)) {
        std::printf("Error: Could not open (%s).\n", name.c_str());
        return 0;
    }
    FILE* f = file->stream();
    const int n = w.nsamp > 0 ? w.nsamp : 0;
    const bool ok = (first == nullptr || write_samples(first, n, f)) && write_samples(second, n, f);
    // A failed write is reported, with its reason, as the file is finished.
    if (!ok) return file->finish(&nerr), 0;
    if (set == nullptr) return file->commit(&nerr) ? 1 : 0;
    set->push_back(std::move(file));
    return 1;
}

template <int T>
int has_rows(DBlist tree) {
    return dblFirst<T>(tree) != nullptr ? 1 : 0;
}

}  // namespace

void StrAppend(std::string& line, const char* format, int width, const char* value) {
    CssField f{0, width, 0, CssKind::Text, format, ""};
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s", value == nullptr ? "" : value);
    cssAppendField(line, f, buf);
}

void DblAppend(std::string& line, const char* format, int width, double value) {
    CssField f{0, width, 0, CssKind::Double, format, ""};
    cssAppendField(line, f, &value);
}

void LngAppend(std::string& line, const char* format, int width, int value) {
    CssField f{0, width, 0, CssKind::Int, format, ""};
    int32_t v = value;
    cssAppendField(line, f, &v);
}

char* MakeFileName(const char* baseName, const char* tableName) {
    std::string name = std::string(baseName[0] == '/' ? "" : "./") + baseName + "." + tableName;
    char* out = static_cast<char*>(tvMalloc(name.size() + 1));
    if (out != nullptr) std::memcpy(out, name.c_str(), name.size() + 1);
    return out;
}

int HasAffiliationStructs(DBlist t) { return has_rows<1>(t); }
int HasArrivalStructs(DBlist t) { return has_rows<2>(t); }
int HasAssocStructs(DBlist t) { return has_rows<3>(t); }
int HasEventStructs(DBlist t) { return has_rows<4>(t); }
int HasGregionStructs(DBlist t) { return has_rows<5>(t); }
int HasInstrumentStructs(DBlist t) { return has_rows<6>(t); }
int HasOrigerrStructs(DBlist t) { return has_rows<7>(t); }
int HasOriginStructs(DBlist t) { return has_rows<8>(t); }
int HasRemarkStructs(DBlist t) { return has_rows<9>(t); }
int HasSensorStructs(DBlist t) { return has_rows<10>(t); }
int HasSiteStructs(DBlist t) { return has_rows<11>(t); }
int HasSitechanStructs(DBlist t) { return has_rows<12>(t); }
int HasStassocStructs(DBlist t) { return has_rows<13>(t); }
int HasWfdiscStructs(DBlist t) { return has_rows<15>(t); }
int HasWftagStructs(DBlist t) { return has_rows<16>(t); }
int HasKebdataStructs(DBlist t) { return has_rows<17>(t); }

int WriteAffiliationRecord(DBelement e, FILE* s) {
    const affiliation& r = *row_of<1>(e);
    return write_or_skip(1, &r, CSSchrDefined(r.net) && CSSchrDefined(r.sta),
                         "Skipping affiliation record because of null keys...\n", s);
}
int WriteArrivalRecord(DBelement e, FILE* s) {
    const arrival& r = *row_of<2>(e);
    bool keys = (CSSchrDefined(r.sta) && CSSchrDefined(r.chan) && CSSdblDefined(r.time)) || CSSlngDefined(r.arid);
    return write_or_skip(2, &r, keys, "Skipping arrival record because of missing key...\n", s);
}
int WriteAssocRecord(DBelement e, FILE* s) {
    const assoc& r = *row_of<3>(e);
    return write_or_skip(3, &r, CSSlngDefined(r.arid) && CSSlngDefined(r.orid),
                         "Skipping assoc record because of missing key...\n", s);
}
int WriteEventRecord(DBelement e, FILE* s) {
    const event& r = *row_of<4>(e);
    return write_or_skip(4, &r, CSSlngDefined(r.evid), "Skipping event record because of missing key...\n", s);
}
int WriteGregionRecord(DBelement e, FILE* s) { return write_or_skip(5, row_of<5>(e), true, "", s); }
int WriteInstrumentRecord(DBelement e, FILE* s) {
    const instrument& r = *row_of<6>(e);
    return write_or_skip(6, &r, CSSlngDefined(r.inid), "Skipping instrument record because of missing key...\n", s);
}
int WriteOrigerrRecord(DBelement e, FILE* s) {
    const origerr& r = *row_of<7>(e);
    return write_or_skip(7, &r, CSSlngDefined(r.orid), "Skipping origerr record because of missing key...\n", s);
}
int WriteOriginRecord(DBelement e, FILE* s) {
    const struct origin& r = *row_of<8>(e);
    bool keys = (CSSdblDefined(r.lat) && CSSdblDefined(r.lon) && CSSdblDefined(r.depth) && CSSdblDefined(r.time)) ||
                CSSlngDefined(r.orid);
    return write_or_skip(8, &r, keys, "Skipping origin record because of missing key...\n", s);
}
int WriteRemarkRecord(DBelement e, FILE* s) { return write_or_skip(9, row_of<9>(e), true, "", s); }
int WriteSensorRecord(DBelement e, FILE* s) {
    const sensor& r = *row_of<10>(e);
    bool keys = CSSdblDefined(r.time) && CSSchrDefined(r.sta) && CSSchrDefined(r.chan);
    return write_or_skip(10, &r, keys, "Skipping sensor record because of missing key...\n", s);
}
int WriteSiteRecord(DBelement e, FILE* s) {
    const site& r = *row_of<11>(e);
    return write_or_skip(11, &r, CSSchrDefined(r.sta) && CSSlngDefined(r.ondate),
                         "Skipping site record because of missing key...\n", s);
}
int WriteSitechanRecord(DBelement e, FILE* s) {
    const sitechan& r = *row_of<12>(e);
    bool keys = CSSchrDefined(r.sta) && CSSchrDefined(r.chan) && CSSlngDefined(r.ondate);
    return write_or_skip(12, &r, keys, "Skipping sitechan record because of missing key...\n", s);
}
int WriteStassocRecord(DBelement e, FILE* s) { return write_or_skip(13, row_of<13>(e), true, "", s); }
int WriteWftagRecord(DBelement e, FILE* s) { return write_or_skip(16, row_of<16>(e), true, "", s); }
int WriteKebdataRecord(DBelement e, FILE* s) { return write_or_skip(17, row_of<17>(e), true, "", s); }

int WriteWfdiscRecord(const char* baseName, DBelement e, FILE* s) {
    auto* w = static_cast<wfdiscList*>(e);
    return write_wfdisc(sample_file_name(baseName, *w->element), w, s, nullptr);
}

int WriteCSSflatFiles(const char* worksetName, const char* baseName) {
    if (baseName == nullptr || *baseName == '\0') {
        std::printf("Invalid basename!\n");
        return 0;
    }
    if (worksetName == nullptr || *worksetName == '\0') {
        std::printf("Invalid worksetname! Cannot write CSS binary data to file.\n");
        return 0;
    }
    if (!tvChangeDefaultWorksetByName(worksetName)) {
        std::printf("Workset %s is empty orig does not exist!\n", worksetName);
        return 0;
    }
    DBlist tree = tvGetDefaultTree();
    if (tree == nullptr) return 0;
    gcCollect(tree);

    // Sample-file names of this call, chosen before anything is written:
    // a name already taken gets "_2", "_3" ... before ".w" (rows of one
    // station with the same wfid would otherwise overwrite each other's
    // samples), and every name must fit the dir and dfile fields.
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (wfdiscList* w = dblFirst<15>(tree); w != nullptr; w = w->next) {
        if (!wfdisc_keys(*w->element)) {
            names.emplace_back();
            continue;
        }
        std::string name = sample_file_name(baseName, *w->element);
        if (taken.count(name) != 0) {
            const std::string stem = name.substr(0, name.size() - 2);
            for (int k = 2;; ++k) {
                std::string next = stem + "_" + std::to_string(k) + ".w";
                if (taken.count(next) == 0) {
                    name = next;
                    break;
                }
            }
        }
        std::string dir, dfile;
        split_name(name, dir, dfile);
        if (dir.size() > kDirWidth || dfile.size() > static_cast<std::size_t>(kDfileWidth)) {
            // Refused whole, as every name too long for its room is: 916
            // naming the sample file's name the base would make.
            setmsg("ERROR", 916);
            apcmsg(name);
            return 0;
        }
        taken.insert(name);
        names.push_back(name);
    }

    // The tables without rows get no file; one of their files already on
    // disk (an earlier set of this base name, or the user's own) is left as
    // it is and named once the set is written, since a reader of the set
    // would join its rows to this set's waveforms.
    std::vector<std::string> untouched;
    BesideSet set;
    for (int table : kCssWriteOrder) {
        bool any = false;
        visitTable(table, [&](auto t) { any = dblFirst<decltype(t)::value>(tree) != nullptr; });
        if (!any) {
            if (char* fileName = MakeFileName(baseName, cssLayout(table)->suffix)) {
                struct stat st {};
                if (lstat(fileName, &st) == 0) untouched.emplace_back(fileName);
                tvFree(fileName);
            }
            continue;
        }
        const CssLayout* layout = cssLayout(table);
        char* fileName = MakeFileName(baseName, layout->suffix);
        if (fileName == nullptr) return 0;
        auto file = std::make_unique<BesideFile>();
        int nerr = 0;
        if (!file->open(fileName, &nerr)) {
            // Error 101 names the file and the reason: the command reports it.
            tvFree(fileName);
            return 0;
        }
        FILE* f = file->stream();
        int ok = 1;
        std::size_t k = 0;
        for (DBelement e = dblNextTableInstance(nullptr, tree, table); e != nullptr && ok;
             e = dblNextTableInstance(e, tree, table), ++k) {
            switch (table) {
                case 1: ok = WriteAffiliationRecord(e, f); break;
                case 2: ok = WriteArrivalRecord(e, f); break;
                case 3: ok = WriteAssocRecord(e, f); break;
                case 4: ok = WriteEventRecord(e, f); break;
                case 5: ok = WriteGregionRecord(e, f); break;
                case 6: ok = WriteInstrumentRecord(e, f); break;
                case 7: ok = WriteOrigerrRecord(e, f); break;
                case 8: ok = WriteOriginRecord(e, f); break;
                case 9: ok = WriteRemarkRecord(e, f); break;
                case 10: ok = WriteSensorRecord(e, f); break;
                case 11: ok = WriteSiteRecord(e, f); break;
                case 12: ok = WriteSitechanRecord(e, f); break;
                case 13: ok = WriteStassocRecord(e, f); break;
                case 15: ok = write_wfdisc(names[k], static_cast<wfdiscList*>(e), f, &set); break;
                case 16: ok = WriteWftagRecord(e, f); break;
                case 17: ok = WriteKebdataRecord(e, f); break;
                default: break;
            }
        }
        tvFree(fileName);
        if (!ok) return 0;
        set.push_back(std::move(file));
    }
    // The tables and sample files replace older ones together, and only
    // when every one of them was written whole.
    int nerr = 0;
    if (!commitall(set, &nerr)) return 0;
    for (const std::string& name : untouched) {
        setmsg("WARNING", 1398);
        apcmsg(name);
        outmsg();
        clrmsg();
    }
    return 1;
}

}  // namespace keb
