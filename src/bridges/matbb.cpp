/*
 * Carries blackboard variables to the engine and back through one file-level list.
 * matGetBlackboardVars refills the list, FillBlackBoardStruct writes it into a struct array,
 * UpdateBlackBoardStruct compares the returned array with it and marks what differs, and
 * matSetBlackboardVars writes the marked entries to the blackboard. Entries and struct elements
 * are paired by position, so the list must stay as it is between filling and updating. A
 * variable's kind is fixed when it is added and decides how its value travels both ways.
 */
#include "bridges/matbb.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/blackboard.h"
#include "runtime/exm.h"
#include "runtime/fixedtext.h"
#include "runtime/vars.h"
#include "runtime/varsiter.h"

namespace keb {

namespace {

// A pointer from matGetBBPtr points into this vector, so adding an entry or clearing the list can
// leave it dangling.
std::vector<MatBBEntry> entries;

std::string firstword(const std::string& s) {
    const size_t start = s.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    const size_t end = s.find_first_of(" \t", start);
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

mxArray* scalar(double v) {
    mxArray* a = MxCreateDoubleMatrix(1, 1, 0);
    if (a != nullptr) *MxGetPr(a) = v;
    return a;
}

}  // namespace

void matAddToBlackboardList(const std::string& name, const std::string& value) {
    MatBBEntry e{name, 2, 0.0f, 0, value, false};
    bool letter = false;
    for (char c : value)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letter = true;
    // A letter anywhere makes the value text: 1e5 stays the text 1e5, while 1.5 becomes a float
    // and 007 the integer 7.
    if (value.empty() || letter) {
        e.kind = 2;
    } else if (value.find('.') != std::string::npos) {
        e.kind = 1;
        e.fval = std::strtof(value.c_str(), nullptr);
    } else {
        // Decimal, whatever leading zeros it has; reading stops at the first
        // character that belongs to no number.
        e.kind = 0;
        const long v = std::strtol(value.c_str(), nullptr, 10);
        // Clamped to the int range where long is wider: 3000000000 becomes 2147483647.
        e.ival = v > 2147483647L ? 2147483647 : v < -2147483647L - 1 ? -2147483647 - 1 : static_cast<int>(v);
    }
    entries.push_back(std::move(e));
}

void matGetBlackboardVars() {
    entries.clear();
    cmexm.lgetall = 1;
    int cursor = 0, e = 0;
    initvlist(kmbbs.knmbbs, sizeof kmbbs.knmbbs, &cursor, &e);
    if (e != 0) return;
    char name[MAXVENAME + 1];
    char text[1002 + 2];
    while (encodeventry(&cursor, name, sizeof name, text, sizeof text)) {
        if (!cmexm.lgetnames) continue;
        const std::string n = firstword(fieldtext(name, sizeof name));
        if (n == "KEBERROR" || n == "NUMERROR" || n == "KEBNFILES") continue;
        matAddToBlackboardList(n, firstword(fieldtext(text, sizeof text)));
    }
}

int matNumBlackBoardVars() { return static_cast<int>(entries.size()); }

MatBBEntry* matGetBBPtr(int index) {
    return index >= 0 && static_cast<size_t>(index) < entries.size() ? &entries[static_cast<size_t>(index)] : nullptr;
}

int FillBlackBoardStruct(mxArray* bb) {
    for (size_t k = 0; k < entries.size(); ++k) {
        const MatBBEntry& e = entries[k];
        mxArray* name = MxCreateString(e.name.c_str());
        mxArray* value = e.kind == 0   ? scalar(e.ival)
                         : e.kind == 1 ? scalar(e.fval)
                                       : MxCreateString(e.text.c_str());
        // Whichever of the two was made is attached before the failure is returned, so the struct
        // owns it.
        if (name != nullptr) MxSetField(bb, static_cast<int>(k), "name", name);
        if (value != nullptr) MxSetField(bb, static_cast<int>(k), "value", value);
        if (name == nullptr || value == nullptr) return 0;
    }
    return 1;
}

void UpdateBlackBoardStruct(const mxArray* bb) {
    // Names are not read back, so with an element added or removed the values could land on other
    // variables.
    if (MxGetM(bb) != static_cast<int>(entries.size()) || MxGetN(bb) != 1) {
        std::fputs(" Blackboard size changed in mat. Will not be updated. \n", stdout);
        return;
    }
    for (size_t k = 0; k < entries.size(); ++k) {
        MatBBEntry& e = entries[k];
        const mxArray* v = MxGetField(bb, static_cast<int>(k), "value");
        if (v == nullptr) continue;
        if (e.kind == 2) {
            if (!MxIsChar(v)) continue;
            const int len = MxGetM(v) * MxGetN(v);
            std::vector<char> buf(static_cast<size_t>(len) + 1);
            MxGetString(v, buf.data(), len + 1);
            const std::string t = buf.data();
            if (t != e.text) {
                e.text = t;
                e.changed = true;
            }
        } else {
            if (!MxIsNumeric(v) || MxIsEmpty(v)) continue;
            const double d = MxGetScalar(v);
            if (e.kind == 0) {
                // The fraction is dropped, so 5 returned as 5.9 counts as unchanged; NaN or a
                // number out of range fails the test and keeps the old value.
                const int i = std::fabs(d) < 2147483647.0 ? static_cast<int>(d) : e.ival;
                if (i != e.ival) {
                    e.ival = i;
                    e.changed = true;
                }
            } else {
                // Compared in single precision: 0.1 goes out as the double of its float and comes
                // back to that same float, so an untouched value is not marked.
                const float f = static_cast<float>(d);
                if (f != e.fval) {
                    e.fval = f;
                    e.changed = true;
                }
            }
        }
    }
}

void matSetBlackboardVars() {
    for (const MatBBEntry& e : entries) {
        if (!e.changed) continue;
        char num[64];
        std::string value;
        if (e.kind == 0) {
            std::snprintf(num, sizeof num, "%i", e.ival);
            value = num;
        } else if (e.kind == 1) {
            // The longest finite float takes a sign, 39 digits, a point and six decimals, 47
            // characters, which num can hold.
            std::snprintf(num, sizeof num, "%f", static_cast<double>(e.fval));
            value = num;
        } else {
            value = e.text;
        }
        int nerr = 0;
        setbbv(e.name.c_str(), value.c_str(), &nerr, static_cast<int>(e.name.size()), static_cast<int>(value.size()));
    }
}

void matDestroyBlackboardList() {
    entries.clear();
    entries.shrink_to_fit();
}

}  // namespace keb
