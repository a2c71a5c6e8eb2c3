// The KGF device: frame files as records of items, file names and
// numbering, text, thickness and image operations, and printing through
// kgftops and a recording lpr.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "graphics/images.h"
#include "graphics/kgf.h"
#include "graphics_fixture.h"
#include "kgf_reader.h"

namespace keb::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened comes back as an empty string, so a missing output shows up as a
// failed comparison instead of an exception here.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The real KGF device in slot 2, a recording window device in slot 3, and
// the working directory a fresh temporary directory.
class Kgf : public Graphics {
protected:
    fs::path dir, oldcwd;
    std::string oldpath;

    // Runs after the base set-up, since it replaces what that put in slot 2. The working directory
    // must change before frames are made, because the tests name their files relative to it.
    void SetUp() override {
        Graphics::SetUp();
        setgddevice(2, nullptr);
        // Chosen so that dividing by 32 leaves remainders in both directions;
        // ImagesAndTheirRecords relies on these two numbers.
        x11.geomw = 920;
        x11.geomh = 494;
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char t[] = "/tmp/kebkgfXXXXXX";
        dir = ::mkdtemp(t);
        oldcwd = fs::current_path();
        fs::current_path(dir);
        // Copied into a string because a later setenv may invalidate the pointer getenv returned.
        // Printing changes PATH, and TearDown here puts it back for both fixtures.
        oldpath = std::getenv("PATH") ? std::getenv("PATH") : "";
        int nerr = 0;
        begingraphics(&nerr);  // the KGF device's own start-up
        setkgfprefix("f");
        setkgfdir("", 1);
        setkgfsize("NORMAL", 0);
        calllog().clear();
    }
    // The old working directory is restored before the temporary one is deleted, so the process is
    // not left standing in a removed directory.
    void TearDown() override {
        setenv("PATH", oldpath.c_str(), 1);
        fs::current_path(oldcwd);
        Graphics::TearDown();
        fs::remove_all(dir);
    }
    // Returns the first error: if beginframe fails, neither draw nor endframe runs. Because draw
    // is a plain function pointer, the lambdas passed in cannot capture locals of the test.
    static int frame(void (*draw)() = nullptr, int print = 0) {
        int nerr = 0;
        beginframe(print, &nerr);
        if (nerr != 0) return nerr;
        if (draw) draw();
        endframe(0, &nerr);
        return nerr;
    }
};

TEST_F(Kgf, AnEmptyFrameIsOneRecordReadWithPythonStruct) {
    on("kgf");
    ASSERT_EQ(frame(), 0);
    EXPECT_EQ(std::string(lastkgffile()), "f001.kgf");
    // The file decoded independently of the reader above.
    const std::string cmd =
        "/usr/bin/python3 -c \"import struct,sys; d=open('f001.kgf','rb').read(); n=struct.unpack('>i',d[:4])[0]; "
        "print(len(d), n, *struct.unpack('>%dh' % (2*n), d[4:4+4*n]))\" > decoded.txt";
    // The script reads a big-endian 4-byte count of 4-byte words, then twice that many signed
    // 16-bit items. Here 6 words hold 12 items, and 4 + 6 x 4 gives the 28 bytes of the file.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    char want[128];
    // The casts repeat a truncation, not a rounding: 0.02f is slightly below 0.02, so times 32000
    // it gives 639.99998 and the item is 639. Rounding here would expect 640.
    std::snprintf(want, sizeof want, "28 6 -4 1 %d -7 1 1 -6 2 %d %d -2 0\n", cmgdm.icolor,
                  static_cast<int>(static_cast<double>(cmgdm.txwid) * 32000.0),
                  static_cast<int>(static_cast<double>(cmgdm.txhgt) * 32000.0));
    EXPECT_EQ(slurp("decoded.txt"), want);
    EXPECT_NE(std::string(want).find(" 639 "), std::string::npos);  // 0.02 as a float
}

