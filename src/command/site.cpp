/*
 * Keeps a small table of command names, each paired with an index, and a dispatcher that turns an
 * index into a call. TESTSITE and TSITE both carry index 1, so either name leads to the same
 * routine.
 */
#include "command/site.h"

#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

CmSite cmsite;
KmSite kmsite;

namespace {
const NotSettings sitetable{{settingsof(cmsite), settingsof(kmsite)}};  // the site commands
}  // namespace

void initsite() {
    cmsite.nsitecom = 2;
    setfield(Ksitecomname(1), 9, "TESTSITE");
    Isitecomindex(1) = 1;
    setfield(Ksitecomname(2), 9, "TSITE");
    Isitecomindex(2) = 1;
    // Spare entries get a blank name and index 0, which xsitecom answers with error 901.
    for (int i = 3; i <= MSITECOMS; ++i) {
        setfield(Ksitecomname(i), 9, "");
        Isitecomindex(i) = 0;
    }
}

void xsitecom(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
        case 1: xtestsite(nerr); break;
        default:
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in XSITECOM");
            break;
    }
}

void xtestsite(int* nerr) {
    *nerr = 0;
    setmsg("OUTPUT", 99);
    apcmsg("Executing Site Command TESTSITE.");
    outmsg();
    clrmsg();
}

}  // namespace keb
