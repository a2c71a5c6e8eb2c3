// The reader of READTABLE in its PLOTALPHA form: the PRINT option with the
// printer name the print spooler knows, and the label slots of the points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cmdline/cmdstack.h"
#include "cmdline/options.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "datafile/readtable.h"
#include "graphics/gdm.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/wildcard.h"

namespace keb {
namespace {

namespace fs = std::filesystem;

class PlotAlphaReader : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 lets a KEBAUX already set in the environment win.
        setenv("KEBAUX", KEB_AUX_DIR, 0);
        // The messages are loaded once per process, while the calls below reset their state before
        // each test.
        static bool once = false;
        if (!once) {
            inimsg();
            once = true;
        }
        inicom();
        inicsf();
        iniam(&cmmem);
        inidfm();
        inilhf();
        wildch('?', '*', "[]");
        delims(kmcsf.kcsdelims[0], MCPTXT, cmcsf.ncsdelims, kmcsf.kcsquotes[0], MCPTXT, cmcsf.ncsquotes);
        // mkdtemp writes the final name into this array, so it must be writable and not a string
        // literal.
        char tmpl[] = "/tmp/kebrtab.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setfield(kmdfm.krddir, sizeof kmdfm.krddir, dir_.string() + "/");
        path_ = std::getenv("PATH");
        // A print spooler that knows the printer "laser".
        fs::create_directory(dir_ / "bin");
        std::ofstream(dir_ / "bin" / "lpstat") << "#!/bin/sh\n[ \"$1\" = -v ] && echo 'device for laser: ipp://host/laser'\n";
        fs::permissions(dir_ / "bin" / "lpstat", fs::perms::owner_all);
        // The old PATH stays behind the new directory, so other programs are still found.
        setenv("PATH", ((dir_ / "bin").string() + ":" + path_).c_str(), 1);
        std::ofstream(dir_ / "pts.txt") << "1 first\n2 second-label-longer-than-twenty\n3 third\n";
    }
    void TearDown() override {
        int nerr = 0;
        cleardfl(&nerr);
        // A test may leave the frame flag set, and the next one would then refuse to print.
        cmgdm.lframe = 0;
        setenv("PATH", path_.c_str(), 1);
        fs::remove_all(dir_);
        clrmsg();
    }

    // Runs the reader on the options of line (the command word included).
    int run(const std::string& line, int lplot) {
        // The command word is taken off the line first, because xrtab expects to start at the
        // options.
        int nerr = 0, more = 0;
        pcmsg(line.c_str(), static_cast<int>(line.size()), &nerr);
        gc(&more, &nerr);
        char word[9];
        int n = 0;
        lcchar(8, word, sizeof word, &n);
        xrtab(lplot, &nerr);
        return nerr;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(PlotAlphaReader, PrinterNamesTheSpoolerKnows) {
    struct Case {
        const char* line;
        int lplot;
        int lprint;
        const char* printer;
    } cases[] = {
        {"plotalpha content yl print laser pts.txt", 1, 1, "laser"},
        // A word the spooler does not know is read as an option again.
        {"plotalpha content yl print pts.txt", 1, 1, ""},
        {"plotalpha content yl pts.txt", 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The stale name shows that PRINT without a known printer really clears the field. Without
        // PRINT the field is not checked.
        setfield(kmrtab.kprinter, sizeof kmrtab.kprinter, "stale");
        EXPECT_EQ(run(c.line, c.lplot), 0);
        EXPECT_EQ(kmrtab.lprint, c.lprint);
        if (c.lprint) {
            EXPECT_EQ(fieldtext(kmrtab.kprinter, sizeof kmrtab.kprinter), c.printer);
        }
        // One file in memory proves that pts.txt was still read as the table, also when it
        // directly followed PRINT.
        EXPECT_EQ(cmdfm.ndfl, 1);
    }
}

TEST_F(PlotAlphaReader, NoPrintingWhileAFrameIsOpen) {
    int e = 0;
    begingraphics(&e);  // the graphics layer answers whether a frame is open
    cmgdm.lframe = 1;
    testing::internal::CaptureStdout();
    setfield(kmrtab.kprinter, sizeof kmrtab.kprinter, "stale");
    // An open frame cancels only the printing: the read succeeds, with a warning, and the table is
    // loaded.
    EXPECT_EQ(run("plotalpha content yl print pts.txt", 1), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, " WARNING: Cannot print while a frame is open\n");
    EXPECT_EQ(kmrtab.lprint, 0);
    EXPECT_EQ(fieldtext(kmrtab.kprinter, sizeof kmrtab.kprinter), "");
    EXPECT_EQ(cmdfm.ndfl, 1);
}

TEST_F(PlotAlphaReader, LabelsOfThePoints) {
    EXPECT_EQ(run("readtable content yl pts.txt", 0), 0);
    EXPECT_EQ(fieldtext(kmrtab.klabels[0], MTABLABEL), "first");
    // A label keeps its first 20 characters, so this one ends at the second hyphen after "label".
    EXPECT_EQ(fieldtext(kmrtab.klabels[1], MTABLABEL), "second-label-longer-");
    EXPECT_EQ(fieldtext(kmrtab.klabels[2], MTABLABEL), "third");
    // READTABLE takes PRINT as a file name.
    std::ofstream(dir_ / "print") << "5\n";
    // With lplot 0 the word is not an option, so the file called print is opened and lprint stays
    // 0.
    EXPECT_EQ(run("readtable content y print", 0), 0);
    EXPECT_EQ(dflname(1), dir_.string() + "/print");
    EXPECT_EQ(kmrtab.lprint, 0);
}

}  // namespace
}  // namespace keb