TEST_F(Kgf, FrameNumbersAndNames) {
    on("kgf");
    std::ofstream("f001.kgf") << "x";
    std::ofstream("f002.kgf") << "x";
    // Number 0 makes the next frame look for a free name: f001 and f002 exist, so it takes f003,
    // and the frame after that continues with f004.
    setkgfnumber(0);
    ASSERT_EQ(frame(), 0);
    EXPECT_EQ(std::string(lastkgffile()), "f003.kgf");
    ASSERT_EQ(frame(), 0);
    EXPECT_EQ(std::string(lastkgffile()), "f004.kgf");
    EXPECT_TRUE(fs::exists("f004.kgf"));
    // Overwrite: every frame the same file.
    cmgd2.overwrite = 1;
    // Two frames are made on purpose: with one, a number that still advanced under overwrite would
    // go unnoticed.
    ASSERT_EQ(frame(), 0);
    ASSERT_EQ(frame(), 0);
    EXPECT_EQ(std::string(lastkgffile()), "f005.kgf");
    EXPECT_FALSE(fs::exists("f006.kgf"));
    cmgd2.overwrite = 0;
    // A frame that fails (a size limit, as a full disk) gives up its
    // number, leaving nothing: the next frame takes the next one.
    setkgfprefix("h");
    setkgfnumber(0);
    {
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Even an empty frame needs 28 bytes, so 16 makes the write fail. Lowering just the soft
        // limit lets the process raise it again afterwards.
        small.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The result is kept and checked after the limit is restored, since the limit would also
        // apply to a failure message written to a redirected output file.
        const int failed = frame();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(failed, 115);
        clrmsg();
    }
    EXPECT_FALSE(fs::exists("h001.kgf"));
    ASSERT_EQ(frame(), 0);
    EXPECT_EQ(std::string(lastkgffile()), "h002.kgf");
    // A blank prefix; a directory with a final slash.
    fs::create_directory("out");
    setkgfprefix("   ");
    // The length counts the terminating null: four characters and 1. The expected name has a
    // single slash, so the one given here is not doubled.
    setkgfdir("out/", 5);
    setkgfnumber(1);
    ASSERT_EQ(frame(), 0);
    EXPECT_EQ(std::string(lastkgffile()), "out/F001.kgf");
    EXPECT_TRUE(fs::exists("out/F001.kgf"));
    // A path beyond 128 characters.
    const std::string longdir(125, 'd');
    // With the prefix still blank, the name would be 125 characters, a slash and F001.kgf, which
    // is 134 and over the limit.
    setkgfdir(longdir.c_str(), 126);
    EXPECT_EQ(frame(), 916);
    clrmsg();
    // Files 001 to 998 all present.
    setkgfdir("", 1);
    setkgfprefix("g");
    for (int n = 1; n <= 998; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "g%03d.kgf", n);
        std::ofstream(name) << "";
    }
    setkgfnumber(0);
    int nerr = 0;
    // frame() skips endframe when beginframe reports an error, so this ends a frame that may have
    // been left open before the numbering is tried again.
    endframe(0, &nerr);
    // g999.kgf does not exist, yet the search is expected to give up with 2401 once 998 is taken,
    // and to leave the frame number at 0.
    EXPECT_EQ(frame(), 2401);
    EXPECT_EQ(cmgd2.frame_number, 0);
}

TEST_F(Kgf, HardwareTextThicknessAndPadding) {
    on("kgf");
    setkgfsize("fixed", 2.0);
    calvspace();
    setvport(0.0, 0.5, 0.1, 0.5);  // half the view space wide
    ASSERT_EQ(frame([] {
                  settexttype("HARDWARE");
                  settextjust("CENTER", "TOP");
                  move(0.25, 0.5);
                  text("HELLO", 6, 5);
              }),
              0);
    const auto ops = kgfops(lastkgffile());
    size_t m = 0;
    while (m < ops.size() && ops[m].code != -3) ++m;
    ASSERT_LT(m, ops.size());
    // Guards the ops[m - 1] below: the thickness operation must come directly before the first
    // move, so that it applies to what is drawn from there on.
    ASSERT_GE(m, 1u);
    EXPECT_EQ(ops[m - 1].code, -8);
    EXPECT_EQ(ops[m - 1].args, (std::vector<int>{400}));
    const KgfOp* t = nullptr;
    // Keeps the last text operation found; t stays null if there is none.
    for (const auto& op : ops)
        if (op.code == -5) t = &op;
    ASSERT_NE(t, nullptr);
    // Six fixed items come first, the sixth being the character count, then the characters packed
    // two to an item: HE, LL, and O with a zero low byte. That makes 6 + (5 + 1) / 2 = 9.
    EXPECT_EQ(t->args.size(), 9u);                       // the count item is 9
    EXPECT_EQ(t->args[0], 2);                            // centred
    EXPECT_EQ(t->args[1], 3);                            // top
    EXPECT_EQ(t->args[2], 8000);                         // 0.25 x 32000
    EXPECT_EQ(t->args[5], 5);
    EXPECT_EQ(t->text, "HELLO");
    EXPECT_EQ(t->args[8] & 0xff, 0);                     // the last low byte
    // The record holds an even number of items (padded with one -1 when
    // needed).
    for (const auto& rec : kgfrecords(lastkgffile())) EXPECT_EQ(rec.items.size() % 2, 0u);
    // SIZE NORMAL writes no thickness.
    setkgfsize("NORMAL", 0);
    ASSERT_EQ(frame([] { move(0.1, 0.1); }), 0);
    for (const auto& op : kgfops(lastkgffile())) EXPECT_NE(op.code, -8);
}

