// Helpers of the file-format tests: output captured, a shell command's
// output, rows counted, and every field of every row of a tree dumped
// through the workset library's own field table.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "datafile/header.h"
#include "workset/css_rows.h"
#include "workset/dbltree.h"

namespace keb {

// A header text field: 8 characters, blank-padded.
inline void put8(char* field, const char* text) { std::snprintf(field, 9, "%-8.8s", text); }

// A header with reference time 1999-032 12:00:00.500 (begin time), 100
// samples at 0.01 s, an event 30 s before it (35.5, -120.25, 12 km, mb 5.5),
// a station of network GE, the pick A ("P") and the label "one" of USER0.
inline KEBheader traceheader(const char* sta, const char* chan, int wfid) {
    newhdr();
    HdrRecord r;
    savehdr(&r);
    KEBheader h;
    std::memcpy(&h, &r, sizeof h);
    h.nzyear = 1999;
    h.nzjday = 32;
    h.nzhour = 12;
    h.nzmin = 0;
    h.nzsec = 0;
    h.nzmsec = 500;
    h.delta = 0.01f;
    h.npts = 100;
    h.b = 0.0f;
    h.e = 0.99f;
    h.iztype = 9;
    h.o = -30.0f;
    h.evla = 35.5f;
    h.evlo = -120.25f;
    h.evdp = 12000.0f;
    h.mag = 5.5f;
    h.imagtyp = 52;
    h.stla = 36.0f;
    h.stlo = -121.0f;
    h.stel = 250.0f;
    h.cmpaz = 0.0f;
    h.cmpinc = 0.0f;
    put8(h.kstnm, sta);
    put8(h.kcmpnm, chan);
    put8(h.knetwk, "GE");
    h.a = 0.1f;
    put8(h.ka, "P");
    put8(h.kuser0, "one");
    h.nwfid = wfid;
    return h;
}

// Runs f with standard output captured.
template <class F>
inline std::string captured(F f) {
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

template <int T>
inline int count(DBlist tree) {
    int n = 0;
    for (auto* e = dblFirst<T>(tree); e != nullptr; e = e->next) ++n;
    return n;
}

// Every field of every row of the tree as "table, row, field, value"
// lines, taken through the workset library's own field table.
inline std::string dump_rows(DBlist tree) {
    std::ostringstream out;
    for (int table : kRowTables) {
        int row = 0;
        for (DBelement e = dblNextTableInstance(nullptr, tree, table); e != nullptr;
             e = dblNextTableInstance(e, tree, table), ++row) {
            const char* rec = *static_cast<char**>(e);
            for (int code = 18; code < 260; ++code) {
                const FieldInfo* f = fieldInfo(code);
                if (f == nullptr || f->table != table) continue;
                const char* at = rec + f->offset;
                char v[128];
                auto emit = [&](const char* name, const char* value) {
                    out << tableName(table) << '\t' << row << '\t' << name << '\t' << value << '\n';
                };
                switch (f->kind) {
                    case FieldKind::Text: emit(f->name, at); break;
                    case FieldKind::Int: std::snprintf(v, sizeof v, "%d", *reinterpret_cast<const int32_t*>(at)); emit(f->name, v); break;
                    case FieldKind::Double: std::snprintf(v, sizeof v, "%.17g", *reinterpret_cast<const double*>(at)); emit(f->name, v); break;
                    case FieldKind::Float: std::snprintf(v, sizeof v, "%.9g", *reinterpret_cast<const float*>(at)); emit(f->name, v); break;
                    case FieldKind::UserData: {
                        const UD& u = *reinterpret_cast<const UD*>(at);
                        for (int k = 0; k < 10; ++k) {
                            char name[16];
                            std::snprintf(name, sizeof name, "value%d", k);
                            std::snprintf(v, sizeof v, "%.9g", u.value[k]);
                            emit(name, v);
                        }
                        for (int k = 0; k < 3; ++k) {
                            char name[16];
                            std::snprintf(name, sizeof name, "label%d", k);
                            emit(name, u.label[k]);
                        }
                        break;
                    }
                    default: break;
                }
            }
        }
    }
    return out.str();
}

}  // namespace keb

namespace keb::testing {

// Runs the command through the shell; its standard output, and its exit
// status in *status when asked for.
inline std::string run(const std::string& cmd, int* status = nullptr) {
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    int rc = pclose(p);
    if (status != nullptr) *status = rc;
    return out;
}

using keb::count;

}  // namespace keb::testing
