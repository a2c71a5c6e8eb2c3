// A trace memory built by hand for the data-file tests: start-up state of
// the header, name and data-file tables, and files added one by one with a
// fresh header that each test adjusts.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "datafile/dfm.h"
#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

// The start-up state of the messages (read once), trace memory and the
// header, name and data-file tables, as the program has them before its
// first command.
inline void startdatafiles() {
    setenv("KEBAUX", KEB_AUX_DIR, 0);
    static bool messages = false;
    if (!messages) {
        inimsg();
        messages = true;
    }
    iniam(&cmmem);
    inidfm();
    inilhf();
    inisnf();
    clrmsg();
}

class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        startdatafiles();
        names_.clear();
    }

    // Adds the next file: a header block with a fresh header (NPTS the
    // length) changed by `edit`, and ncomp zero-filled data blocks.
    int addfile(const std::string& name, int ncomp = 1, int nlen = 10,
                const std::function<void()>& edit = {}) {
        int n = cmdfm.ndfl + 1;
        int nerr = 0;
        allamb(&cmmem, MHDRBLOCK, &Ndxhdr[n], &nerr);
        EXPECT_EQ(nerr, 0);
        for (int c = 1; c <= ncomp; ++c) {
            allamb(&cmmem, nlen > 0 ? nlen : 1, &Ndxdta(n, c), &nerr);
            EXPECT_EQ(nerr, 0);
        }
        Nlndta[n] = nlen;
        Ncomp[n] = ncomp;
        Ndsndx[n] = 1;
        cmdfm.ndfl = n;
        names_.push_back(name);
        std::string list;
        for (const auto& s : names_) list += " " + s;
        setfield(kmdfm.kdfl, MDFLNAMES + 1, list);

        newhdr();
        *npts = nlen;
        if (ncomp == 2) *leven = 0;
        if (edit) edit();
        putfil(n, &nerr);
        EXPECT_EQ(nerr, 0);
        return n;
    }

    // The header record held in file n's block.
    static HdrRecord stored(int n) {
        HdrRecord h;
        blocktorecord(cmmem.kebmem[Ndxhdr[n]], &h);
        return h;
    }

    // Makes file n current (header only) and expects success.
    static void current(int n) {
        int nlen = 0, a = 0, b2 = 0, nerr = 0;
        getfil(n, 0, &nlen, &a, &b2, &nerr);
        ASSERT_EQ(nerr, 0);
    }

    // The first line of the current message.
    static std::string message() { return fieldtext(kmmsg.kmsglines[0], MCMSG + 1); }

    std::vector<std::string> names_;
};

}  // namespace keb
