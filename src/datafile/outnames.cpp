/*
 * Builds one output file name per file from a header field and makes the names distinct. gennames
 * collects the names in a vector, writes them to the caller's list through store and calls
 * makeuniq, which reads that list back, adds suffixes and stores it again. store checks the whole
 * length before it writes, so a list that does not fit is left untouched.
 */
#include "datafile/outnames.h"

#include <cstdio>
#include <string>
#include <vector>

#include "datafile/dfm.h"
#include "datafile/hdrformat.h"
#include "datafile/read_engine.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

constexpr int FIELDLEN = 41;  // 40 characters of a formatted field

void error901(const char* text, int* nerr) {
    *nerr = 901;
    setmsg("ERROR", *nerr);
    apcmsg(text);
}

// Replaces the whole list by the names; 901 when they do not fit.
bool store(char* list, int listlen, const std::vector<std::string>& names) {
    std::string text;
    // "A" and "BC" become " A BC", 5 characters, which need a listlen of at least 7.
    for (const std::string& s : names) text += " " + s;
    // The list must keep a trailing blank after its last name.
    if (static_cast<int>(text.size()) + 1 > listlen - 1) return false;
    setfield(list, listlen, text);
    return true;
}

}  // namespace

void gennames(const char* name, int nlen, char* list, int listlen, int count, int* nerr) {
    *nerr = 0;
    setfield(list, listlen, "");
    std::vector<std::string> names;
    for (int n = 1; n <= count; ++n) {
        int len = 0, s1 = 0, s2 = 0;
        getfil(n, 0, &len, &s1, &s2, nerr);
        if (*nerr != 0) return;
        char field[FIELDLEN];
        int ferr = 0;
        formhv(name, nlen, 3, field, sizeof field, &ferr);
        // An undefined value formats as its own text and names the file so.
        std::string value = fieldtext(field, sizeof field);
        std::string joined;
        size_t i = 0;
        // A blank inside a name would split it into two list items, so " AB  CD " becomes "AB.CD".
        while (i < value.size()) {
            while (i < value.size() && value[i] == ' ') ++i;
            size_t j = i;
            while (j < value.size() && value[j] != ' ') ++j;
            if (j > i) {
                if (!joined.empty()) joined += '.';
                joined += value.substr(i, j - i);
            }
            i = j;
        }
        if (joined.empty()) {
            error901("in GENNAMES: empty name", nerr);
            return;
        }
        // Bytes above 127 stay as they are; the cast keeps them from looking like control
        // characters.
        for (char& c : joined)
            if (c == '/' || static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
        // Joining puts dots only between words, so a leading one comes from the field's own text.
        if (joined[0] == '.') {
            *nerr = 1395;
            setmsg("ERROR", *nerr);
            apcmsg(joined);
            return;
        }
        names.push_back(joined);
    }
    if (!store(list, listlen, names)) {
        *nerr = 920;
        setmsg("ERROR", *nerr);
        return;
    }
    makeuniq(list, listlen, count, nerr);
}

void makeuniq(char* list, int listlen, int count, int* nerr) {
    *nerr = 0;
    std::vector<std::string> names = listitems(list, listlen);
    // Names beyond count are dropped from the stored list; a negative count keeps them all.
    if (count >= 0 && static_cast<int>(names.size()) > count) names.resize(static_cast<size_t>(count));
    bool changed = true;
    // A new suffix can cause a new clash: A, A, A01 first gives A, A01, A01 and ends as A, A01,
    // A0101.
    while (changed) {
        changed = false;
        for (size_t i = 0; i < names.size(); ++i) {
            // A copy, because names[i] may itself be one of the repeats changed below.
            const std::string name = names[i];
            size_t first = 0;
            while (names[first] != name) ++first;
            int suffix = 0;
            for (size_t k = first + 1; k < names.size(); ++k) {
                if (names[k] != name) continue;
                // Up to 98 repeats of a name are possible in one round; on this error the list
                // keeps its old text.
                if (++suffix >= 99) {
                    std::fputs("too many output files-makeuniq\n", stdout);
                    error901("in MAKEUNIQ", nerr);
                    return;
                }
                char two[12];
                std::snprintf(two, sizeof two, "%02d", suffix);
                names[k] += two;
                changed = true;
            }
        }
    }
    if (!store(list, listlen, names)) error901("in MAKEUNIQ: name list full", nerr);
}

}  // namespace keb
