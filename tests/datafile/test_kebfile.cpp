// The KEB binary data file: the on-disk layout, reading and completing a
// header, the version upgrades, the checks of the header against the
// file's size, reading samples through a read window, and writing.
#include <fcntl.h>
#include <sys/wait.h>

#include <cmath>

#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "kebimage.h"
#include "runtime/binfile.h"
#include "numbered.h"

namespace keb {
namespace {

using KebFile = KebFiles;

// Reads the header of a file into a new file n = 1 of memory.
int readheader(const std::string& name, bool probe = false) {
    // The error from the header read is returned, not checked, because callers use this helper for
    // failing files too. Only the allocation and the open are expected to succeed here.
    int nerr = 0;
    cmdfm.ndfl = 1;
    // File 1 needs its header block before the read, because rdhdr leaves the completed header
    // there as well as in the current header.
    allamb(&cmmem, MHDRBLOCK, &Ndxhdr[1], &nerr);
    EXPECT_EQ(nerr, 0);
    int handle = 1, status = 0;
    zopenc(&handle, name.c_str(), 0, 1, &status, static_cast<int>(name.size()));
    EXPECT_EQ(status, 0) << name;
    // The two calls differ in their effect on an old-version file: rdhdr upgrades it on disk and
    // prints a warning, while the probe upgrades only the header in memory and prints nothing.
    if (probe) rdhdrprobe(1, handle, name.c_str(), &nerr);
    else rdhdr(1, &handle, name.c_str(), &nerr);
    zclosec(handle);
    return nerr;
}

// The values are chosen so that a misplaced or wrongly converted word shows: a float with a known
// bit pattern, a negative integer, and an event name that fills all 16 characters with no blank to
// hide a lost one.
TEST_F(KebFile, LayoutOnDisk) {
    newhdr();
    *delta = 0.5f;
    *npts = -7;
    *iftype = *ixy;
    *lpspol = 1;
    sethdrtext(kmhdr.khdr[0], 1, "STA");
    putkevnm(kmhdr.khdr[0], "A-SIXTEEN-CHAR-N");
    sethdrtext(kmhdr.khdr[0], 24, "INSTR");
    float block[MHDRBLOCK];
    hdrtoblock(block);
    Image im(0);
    // The disk header is 632 bytes: 440 bytes of numeric words, then 24 text slots of 8
    // characters. In memory the slots also start at byte 440 but carry a NUL each, so text cannot
    // simply be copied across.
    im.bytes.resize(632);
    map_hdr_out(block, im.bytes.data());
    EXPECT_EQ(im.bytes[0], 0x3F);  // 0.5 most significant byte first
    EXPECT_EQ(im.bytes[1], 0x00);
    EXPECT_EQ(im.getf(word::DELTA), 0.5f);
    EXPECT_EQ(im.geti(word::NPTS), -7);
    EXPECT_EQ(im.geti(word::IFTYPE), 4);
    EXPECT_EQ(im.geti(word::LPSPOL), 1);
    EXPECT_EQ(im.gettxt(text::KSTNM), "STA     ");
    EXPECT_EQ(im.gettxt(text::KEVNM, 16), "A-SIXTEEN-CHAR-N");
    EXPECT_EQ(im.gettxt(text::KINST), "INSTR   ");
    EXPECT_EQ(im.gettxt(text::KHOLE), "-12345  ");

    // And back: the same numeric words and text slots.
    float back[MHDRBLOCK];
    // Clearing the block first makes a word that map_hdr_in fails to set compare as zero, not as
    // whatever the stack held.
    std::memset(back, 0, sizeof back);
    map_hdr_in(back, im.bytes.data());
    EXPECT_EQ(std::memcmp(back, block, 4 * MHDRWORDS), 0);
    // Skipping slot 3 loses nothing, since hdrtext returns the whole 16-character event name for
    // slot 2.
    for (int slot = 1; slot <= MKHDR; ++slot) {
        if (slot == 3) continue;  // the second half of the event name
        EXPECT_EQ(hdrtext(reinterpret_cast<char*>(back) + 440, slot),
                  hdrtext(reinterpret_cast<char*>(block) + 440, slot))
            << slot;
    }
}

TEST_F(KebFile, UndefinedEventNameIsWrittenWhole) {
    newhdr();
    float block[MHDRBLOCK];
    hdrtoblock(block);
    unsigned char disk[632];
    map_hdr_out(block, disk);
    // In memory a fresh event name is the undefined text twice with a NUL between. On disk it must
    // be the undefined text once, padded with blanks to 16, so that neither the NUL nor the second
    // copy reaches the file.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(disk) + text::KEVNM, 16), "-12345          ");
    map_hdr_in(block, disk);
    EXPECT_TRUE(undeftext(getkevnm(reinterpret_cast<char*>(block) + 440)));
}

TEST_F(KebFile, HeaderChecks) {
    struct Case {
        const char* what;
        std::function<void(Image&)> edit;
        int nerr;
        const char* line2;
    };
    // Each edit starts from a valid file of 20 samples, 632 + 80 = 712 bytes. NPTS 21 needs 716
    // bytes and fails. A byte-swapped version 6 reads as 100663296, so it fails as a version. Four
    // times 2147483647 wraps to -4 in 32 bits, so the size must be worked out in a wider type to
    // refuse it. Uneven data and spectra need two components, 160 bytes of samples, but type 51
    // needs one even when LEVEN is false. Extra bytes are accepted, even 9, which is no whole
    // number of samples.
    const Case cases[] = {
        {"good", [](Image&) {}, 0, ""},
        {"version 7", [](Image& im) { im.i(word::NVHDR, 7); }, 1318, "Header version number is incorrect."},
        {"version 0", [](Image& im) { im.i(word::NVHDR, 0); }, 1318, "Header version number is incorrect."},
        {"byte-swapped", [](Image& im) { im.swap_header(); }, 1318, "Header version number is incorrect."},
        {"short header", [](Image& im) { im.bytes.resize(600); }, 114, ""},
        {"fewer samples", [](Image& im) { im.i(word::NPTS, 21); }, 1320, ""},
        {"negative NPTS", [](Image& im) { im.i(word::NPTS, -3); }, 1320, ""},
        {"huge NPTS", [](Image& im) { im.i(word::NPTS, 2147483647); }, 1320, ""},
        {"uneven needs two", [](Image& im) { im.i(word::LEVEN, 0); }, 1320, ""},
        {"spectrum needs two", [](Image& im) { im.i(word::IFTYPE, 2); }, 1320, ""},
        {"3-D needs one", [](Image& im) { im.i(word::IFTYPE, 51); im.i(word::LEVEN, 0); }, 0, ""},
        {"longer file", [](Image& im) { im.bytes.resize(im.bytes.size() + 9); }, 0, ""},
    };
    for (const Case& c : cases) {
        reset();
        Image im(20);
        c.edit(im);
        im.write(path("f"));
        // Clearing the message just before the read ensures that the number and text checked below
        // come from this case and not from the one before.
        clrmsg();
        EXPECT_EQ(readheader(path("f")), c.nerr) << c.what;
        if (c.nerr != 0) {
            EXPECT_EQ(cmmsg.msgnum, c.nerr) << c.what;
            EXPECT_NE(message().find(path("f")), std::string::npos) << c.what;
            // Index 1 is the second message line. The version errors explain themselves there; for
            // the other errors it must be blank.
            EXPECT_EQ(fieldtext(kmmsg.kmsglines[1], MCMSG + 1), c.line2) << c.what;
        }
    }
}

TEST_F(KebFile, CompletesTheHeader) {
    struct Case {
        const char* what;
        std::function<void(Image&)> edit;
        std::function<void()> check;
    };
    const float undef = -12345.0f;
    // Years 0 to 99 gain 1900, while 100 and -1 lie just outside that range and stay. E is
    // recomputed as 2.5 + 0.5 * 19 = 12, whatever the file says, because 20 samples span 19
    // intervals. Station names are matched on their first four characters, so KANAX is renamed
    // like KANA but KAN1 is not.
    const Case cases[] = {
        {"two-digit year", [](Image& im) { im.i(word::NZYEAR, 99); }, [] { EXPECT_EQ(*nzyear, 1999); }},
        {"year 0", [](Image& im) { im.i(word::NZYEAR, 0); }, [] { EXPECT_EQ(*nzyear, 1900); }},
        {"year 100", [](Image& im) { im.i(word::NZYEAR, 100); }, [] { EXPECT_EQ(*nzyear, 100); }},
        {"year -1", [](Image& im) { im.i(word::NZYEAR, -1); }, [] { EXPECT_EQ(*nzyear, -1); }},
        {"E from B", [](Image& im) { im.f(word::B, 2.5f); im.f(word::DELTA, 0.5f); im.f(word::E, 99.0f); },
         [] { EXPECT_EQ(*e, 2.5f + 0.5f * 19.0f); }},
        {"station at the event",
         [](Image& im) {
             // Station and event coincide, so there is no direction to compute. The stored DIST
             // and GCARC are there to show that old values are replaced by undefined ones and not
             // kept.
             im.f(word::STLA, 45.0f); im.f(word::STLO, 7.0f); im.f(word::EVLA, 45.0f); im.f(word::EVLO, 7.0f);
             im.f(word::DIST, 3.0f); im.f(word::GCARC, 1.0f);
         },
         [=] { EXPECT_EQ(*dist, undef); EXPECT_EQ(*az, undef); EXPECT_EQ(*baz, undef); EXPECT_EQ(*gcarc, undef); }},
        {"distance computed",
         [](Image& im) { im.f(word::STLA, 0.0f); im.f(word::STLO, 10.0f); im.f(word::EVLA, 0.0f); im.f(word::EVLO, 0.0f); },
         [] { EXPECT_NEAR(*gcarc, 10.0f, 0.05f); EXPECT_NEAR(*az, 90.0f, 0.01f); EXPECT_GT(*dist, 1100.0f); }},
        {"LCALDA false keeps them",
         [](Image& im) {
             // These are the coordinates of the case above, which give a DIST over 1100. A DIST
             // still equal to 3 therefore proves that nothing was recomputed.
             im.f(word::STLA, 0.0f); im.f(word::STLO, 10.0f); im.f(word::EVLA, 0.0f); im.f(word::EVLO, 0.0f);
             im.i(word::LCALDA, 0); im.f(word::DIST, 3.0f);
         },
         [] { EXPECT_EQ(*dist, 3.0f); }},
        {"old station name", [](Image& im) { im.txt(text::KSTNM, "KANA"); },
         [] { EXPECT_EQ(hdrtext(kmhdr.khdr[0], 1), "KNB     "); }},
        {"compared on 4 characters", [](Image& im) { im.txt(text::KSTNM, "KANAX"); },
         [] { EXPECT_EQ(hdrtext(kmhdr.khdr[0], 1), "KNB     "); }},
        {"other station name", [](Image& im) { im.txt(text::KSTNM, "KAN1"); },
         [] { EXPECT_EQ(hdrtext(kmhdr.khdr[0], 1), "KAN1    "); }},
    };
    for (const Case& c : cases) {
        reset();
        Image im(20);
        c.edit(im);
        im.write(path("f"));
        ASSERT_EQ(readheader(path("f")), 0) << c.what;
        SCOPED_TRACE(c.what);
        c.check();
        // The block holds the same completed header.
        HdrRecord h = stored(1);
        // The float words are compared as raw bytes; E, DIST, AZ, BAZ and GCARC, which the
        // completion changes, are among them.
        EXPECT_EQ(std::memcmp(h.fhdr, cmhdr.fhdr, sizeof h.fhdr), 0);
    }
}

TEST_F(KebFile, OldVersionIsUpgradedOnDiskButNotByAProbe) {
    Image im(20);
    im.i(word::NVHDR, 5);
    // The step from version 5 to 6 sets LCALDA to true, so starting from false makes the upgrade
    // visible in a second word besides NVHDR.
    im.i(word::LCALDA, 0);
    im.write(path("v5"));

    testing::internal::CaptureStdout();
    // The probe has to come first: the plain read below rewrites the file as version 6, after
    // which there would be no upgrade left to observe.
    EXPECT_EQ(readheader(path("v5"), true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(*nvhdr, 6);
    EXPECT_EQ(Image::read(path("v5")).bytes, im.bytes) << "a probe never writes";

    testing::internal::CaptureStdout();
    EXPECT_EQ(readheader(path("v5")), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WARNING: Header version problem in file " + path("v5")), std::string::npos) << out;
    EXPECT_NE(out.find("Headers in memory and on disk have been updated."), std::string::npos) << out;
    Image after = Image::read(path("v5"));
    EXPECT_EQ(after.geti(word::NVHDR), 6);
    EXPECT_EQ(after.geti(word::LCALDA), 1);
    EXPECT_EQ(after.bytes.size(), im.bytes.size());
    // The 80 bytes are the 20 samples of 4 bytes behind the header; rewriting the header in place
    // must not touch them.
    EXPECT_EQ(std::memcmp(after.bytes.data() + 632, im.bytes.data() + 632, 80), 0);

    // A second read finds version 6 and says nothing.
    testing::internal::CaptureStdout();
    EXPECT_EQ(readheader(path("v5")), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(KebFile, OldVersionInAReadOnlyFileIsUpgradedInMemoryOnly) {
    Image im(20);
    im.i(word::NVHDR, 5);
    im.write(path("v5"));
    chmod(path("v5").c_str(), 0444);
    // The directory must be open to others, or the unprivileged child forked below could not reach
    // the file at all.
    chmod(dir.c_str(), 0755);
    // What goes wrong, as text; empty when all is well.
    auto attempt = [&]() {
        // Problems are gathered as text because this may run in a forked child, whose recorded
        // test failures would never reach the parent.
        std::string problems;
        testing::internal::CaptureStdout();
        if (readheader(path("v5")) != 0) problems += "read failed; ";
        std::string out = testing::internal::GetCapturedStdout();
        if (out.find("Could not update header in disk file (Permission denied).") == std::string::npos ||
            out.find("Header in memory has been updated.") == std::string::npos)
            problems += "no warning: " + out;
        if (*nvhdr != 6) problems += "not upgraded in memory; ";
        if (Image::read(path("v5")).geti(word::NVHDR) != 5) problems += "file changed; ";
        return problems;
    };
    if (geteuid() != 0) {
        EXPECT_EQ(attempt(), "");
        return;
    }
    // File permissions do not bind the super-user: read as an ordinary user.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        // The group is changed before the user: once the user id is dropped, the process no longer
        // has the right to change its group. The && keeps that order and skips the attempt if
        // either call fails.
        std::string problems = (setgid(65534) == 0 && setuid(65534) == 0) ? attempt() : "no user";
        ssize_t w = ::write(fds[1], problems.data(), problems.size());
        // _exit leaves without running exit handlers or flushing stdio buffers inherited from the
        // parent, so the child cannot repeat the test program's output or cleanup.
        _exit(w < 0 ? 2 : 0);
    }
    // The parent must close its own copy of the write end; while it stays open, the read loop
    // never sees the end of the pipe and would hang.
    close(fds[1]);
    std::string problems;
    char buf[256];
    ssize_t got;
    while ((got = ::read(fds[0], buf, sizeof buf)) > 0) problems.append(buf, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    // Waiting only after the pipe is drained avoids a deadlock with a child that blocks on a full
    // pipe.
    waitpid(pid, &status, 0);
    EXPECT_EQ(problems, "");
    // An empty report alone is not enough, since a child that died before writing would also leave
    // the pipe empty.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(KebFile, VersionUpgrades) {
    struct Case {
        const char* what;
        std::function<void()> before;
        std::function<void()> check;
    };
    const float undef = -12345.0f;
    // An upgrade runs through every later step up to version 6, so the expected values for an old
    // version include the effects of the steps after it. The cases work on the current header
    // alone, with no file involved.
    const Case cases[] = {
        {"2: code 24 at KANA",
         [] { *nvhdr = 2; *ihdr4 = 24; *f = 7.0f; sethdrtext(kmhdr.khdr[0], 1, "KANA"); },
         [=] {
             // Code 24 at KANA gives the azimuth 3.01 and ignores the 7.0 in F, whereas code 26
             // below takes its azimuth from F.
             EXPECT_FLOAT_EQ(*cmpaz, 3.01f); EXPECT_EQ(*cmpinc, 90.0f); EXPECT_EQ(*lpspol, 0);
             EXPECT_EQ(*ihdr4, -12345); EXPECT_EQ(*f, undef);
         }},
        {"2: code 26 takes the old F", [] { *nvhdr = 2; *ihdr4 = 26; *f = 33.0f; },
         [] { EXPECT_EQ(*cmpaz, 33.0f); EXPECT_EQ(*cmpinc, 90.0f); EXPECT_EQ(*lpspol, 1); }},
        {"2: code 30", [] { *nvhdr = 2; *ihdr4 = 30; },
         [] { EXPECT_EQ(*cmpaz, 0.0f); EXPECT_EQ(*cmpinc, 180.0f); EXPECT_EQ(*lpspol, 0); }},
        {"2: other code", [] { *nvhdr = 2; *ihdr4 = 3; },
         [=] { EXPECT_EQ(*cmpaz, undef); EXPECT_EQ(*cmpinc, undef); EXPECT_EQ(*lpspol, 1); }},
        {"3: times and text slots",
         [] {
             *nvhdr = 3; *nzsec = 30; *nzmsec = 40; *lovrok = 0;
             // Each slot is labelled with its number less one, so slot 4 holds S3 and slot 7 holds
             // S6. The labels then show which old slot each field came from.
             for (int s = 4; s <= 24; ++s) sethdrtext(kmhdr.khdr[0], s, numbered("S", s - 1));
         },
         [] {
             // The upgrade to 5 follows: NZMIN took NZSEC (30), then NZHOUR took NZMIN.
             EXPECT_EQ(*nzhour, 30);
             EXPECT_EQ(*lovrok, 1);
             // The event name is put together from old slots 4 and 5, each padded to eight
             // characters.
             EXPECT_EQ(getkevnm(kmhdr.khdr[0]), "S3      S4      ");
             EXPECT_EQ(hdrtext(kmhdr.khdr[0], 4), "S6      ");  // KHOLE took slot 6
             EXPECT_EQ(hdrtext(kmhdr.khdr[0], 18), "-12345  ");  // KUSER0: slot 12 held UNDEF
             EXPECT_EQ(hdrtext(kmhdr.khdr[0], 24), "-12345  ");
         }},
        {"4: the integer fields move",
         [] {
             *nvhdr = 4; *npts = 11; *nzyear = 100; *nzjday = 1990; *nzhour = 123; *nzmin = 4; *nzsec = 5;
             *odelta = 6.789f; *mag = 5.5f; sethdrtext(kmhdr.khdr[0], 13, "KEEP");
         },
         [=] {
             // Each value moves on by one field: the old NPTS 11 becomes NSNPTS, NZYEAR 100
             // becomes NPTS, NZJDAY 1990 becomes NZYEAR, and so on. The last one, 6.789 in ODELTA,
             // is split into 6 seconds and 789 milliseconds. ODELTA and MAG are undefined once
             // their values have been taken.
             EXPECT_EQ(*nsnpts, 11); EXPECT_EQ(*npts, 100); EXPECT_EQ(*nzyear, 1990); EXPECT_EQ(*nzjday, 123);
             EXPECT_EQ(*nzhour, 4); EXPECT_EQ(*nzmin, 5); EXPECT_EQ(*nzsec, 6); EXPECT_EQ(*nzmsec, 789);
             EXPECT_EQ(*odelta, undef); EXPECT_EQ(*f, 5.5f); EXPECT_EQ(*mag, undef);
             EXPECT_EQ(hdrtext(kmhdr.khdr[0], 18), "KEEP    ");
             EXPECT_EQ(hdrtext(kmhdr.khdr[0], 5), "-12345  ");
         }},
        {"5: LCALDA", [] { *nvhdr = 5; *lcalda = 0; }, [] { EXPECT_EQ(*lcalda, 1); }},
    };
    for (const Case& c : cases) {
        newhdr();
        c.before();
        // Starting from -1 shows that updhdr itself sets the error to 0 on success.
        int nerr = -1;
        updhdr(&nerr);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nerr, 0);
        EXPECT_EQ(*nvhdr, 6);
        c.check();
    }
    // Called directly, updhdr prints and returns error 106 for version 0. Through rdhdr the same
    // version gives 1318, as the header checks show.
    newhdr();
    *nvhdr = 0;
    int nerr = 0;
    testing::internal::CaptureStdout();
    updhdr(&nerr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR  106"), std::string::npos);
    EXPECT_EQ(nerr, 106);
}

TEST_F(KebFile, SamplesThroughTheReadWindow) {
    Image im(20);
    im.write(path("f"));
    int nerr = 0;
    ASSERT_EQ(readheader(path("f")), 0);
    // A window from 10 samples before the data to 5 after it.
    cmdfr.nstart[0] = -9;
    cmdfr.nstop[0] = 25;
    cmdfr.nfillb[0] = 10;
    cmdfr.nfille[0] = 5;
    cmdfr.ntotal[0] = 20;
    Ncomp[1] = 1;
    Nlndta[1] = 35;
    allamb(&cmmem, 35, &Ndxdta(1, 1), &nerr);
    int handle = 1, status = 0;
    zopenc(&handle, path("f").c_str(), 0, 1, &status, 200);
    rddta(1, handle, &nerr);
    zclosec(handle);
    ASSERT_EQ(nerr, 0);
    const float* y = cmmem.kebmem[Ndxdta(1, 1)];
    // Sample n of the image has the value n, so index 10 holds 1 and index 29 holds 20; everything
    // outside is zero fill.
    for (int k = 0; k < 35; ++k) EXPECT_EQ(y[k], (k >= 10 && k < 30) ? static_cast<float>(k - 9) : 0.0f) << k;
    EXPECT_EQ(*npts, 35);
    // The file's smallest sample is 1, so a minimum of 0 shows that the fill counts toward the
    // extremes.
    EXPECT_EQ(*depmin, 0.0f);
    EXPECT_EQ(*depmax, 20.0f);
    // The zero-based nhdr[9] is NPTS, so the stored header too must give the window's length and
    // not the file's 20.
    EXPECT_EQ(stored(1).nhdr[9], 35);
}

TEST_F(KebFile, LongWindowsArriveWhole) {
    // Windows longer than one transfer of the reader, starting inside the
    // data and at its start, of one and of two components.
    struct Case {
        int npts, ncomp, nstart, nstop;
    } cases[] = {{300000, 1, 7, 290000}, {300000, 1, 1, 300000}, {140000, 2, 1, 140000}};
    for (const Case& c : cases) {
        reset();
        Image im(c.npts, c.ncomp);
        im.write(path("long"));
        ASSERT_EQ(readheader(path("long")), 0);
        // The cmdfr arrays count files from 0, while Ncomp, Nlndta and Ndxdta count from 1, so i =
        // 0 and index 1 mean the same file.
        const int i = 0, nlen = c.nstop - c.nstart + 1;
        cmdfr.nstart[i] = c.nstart;
        cmdfr.nstop[i] = c.nstop;
        cmdfr.nfillb[i] = cmdfr.nfille[i] = 0;
        cmdfr.ntotal[i] = c.npts;
        Ncomp[1] = c.ncomp;
        Nlndta[1] = nlen;
        int nerr = 0;
        // Each component gets a block of its own, and rddta finds them through Ndxdta, so all must
        // be allocated before the read.
        for (int k = 1; k <= c.ncomp; ++k) allamb(&cmmem, nlen, &Ndxdta(1, k), &nerr);
        int handle = 1, status = 0;
        zopenc(&handle, path("long").c_str(), 0, 1, &status, 200);
        rddta(1, handle, &nerr);
        zclosec(handle);
        ASSERT_EQ(nerr, 0);
        for (int k = 1; k <= c.ncomp; ++k) {
            const float* y = cmmem.kebmem[Ndxdta(1, k)];
            // Mismatches are counted so that a broken transfer gives one failure per component,
            // not hundreds of thousands. Component 2 is offset by 1000, so its first sample is
            // 1001 and a mix-up of components is caught.
            int bad = 0;
            for (int j = 0; j < nlen; ++j)
                if (y[j] != static_cast<float>(c.nstart + j + 1000 * (k - 1))) ++bad;
            EXPECT_EQ(bad, 0) << c.npts << " component " << k;
        }
    }
}

TEST_F(KebFile, UnevenFileTakesBAndEFromItsSecondComponent) {
    Image im(5, 2);
    // The second component is 10, 9, 6, 1, -6. It falls, so its first and last values are not its
    // minimum and maximum; B = -6 and E = 10 can only come from the extremes.
    for (int k = 0; k < 5; ++k) im.sample(2, k, static_cast<float>(10 - k * k));
    im.f(word::B, 0.0f);
    im.f(word::E, 0.0f);
    im.write(path("xy"));
    int nlen = 0, h = 0, d1 = 0, d2 = 0, nerr = 0;
    cmdfm.ndfl = 1;
    rdkeb(1, path("xy").c_str(), 200, 1, 1, &nlen, &h, &d1, &d2, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(nlen, 5);
    EXPECT_NE(d2, 0);
    EXPECT_EQ(Ncomp[1], 2);
    EXPECT_EQ(*b, -6.0f);
    EXPECT_EQ(*e, 10.0f);
    EXPECT_EQ(cmmem.kebmem[d2][4], -6.0f);
    EXPECT_EQ(dflname(1), path("xy"));
}

TEST_F(KebFile, WrittenFileHoldsEveryWordAndSample) {
    Image im(30);
    im.txt(text::KSTNM, "ABC");
    im.txt(text::KEVNM, "EVENT NAME 16 CH", 16);
    im.txt(text::KT0, "P");
    im.i(word::NZYEAR, 2001);
    // The samples are 1 to 30, with mean 15.5. Reading recomputes the extremes, so the image must
    // already hold the right values for the copy to match byte for byte.
    im.f(word::DEPMIN, 1.0f);
    im.f(word::DEPMAX, 30.0f);
    im.f(word::DEPMEN, 15.5f);
    im.write(path("in"));
    int nlen = 0, h = 0, d1 = 0, d2 = 0, nerr = 0;
    cmdfm.ndfl = 1;
    rdkeb(1, path("in").c_str(), 200, 1, 1, &nlen, &h, &d1, &d2, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(d2, 0);
    wrkeb(1, path("out").c_str(), 200, 1, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(Image::read(path("out")).bytes, im.bytes);
    struct stat st;
    ASSERT_EQ(stat(path("out").c_str(), &st), 0);
    // The process mask can only be read by setting it, so it is set to 0 and put back at once.
    // With a mask of 022 the new file must have mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(KebFile, HeaderOnlyWriteLeavesTheSamples) {
    // Memory holds 25 samples, so the file on disk is once shorter and once longer; a header-only
    // write must neither extend nor cut it.
    for (int ondisk : {10, 40}) {
        reset();
        Image im(ondisk);
        im.write(path("f"));
        // File 1 in memory holds 25 samples and another begin time.
        int nerr = 0, h = 0, d1 = 0, d2 = 0;
        crkeb(1, 1, 25, &h, &d1, &d2, &nerr);
        ASSERT_EQ(nerr, 0);
        cmdfm.ndfl = 1;
        *b = 7.0f;
        // B was changed in the current header only. putfil carries it to file 1, which is what
        // wrkeb writes.
        putfil(1, &nerr);
        wrkeb(1, path("f").c_str(), 200, 0, &nerr);
        ASSERT_EQ(nerr, 0);
        Image after = Image::read(path("f"));
        EXPECT_EQ(after.bytes.size(), im.bytes.size()) << ondisk;
        EXPECT_EQ(after.getf(word::B), 7.0f);
        // NPTS comes from memory, not from the file, so afterwards the header's count differs from
        // the 10 or 40 samples on disk.
        EXPECT_EQ(after.geti(word::NPTS), 25);
        EXPECT_EQ(std::memcmp(after.bytes.data() + 632, im.bytes.data() + 632, im.bytes.size() - 632), 0);
    }
}

TEST_F(KebFile, WriteFailures) {
    int nerr = 0, h = 0, d1 = 0, d2 = 0;
    crkeb(1, 1, 5, &h, &d1, &d2, &nerr);
    cmdfm.ndfl = 1;
    wrkeb(1, (dir + "/no/such/dir/f").c_str(), 200, 1, &nerr);
    EXPECT_EQ(nerr, 101);
    // Without the samples, the write needs a file that already exists and does not create one.
    wrkeb(1, path("missing").c_str(), 200, 0, &nerr);
    EXPECT_EQ(nerr, 108);
    // /dev/full can be opened but fails every write for lack of space, which exercises the write
    // error itself. Systems without the device skip this part.
    if (access("/dev/full", W_OK) == 0) {
        wrkeb(1, "/dev/full", 10, 1, &nerr);
        EXPECT_EQ(nerr, 115);
    }
}

TEST(Newstn, RenamesOnFourCharacters) {
    // There is no fixture here to prepare anything, so inisnf is called before the first newstn.
    inisnf();
    struct Case {
        const char* old;
        const char* want;
    } cases[] = {{"CL00", "CDV     "}, {"PIGS", "CPS     "}, {"MINA    ", "MNV     "}, {"MIN", "MIN     "},
                 {"ABCDEFGH", "ABCDEFGH"}, {"", "        "}};
    for (const Case& c : cases) {
        char field[9];
        setfield(field, 9, c.old);
        // The same array is passed as input and output, so newstn must also work in place. MIN
        // stays because its fourth character is a blank and does not match MINA.
        newstn(field, field, 9);
        EXPECT_STREQ(field, c.want) << c.old;
    }
}

}  // namespace
}  // namespace keb