TEST_F(Kgf, TextLongerThanARecordIsCutAndEveryOperationStaysInItsRecord) {
    on("kgf");
    ASSERT_EQ(frame([] {
                  settexttype("HARDWARE");
                  for (int i = 0; i < 400; ++i) line(0.1, 0.1, 0.2, 0.2);  // fill the buffer part way
                  // At two characters an item this needs 6000 items, more than a record takes, so
                  // the device has to shorten the text instead of splitting the operation.
                  const std::string big(12000, 'x');
                  text(big.c_str(), static_cast<int>(big.size()) + 1, static_cast<int>(big.size()));
              }),
              0);
    const auto ops = kgfops(lastkgffile());
    const KgfOp* t = nullptr;
    for (const auto& op : ops)
        if (op.code == -5) t = &op;
    ASSERT_NE(t, nullptr);
    EXPECT_LT(t->args[5], 12000);
    // The item count has to agree with the shortened length, not the 12000 asked for; otherwise a
    // reader would lose its place in the record.
    EXPECT_EQ(static_cast<int>(t->args.size()), 6 + (t->args[5] + 1) / 2);
    EXPECT_EQ(ops.back().code, -2);
    for (const auto& rec : kgfrecords(lastkgffile())) EXPECT_LE(rec.items.size(), static_cast<size_t>(MKGFBUF));
}

TEST_F(Kgf, ImagePlacementOnThePage) {
    // Enters the height below: of the 50 rows 40 are taken off, and the other 10 give 24000 x 10 /
    // 750 = 320.
    cmgdm.npsct = 40;
    unsigned x = 0, y = 0, cx = 0, cy = 0;
    calc_loc2(&x, &y, &cx, &cy, 1000, 750, 100, 50, 0.1, 0.9, 2.5, 0.0, 10.0, 0.1, 0.05, 0.0);
    EXPECT_EQ(x, 32000u * 3 / 10);  // 0.1 + 0.25 x 0.8 = 0.3
    // Works out to 18799.976, cut to 18799. The small last term keeps the product below 18800, so
    // leaving it out could change the result by one.
    EXPECT_EQ(y, static_cast<unsigned>(24000.0 * (1 - 0.15 - 50.0 / 750 - 0.000001)));
    EXPECT_EQ(cx, 1440u);
    EXPECT_EQ(cy, 320u);  // 24000 x (50 - 40) / 750
    cbar_window2(1440, 0, 40, 750, 1000, 0.75, 0.8);
    EXPECT_FLOAT_EQ(cmgem.yvpfrhi, 0.8f);
    EXPECT_FLOAT_EQ(cmgem.yvpfrlo, static_cast<float>(0.8 - 40.0 / 750));
    // The bar starts at the x passed in, 1440 of 32000 units, which is 0.045. The upper end 0.8 is
    // a fraction of the view space, whose height 0.75 turns it into 0.6 below.
    EXPECT_FLOAT_EQ(cmgem.xvpfrlo, 0.045f);
    EXPECT_FLOAT_EQ(cmgem.yvphi, 0.6f);
    EXPECT_FLOAT_EQ(cmgem.xvplo, 0.045f);
}

