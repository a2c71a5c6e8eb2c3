#include "runtime/wildcard.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/heldsettings.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

KmWild kmwild = {{'?', '*', '[', ']', '\0'}};

namespace {

// The wildcard characters, set by WILD.
const HoldSettings wildheld{2, 12, {settingsof(kmwild)}};

// The text of a field: its first size - 1 characters, up to a NUL.
std::string_view fieldview(const char* s, int size) {
    if (s == nullptr || size < 1) return {};
    return std::string_view(s, strnlen(s, static_cast<size_t>(size - 1)));
}

// Significant text of a field: up to a NUL, trailing blanks dropped.
std::string trimmed(const char* s, int size) {
    std::string_view v = fieldview(s, size);
    size_t n = v.size();
    while (n > 0 && v[n - 1] == ' ') --n;
    return std::string(v.substr(0, n));
}

void split(std::string_view path, std::string* dir, std::string* file) {
    size_t p = path.rfind('/');
    if (p == std::string_view::npos) {
        dir->clear();
        *file = std::string(path);
    } else {
        *dir = std::string(path.substr(0, p + 1));
        *file = std::string(path.substr(p + 1));
    }
}

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Warning 920 naming a refused name; the expansion goes on.
void refuse(const std::string& name) {
    setmsg("WARNING", 920);
    apcmsg(name);
    outmsg();
    clrmsg();
}

// Appends one name to the list text when the list field has room for it
// and the blank that must follow it.
bool append(std::string* text, int outputsize, const std::string& name) {
    if (static_cast<long>(text->size() + 1 + name.size() + 1) > outputsize - 1) return false;
    *text += ' ';
    *text += name;
    return true;
}

}  // namespace

void wildch(char single, char multiple, const char* pair) {
    kmwild.kwild[0] = single;
    kmwild.kwild[1] = multiple;
    if (pair != nullptr && pair[0] != '\0') {
        kmwild.kwild[2] = pair[0];
        kmwild.kwild[3] = pair[1] != '\0' ? pair[1] : ' ';
    }
    kmwild.kwild[4] = '\0';
}

int lwildc(const char* name, int size) {
    std::string_view v = fieldview(name, size);
    for (int i = 0; i < 4; ++i)
        if (v.find(kmwild.kwild[i]) != std::string_view::npos) return 1;
    return 0;
}

void getdir(const char* path, int size, char* dir, int dirsize, char* file, int filesize) {
    std::string d, f;
    split(fieldview(path, size), &d, &f);
    setfield(dir, dirsize, d);
    setfield(file, filesize, f);
}

int lfilec(const char*, int, char*, int* nerr) {
    *nerr = 0;
    return 0;
}

namespace {

// What a caller of the expansion does with a name it cannot give: wildfl
// warns and goes on; wildlist stops at the first and tells it.
struct Refusals {
    std::string* blankname = nullptr;  // wildfl's caller's, when given
    std::string* refused = nullptr;    // wildlist's: the first refused
    int* why = nullptr;
    // False when the expansion stops.
    bool refuse(const std::string& name, int number) {
        if (refused == nullptr) {
            if (number == 920 && blankname != nullptr) {
                if (blankname->empty()) *blankname = name;
            } else {
                keb::refuse(name);
            }
            return true;
        }
        *refused = name;
        *why = number;
        return false;
    }
};

// The expansion of wildfl and wildlist into text (a blank before each
// name), at most limit - 1 characters with the blank after the last (no
// limit when limit is 0).
void expand(const char* rddir, int rddirsize, const char* input, int inputsize, long limit, std::string* text,
            int* count, int* expanded, Refusals& r) {
    *count = 0;
    *expanded = 0;
    std::string rd = trimmed(rddir, rddirsize);
    if (blank(rd)) rd.clear();
    auto fits = [&](const std::string& name) {
        if (limit == 0) {
            *text += ' ';
            *text += name;
            return true;
        }
        return append(text, static_cast<int>(limit), name);
    };

    int first = 0, last = 0;
    while (lnxtcl(input, inputsize, &first, &last)) {
        std::string item(input + first - 1, static_cast<size_t>(last - first + 1));
        std::string d, p;
        split(item, &d, &p);
        if (d.size() > MCWILDPART || p.size() > MCWILDPART) {
            if (!r.refuse(item, 916)) return;
            continue;
        }
        if (lwildc(item.c_str(), static_cast<int>(item.size()) + 1)) {
            *expanded = 1;
            if (d.empty()) {
                d = rd;
            } else if (d[0] != '/' && !rd.empty() && rd.find('/') != std::string::npos) {
                d = rd.substr(0, rd.rfind('/') + 1) + d;
                if (d.size() > MCWILDPART) d.resize(MCWILDPART);
            }
            char* listing = nullptr;
            int found = 0, nerr = 0;
            std::vector<std::string> blanknames;
            zfiles(d.c_str(), p.c_str(), &listing, &found, &nerr, &blanknames);
            for (const std::string& name : blanknames) {
                if (!r.refuse(name, 920)) {
                    std::free(listing);
                    return;
                }
            }
            if (nerr != 0) {
                std::free(listing);
                if (r.refused != nullptr) r.refuse(item, 1111);
                break;
            }
            int f2 = 0, l2 = 0;
            int size = listing != nullptr ? static_cast<int>(std::strlen(listing)) + 1 : 0;
            while (listing != nullptr && lnxtcl(listing, size, &f2, &l2)) {
                std::string name(listing + f2 - 1, static_cast<size_t>(l2 - f2 + 1));
                // A pattern such as ".*" names no directory entry "." or "..".
                const std::string part = name.substr(name.rfind('/') + 1);
                if (part == "." || part == "..") continue;
                if (name.size() > MCWILDPART || !fits(name)) {
                    if (!r.refuse(name, name.size() > MCWILDPART ? 916 : 920)) {
                        std::free(listing);
                        return;
                    }
                    continue;
                }
                ++*count;
            }
            std::free(listing);
            continue;
        }
        int dummy = 0;
        lfilec(item.c_str(), *count, nullptr, &dummy);
        std::string full;
        if (!rd.empty()) full = (!d.empty() && d[0] == '/') ? d + p : rd + d + p;
        else full = d + p;
        full = rtrim(full);
        if (full.size() > MCWILDPART || !fits(full)) {
            if (!r.refuse(full, full.size() > MCWILDPART ? 916 : 920)) return;
            continue;
        }
        ++*count;
    }
}

}  // namespace

void wildfl(const char* rddir, int rddirsize, const char* input, int inputsize, char* output,
            int outputsize, int* count, int* expanded, std::string* blankname) {
    std::string text;  // the output list, without its delimiter at position 1
    Refusals r;
    r.blankname = blankname;
    expand(rddir, rddirsize, input, inputsize, outputsize > 0 ? outputsize : 1, &text, count, expanded, r);
    if (outputsize > 0) setfield(output, outputsize, " " + text);
}

void wildlist(const char* rddir, int rddirsize, const char* input, int inputsize, std::string* list, int* count,
              int* expanded, std::string* refused, int* why) {
    list->clear();
    refused->clear();
    *why = 0;
    Refusals r;
    r.refused = refused;
    r.why = why;
    expand(rddir, rddirsize, input, inputsize, 0, list, count, expanded, r);
    list->insert(0, 1, ' ');
}

}  // namespace keb
