/*
 * Fits a straight line by least squares to the samples of one or more data files against those of
 * a first file, and prints the slope and intercept. The command line is read whole into a list of
 * file numbers, so an unknown name stops the command before any fit. The first file in the list
 * supplies x; the later ones supply y in turn, and each pair is checked, fitted and printed before
 * the next is fetched. A failure sets nerr with a message and ends the run, though results printed
 * for earlier files stand.
 */
#include "plot/fitxy.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/linefit.h"
#include "runtime/messages.h"

namespace keb {

void xfitxy(int* nerr) {
    *nerr = 0;
    vflist(nerr);
    if (*nerr != 0) return;
    // The files named, by number or by name; the first is the x file.
    std::vector<int> files;
    while (lcmore(nerr)) {
        char word[MCPFN + 1];
        int isnumber = 0;
        float value = 0.0f;
        if (!lctok(word, sizeof word, &isnumber, &value)) break;
        int n = 0;
        if (isnumber) {
            if (lcirc(1, cmdfm.ndfl, &n)) files.push_back(n);
            continue;
        }
        int nchar = 0;
        if (lcchar(MCPFN, word, sizeof word, &nchar)) {
            int first = 0, last = 0;
            n = nfndcl(kmdfm.kdfl, MDFLNAMES + 1, word, sizeof word, &first, &last);
            if (n < 1) {
                *nerr = 5106;
                setmsg("ERROR", *nerr);
                apcmsg(word, sizeof word);
                return;
            }
            files.push_back(n);
            continue;
        }
        illegaloption();
    }
    if (*nerr != 0) return;
    if (files.size() < 2) {
        *nerr = 1505;
        setmsg("ERROR", *nerr);
        return;
    }
    const int nx = files[0];
    int lenx = 0, ndxx = 0, unused = 0;
    getfil(nx, 1, &lenx, &ndxx, &unused, nerr);
    if (*nerr != 0) return;
    const std::string xname = dflname(nx);
    for (size_t k = 1; k < files.size(); ++k) {
        const int j = files[k];
        int lenj = 0, ndxj = 0;
        getfil(j, 1, &lenj, &ndxj, &unused, nerr);
        if (*nerr != 0) return;
        // Samples are paired by position, not by time, so a file of 100 samples against one of 80
        // is fitted over the first 80 of both.
        const int n = std::min(lenx, lenj);
        const float* x = cmmem.kebmem[ndxx];
        const float* y = cmmem.kebmem[ndxj];
        // A line through samples that are not finite, or whose slope or
        // intercept single precision cannot hold, is no line to print.
        auto refuse = [&](int number, const std::string& name) {
            *nerr = number;
            setmsg("ERROR", *nerr);
            apcmsg(name);
        };
        if (n < 2) {
            // One common sample: the shorter file is too short, whatever
            // the x values.
            *nerr = 1613;
            setmsg("ERROR", *nerr);
            apimsg(2);
            apcmsg(lenj < lenx ? dflname(j) : xname);
            return;
        }
        // The order decides which message appears: an x that does not vary is reported as 2012
        // before either file is tested for values that are not finite.
        if (!xvaries(x, n)) return refuse(2012, xname);
        if (!allfinite(x, n)) return refuse(2014, xname);
        if (!allfinite(y, n)) return refuse(2014, dflname(j));
        float slope = 0, yint = 0, sdslope = 0, sdyint = 0, sddata = 0, corrcoef = 0;
        lifitu(x, y, n, &slope, &yint, &sdslope, &sdyint, &sddata, &corrcoef);
        const float line[] = {slope, yint};
        if (!allfinite(line, 2)) return refuse(2015, dflname(j));
        setmsg("OUTPUT", 1);
        apcmsg("Slope and intercept for");
        apcmsg(dflname(j));
        apcmsg("vs.");
        apcmsg(xname);
        apcmsg(":");
        apfmsg(slope);
        apfmsg(yint);
        outmsg();
        clrmsg();
    }
}

}  // namespace keb
