// PRINT (the last KGF frame written, through kgftops to the print spooler)
// and PLOTALPHA (a text table read as READTABLE reads it, then plotted
// with the labels of its points).
#include <string>

#include "cmdline/options.h"
#include "datafile/readtable.h"
#include "graphics/gem.h"
#include "graphics/kgf.h"
#include "graphics/plalpha.h"
#include "graphics/print.h"
#include "plot/plotcmds.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

// Printer names longer than this are cut.
constexpr int MPRINTNAME = 79;

}  // namespace

void xprint(int* nerr) {
    *nerr = 0;
    char name[MPRINTNAME + 1];
    int nchar = 0;
    std::string printer;
    if (lcchar(MPRINTNAME, name, sizeof name, &nchar)) printer.assign(name, static_cast<size_t>(nchar));
    const char* last = lastkgffile();
    if (last == nullptr || last[0] == '\0') {
        *nerr = 2405;
        setmsg("ERROR", *nerr);
        return;
    }
    // The converter's output is a private temporary file, removed once
    // spooled; the printer name is one argument of the spooler.
    printkgf(last, printer.c_str());
}

// PLOTALPHA reads tables into memory as READTABLE does: it holds memory
// and the workset while it runs.
const HoldWork plotalphawork{{{5, 15}}};

void xplotalpha(int* nerr) {
    *nerr = 0;
    xrtab(1, nerr);
}

void tableplot(int* nerr) {
    if (kmrtab.lprint) setfield(kmgem.kprinter, MPRINTER, fieldtext(kmrtab.kprinter, sizeof kmrtab.kprinter));
    plalpha(kmrtab.klabels[0], MTABLABEL, MTABLABELS, kmrtab.lprint, nerr);
}

}  // namespace keb
