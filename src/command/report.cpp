#include "command/report.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/exm.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "graphics/gdm.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

constexpr int MREPITEMS = 30;  // items one selection holds

// The label's text before its "$".
std::string_view labeltext(const char* label, int len) {
    int n = 0;
    while (n < len && label[n] != '$' && label[n] != '\0') ++n;
    return std::string_view(label, static_cast<size_t>(n));
}

std::string head(const char* label, int len) { return "   " + std::string(labeltext(label, len)) + " is "; }

std::string format(const char* fmt, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

std::string format(const char* fmt, long value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

std::string significant(const char* text, int textlen) {
    int n = textlen > 0 ? indexb(text, textlen) : 0;
    return std::string(text, static_cast<size_t>(n < 0 ? 0 : n));
}

// The item routines in the order of the item words. A module adds its
// items here when it is built; until then its words are accepted and print
// nothing.
using ReportItem = void (*)();
constexpr ReportItem kitems[] = {
    nullptr,  // HPF: the HYPO pick file of event analysis
    nullptr,  // APF: the alphanumeric pick file of event analysis
    nullptr,  // COLOR: graphics environment
    nullptr,  // FILEID: plot commands
    nullptr,  // PICKS: plot commands
    nullptr,  // TITLE: graphics environment
    nullptr,  // XLABEL: graphics environment
    nullptr,  // YLABEL: graphics environment
    qcut,     // CUT: data-file tables
    nullptr,  // XLIM: plot commands
    qam,      // MEMORY
    qdevices, // DEVICES: graphics devices
    nullptr,  // LINE: graphics environment
    nullptr,  // SYMBOL: graphics environment
    nullptr,  // GTEXT: graphics environment
    nullptr,  // YLIM: plot commands
    nullptr,  // MTW: measurement
    nullptr,  // WIDTH: graphics environment
};
static_assert(sizeof kitems / sizeof kitems[0] == 18);

}  // namespace

void replv(const char* label, int len, int flag) { aplmsg(head(label, len) + (flag ? "ON" : "OFF")); }

void repiv(const char* label, int len, int value) { aplmsg(head(label, len) + format("%5ld", static_cast<long>(value))); }

void reprv(const char* label, int len, double value) { aplmsg(head(label, len) + format("%12.5g", value)); }

void repav(const char* label, int len, const char* text, int textlen) {
    aplmsg(head(label, len) + significant(text, textlen));
}

void repkv(const char* label, int len, const char* text, int textlen) {
    aplmsg(head(label, len) + "'" + significant(text, textlen) + "'");
}

void repivl(const char* label, int len, const int* values, int count) {
    aplmsg("   " + std::string(labeltext(label, len)) + " is:");
    for (int i = 0; i < count; i += 5) {
        std::string line(11, ' ');
        for (int j = i; j < count && j < i + 5; ++j) line += format("%5ld", static_cast<long>(values[j]));
        aplmsg(line);
    }
}

void reprtw(const char* label, int len, int flag, const char* kstart, const char* kstop, float start,
            float stop) {
    replv(label, len, flag);
    if (!flag) return;
    aplmsg("   Start is " + std::string(kstart, 2) + format("%12.5g", static_cast<double>(start)));
    aplmsg("   Stop  is " + std::string(kstop, 2) + format("%12.5g", static_cast<double>(stop)));
}

void qcut() {
    reprtw("CUT option$", 11, cmdfm.lcut, kmdfm.kcut[0], kmdfm.kcut[1], cmdfm.ocut[0], cmdfm.ocut[1]);
}

void qam() {}

void qdevices() {
    aplmsg("   Available graphics devices are:");
    int count = 0;
    getmaxdevices(&count);
    for (int n = 1; n <= count; ++n) {
        char name[13];
        getdevicename(n, name, sizeof name);
        const std::string text = significant(name, sizeof name);
        if (!text.empty()) aplmsg(text);
    }
}

void xreport(int* nerr) {
    *nerr = 0;
    // Items typed replace the selection; none repeats the last report.
    if (cmcom.ntok >= cmcom.itok) cmexm.nrepitems = 0;
    while (lcmore(nerr)) {
        int index = 0;
        if (lclist(kmexm.krepwords[0], 9, cmexm.nrepwords, &index)) {
            // The selection holds MREPITEMS items; later ones are dropped.
            if (index > 0 && cmexm.nrepitems < MREPITEMS) cmexm.irep[cmexm.nrepitems++] = index;
        } else {
            cfmt("ILLEGAL OPTION:$", 16);
            cresp();
        }
    }
    if (*nerr != 0) return;

    autooutmsg(1);
    setmsg("OUTPUT", 99);
    for (int i = 0; i < cmexm.nrepitems; ++i) {
        const int index = cmexm.irep[i];
        if (index >= 1 && index <= static_cast<int>(sizeof kitems / sizeof kitems[0]) && kitems[index - 1])
            kitems[index - 1]();
    }
    // A report without lines prints nothing.
    if (cmmsg.nmsglines <= 1 && indexb(kmmsg.kmsglines[0], MCMSG + 1) == 0) clrmsg();
    autooutmsg(0);
}

}  // namespace keb