TEST_F(Kgf, PointsOutsideThePageAreClampedAndNeverReadAsOperations) {
    on("kgf");
    // With clipping on, the points would be cut at the view space and the device's own clamp would
    // not be reached.
    setvspaceclip(0);
    ASSERT_EQ(frame([] {
                  move(-0.5, 0.1);
                  draw(1.5, 0.2);
              }),
              0);
    const auto ops = kgfops(lastkgffile());
    bool found = false;
    for (size_t i = 0; i + 1 < ops.size(); ++i)
        if (ops[i].code == -3 && ops[i].args == std::vector<int>{0, 3200}) {
            EXPECT_EQ(ops[i + 1].code, 0);
            // 1.5 x 32000 is 48000, which does not fit a signed 16-bit item: it would wrap to
            // -17536, and negative items are operation codes. The clamp holds it at 32767, and the
            // -16000 of the move at 0.
            EXPECT_EQ(ops[i + 1].args, (std::vector<int>{32767, 6400}));
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST_F(Kgf, ImagesAndTheirRecords) {
    both();
    unsigned w = 0, h = 0;
    int nerr = 0;
    get_geometry(&w, &h, &nerr);
    adj_geometry(&w, &h, &nerr);
    // 920 / 32 is 28.75 and 494 / 32 is 15.44; both are cut to whole numbers.
    EXPECT_EQ(w, 28u);
    EXPECT_EQ(h, 15u);
    ASSERT_EQ(frame([] {
                  // Each sample holds its row number, so the colour of a pixel tells which row it
                  // came from.
                  std::vector<float> data(50 * 100);
                  for (int r = 0; r < 50; ++r)
                      for (int c = 0; c < 100; ++c) data[static_cast<size_t>(r * 100 + c)] = static_cast<float>(r);
                  int e = 0;
                  flushbuffer(&e);  // the image header then makes a record of its own
                  ImageSet* set = fill_image(50, 100, data.data(), 0.0, 50.0, 50, 7, 7, &e);
                  put_image(set, 1000, 2000, 100, 50, &e);
                  EXPECT_EQ(e, 0);
              }),
              0);
    const auto recs = kgfrecords(lastkgffile());
    size_t hdr = 0;
    while (hdr < recs.size() && std::find(recs[hdr].items.begin(), recs[hdr].items.end(), -13) == recs[hdr].items.end())
        ++hdr;
    // Guards the two data records read after the header.
    ASSERT_LT(hdr + 2, recs.size());
    EXPECT_EQ(recs[hdr].items.size(), 6u);  // -13 w h x y and one -1: three words
    EXPECT_EQ(recs[hdr].items, (std::vector<int16_t>{-13, 100, 50, 1000, 2000, -1}));
    // The image is 100 x 50 pixels of 3 bytes, 15000 bytes or 7500 items, split into 5000 and
    // 2500. The first record ends after 10000 bytes, in the middle of a pixel.
    EXPECT_EQ(recs[hdr + 1].items.size(), 5000u);
    EXPECT_EQ(recs[hdr + 2].items.size(), 2500u);
    // The last data row (value 49: entry 49 of the image table) first.
    const auto& b = recs[hdr + 1].bytes;
    EXPECT_EQ(b[0], cmpsct.kgfred[49]);
    EXPECT_EQ(b[1], cmpsct.kgfgreen[49]);
    EXPECT_EQ(b[2], cmpsct.kgfblue[49]);
    const auto& last = recs[hdr + 2].bytes;
    // The file ends with data row 0, so the third byte from the end is the red of its last pixel.
    EXPECT_EQ(last[last.size() - 3], cmpsct.kgfred[0]);
}

// A recording lpr first on PATH, with kgftops beside it.
class Printing : public Kgf {
protected:
    void SetUp() override {
        Kgf::SetUp();
        fs::create_directory(dir / "bin");
        // The script writes its arguments one to a line, then copies the last one, the PostScript
        // file, because the original is deleted after spooling.
        std::ofstream(dir / "bin" / "lpr") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$LPRDIR/args\"\n"
                                               "for a; do last=$a; done\ncp \"$last\" \"$LPRDIR/copy.ps\"\n";
        fs::permissions(dir / "bin" / "lpr", fs::perms::owner_all);
        setenv("LPRDIR", dir.c_str(), 1);
        // bin stands before the real converter's directory, so a test can put its own kgftops
        // there and have it found first.
        setenv("PATH", ((dir / "bin").string() + ":" + KGFTOPS_DIR + ":" + oldpath).c_str(), 1);
    }
    bool renders(const fs::path& ps) {
        const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -sOutputFile=" +
                                (dir / "page.ppm").string() + " " + ps.string() + " > /dev/null 2>&1";
        // The size is asked for only after Ghostscript succeeded, since file_size throws if the
        // page was not written.
        return std::system(cmd.c_str()) == 0 && fs::file_size(dir / "page.ppm") > 0;
    }
};

TEST_F(Printing, APrintedFrameWithOnlyTheWindowGoesThroughATemporaryFile) {
    on("xwindows");
    setfield(kmgem.kprinter, MPRINTER, "lab2");
    ASSERT_EQ(frame([] { line(0.1, 0.1, 0.5, 0.5); }, 1), 0);
    EXPECT_FALSE(Lgdon(2));  // the temporary device ended
    EXPECT_TRUE(Lgdon(3));
    const std::string args = slurp(dir / "args");
    EXPECT_EQ(args.substr(0, 8), "-P\nlab2\n") << args;
    EXPECT_TRUE(renders(dir / "copy.ps"));
    // The frame file went into a private directory, not the working one.
    EXPECT_EQ(std::string(lastkgffile()).find("f001.kgf"), std::string(lastkgffile()).size() - 8);
    EXPECT_FALSE(fs::exists("f001.kgf"));
    EXPECT_TRUE(fs::exists(lastkgffile()));
    // The PostScript file is gone after spooling.
    const std::string ps = args.substr(8, args.size() - 9);
    EXPECT_FALSE(fs::exists(ps)) << ps;
    EXPECT_EQ(kmgem.kprinter[0], '\0');
}

TEST_F(Printing, TheTemporaryFramesDirectoryIsRemovedWhenTheProgramEnds) {
    on("xwindows");
    ASSERT_EQ(frame(nullptr, 1), 0);
    const fs::path frames = fs::path(lastkgffile()).parent_path();
    EXPECT_TRUE(fs::exists(lastkgffile()));  // kept for reprinting
    // The program's end, in a child process.
    EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
    // The child deleted the directory on disk, but this process still has its old state, so the
    // next frame must cope with a remembered directory that is gone.
    EXPECT_FALSE(fs::exists(frames));
    // The next printed frame makes a new directory.
    ASSERT_EQ(frame(nullptr, 1), 0);
    EXPECT_TRUE(fs::exists(lastkgffile()));
}

TEST_F(Printing, WithTheFileDeviceOnItsOwnFileIsPrinted) {
    on("kgf");
    ASSERT_EQ(frame([] { line(0.1, 0.1, 0.5, 0.5); }, 1), 0);
    EXPECT_TRUE(Lgdon(2));
    EXPECT_EQ(std::string(lastkgffile()), "f001.kgf");
    EXPECT_EQ(slurp(dir / "args").substr(0, 1), "/");  // no printer: the file alone
    EXPECT_TRUE(renders(dir / "copy.ps"));
}

TEST_F(Printing, AFailingConverterSkipsTheSpoolerWithAWarning) {
    // Found before the real converter because bin comes first on PATH.
    std::ofstream(dir / "bin" / "kgftops") << "#!/bin/sh\nexit 3\n";
    fs::permissions(dir / "bin" / "kgftops", fs::perms::owner_all);
    on("kgf");
    inimsg();
    testing::internal::CaptureStdout();
    const int nerr = frame(nullptr, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    // A print that fails is a warning and not a frame error: the frame is still closed and the
    // request cleared, so the next frame does not try to print again.
    EXPECT_EQ(nerr, 0);
    EXPECT_FALSE(fs::exists(dir / "args"));
    EXPECT_EQ(out, " WARNING: Plot file not converted to PostScript; not printed: f001.kgf\n");
    EXPECT_FALSE(cmgdm.lframe);
    EXPECT_FALSE(cmgem.printreq);
}

TEST_F(Printing, AFailingSpoolerIsReportedWithItsStatus) {
    // Rewriting the existing script keeps its execute permission, so it need not be set again.
    std::ofstream(dir / "bin" / "lpr") << "#!/bin/sh\nexit 5\n";
    on("kgf");
    inimsg();
    testing::internal::CaptureStdout();
    EXPECT_EQ(frame(nullptr, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " WARNING: Print spooler failed; exit status 5\n");
    EXPECT_FALSE(cmgdm.lframe);
}

}  // namespace
}  // namespace keb::test
