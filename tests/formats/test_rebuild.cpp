// Memory rebuilt from a workset's waveforms, with the header built from
// each row and a generated name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "datafile/datafiles_fixture.h"
#include "formats/kebtrace.h"
#include "runtime/charlist.h"
#include "workset/bridgesupport.h"
#include "workset/dbltree.h"
#include "workset/hdrconv.h"
#include "workset/kvi.h"
#include "workset/timefuncs.h"
#include "workset/worksets.h"

namespace keb {
namespace {

class Rebuild : public DataFiles {
protected:
    // Loaded files and worksets are global state, so both are emptied; anything left would be
    // counted by the next test.
    void TearDown() override {
        int nerr = 0;
        deleteAllKebFiles(&nerr, 1);
        tvDeleteAllWorkSets();
    }
};

// lnumcl reports the first and last character of the n-th name counted from 1, both inclusive.
// Subtracting 1 from first alone therefore gives the half-open range the string constructor wants.
// An n beyond the last name gives "".
std::string name_of(int n) {
    int first = 0, last = 0;
    if (!lnumcl(kmdfm.kdfl, MDFLNAMES + 1, n, &first, &last)) return "";
    return std::string(kmdfm.kdfl + first - 1, kmdfm.kdfl + last);
}

TEST_F(Rebuild, WorksetWaveformsReplaceMemory) {
    iniformats();
    // This file must be gone after the rebuild: three waveforms have to give a count of 3, not 4.
    addfile("old.keb");
    tvCreateEmptyWorkset("w");
    DBlist tree = tvGetDefaultTree();
    const double start = tmMakeEpochTime(1999, 2, 1, 12, 0, 0.0f);
    // A station and channel of "-" must not reach the file name; the third row is expected as
    // s003.c003, made from its position.
    const char* stations[] = {"ABC", "DEF", "-"};
    const char* channels[] = {"BHZ", "BHN", "-"};
    for (int k = 0; k < 3; ++k) {
        auto* w = static_cast<wfdiscList*>(dblCreateTableInstance(tree, dbl_LIST_WFDISC));
        std::snprintf(w->element->sta, sizeof w->element->sta, "%s", stations[k]);
        std::snprintf(w->element->chan, sizeof w->element->chan, "%s", channels[k]);
        w->element->wfid = k + 1;
        w->element->time = start;
        w->element->jdate = 1999032;
        w->element->samprate = 2.0f;
        // Only the first sample differs, being the row's index (0, 1, 2), so a 2.0 at the start of
        // file 3 shows that the traces kept their order.
        const float y[] = {1.0f * k, 2, 3, 4};
        dblSetTraceData(w, IMAGDATA, y, 4);
        w->seis->Cmplx = 0;
    }
    // Starting from -1 makes the zero below proof that the call set it.
    int nerr = -1;
    TrevakToKeb(tree, 1, &nerr, 0, 0);
    ASSERT_EQ(nerr, 0);
    ASSERT_EQ(cmdfm.ndfl, 3);
    EXPECT_EQ(name_of(1), "ABC.BHZ.1999032120000");
    EXPECT_EQ(name_of(3), "s003.c003.1999032120000");
    EXPECT_EQ(name_of(4), "");
    HdrRecord h = stored(2);
    EXPECT_EQ(h.fhdr[0], 0.5f);   // DELTA from the sampling rate
    EXPECT_EQ(h.nhdr[9], 4);      // NPTS
    EXPECT_EQ(h.nhdr[11], 2);     // NWFID
    EXPECT_EQ(std::string(h.khdr[0]), "DEF     ");
    EXPECT_EQ(cmmem.kebmem[Ndxdta(3, 1)][0], 2.0f);
    EXPECT_EQ(globalKebHeader[2].npts, 4);
}

}  // namespace
}  // namespace keb
