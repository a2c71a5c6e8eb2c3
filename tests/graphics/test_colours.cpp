// Colour tables: the device table and its names, the image tables, and
// loading the image table into the devices' colour maps.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "graphics_fixture.h"
#include "runtime/messages.h"

namespace keb::test {
namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

// A temporary auxiliary directory with a "ctables" folder, and the
// working directory moved into a second temporary directory; both removed.
class Colours : public Graphics {
protected:
    // The working directory from before the test is kept in oldcwd, so that TearDown can go back
    // to it.
    fs::path aux, work, oldcwd;

    void SetUp() override {
        Graphics::SetUp();
        // mkdtemp writes the generated name over the six X's, so these must be writable arrays and
        // not string literals.
        char a[] = "/tmp/kebctaXXXXXX", w[] = "/tmp/kebctwXXXXXX";
        aux = ::mkdtemp(a);
        work = ::mkdtemp(w);
        fs::create_directories(aux / "ctables");
        oldcwd = fs::current_path();
        // The old directory is read just before this move; after it a bare file name means a file
        // in work.
        fs::current_path(work);
        setenv("KEBAUX", aux.c_str(), 1);
    }
    void TearDown() override {
        // KEBAUX goes back to the shipped tables, and the process leaves work before that
        // directory is deleted.
        setenv("KEBAUX", KEB_AUX_DIR, 1);
        fs::current_path(oldcwd);
        fs::remove_all(aux);
        fs::remove_all(work);
        Graphics::TearDown();
    }
    void file(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    // Writes text as the table "dev" in the auxiliary directory and loads it from there. The
    // length 4 is three letters and the terminating null. Only the error number is returned; tests
    // read the entries themselves from cmgdm and kmgdm.
    int loaddevice(const std::string& text) {
        file(aux / "ctables" / "dev", text);
        int count = 0, nerr = 0;
        initctable("dev", 4, &count, &nerr);
        return nerr;
    }
    std::string name(int i) { return fieldtext(kmgdm.kctnam[i], MCTNAME); }
};

TEST_F(Colours, DeviceTableLinesNamesAndGrey) {
    EXPECT_EQ(loaddevice("1 1 1 WHITE\n0.5 0.5 0.5\n0 0 1 BLUEGREENISH\n0 0 0 BLACK\n"), 0);
    // nctmax is the index of the last entry, not a count: four lines fill entries 0 to 3.
    EXPECT_EQ(cmgdm.nctmax, 3);
    EXPECT_FLOAT_EQ(cmgdm.ctgreen[1], 0.5f);
    // The second line has three values and no name, which is still a valid entry.
    EXPECT_EQ(name(1), "UNKNOWN");
    EXPECT_EQ(name(2), "BLUEGREE");  // cut to 8 characters
}

TEST_F(Colours, ValuesOutsideZeroToOneAreClampedAndReported) {
    // Unlike a missing value, a value out of range does not stop the load: 1.2 is stored as 1.0
    // and the third line is still read, so nctmax becomes 2 although 2203 is returned.
    EXPECT_EQ(loaddevice("1 1 1 WHITE\n1.2 0 0 RED\n0 0 0 BLACK\n"), 2203);
    EXPECT_FLOAT_EQ(cmgdm.ctred[1], 1.0f);
    EXPECT_EQ(cmgdm.nctmax, 2);
    const std::string m = message();
    EXPECT_NE(m.find(" 1|Values must be in the range 0.0 to 1.0|Name of color table is dev|"), std::string::npos) << m;
}

TEST_F(Colours, ALineWithoutThreeValuesIsError2201) {
    // A marker value: a refused table must leave nctmax as it was.
    cmgdm.nctmax = 7;
    EXPECT_EQ(loaddevice("1 1 1 WHITE\n0.5 0.5\n"), 2201);
    EXPECT_NE(message().find("0.5 0.5"), std::string::npos) << message();
    EXPECT_EQ(cmgdm.nctmax, 7);
    clrmsg();
    // A word where a number belongs counts as a missing value.
    EXPECT_EQ(loaddevice("1 x 1 WHITE\n"), 2201);
}

TEST_F(Colours, DeviceTableLinesPast256AreIgnored) {
    std::string text;
    // The number in each name equals its line index, so the name at entry 255 proves that the
    // first 256 lines were kept and the other 44 dropped.
    for (int i = 0; i < 300; ++i) text += "0.1 0.2 0.3 C" + std::to_string(i) + "\n";
    EXPECT_EQ(loaddevice(text), 0);
    EXPECT_EQ(cmgdm.nctmax, 255);
    EXPECT_EQ(name(255), "C255");
}

TEST_F(Colours, ImageTableReadsAtMost237LinesAndTheWorkingDirectoryWins) {
    std::string text;
    // The tab checks that values may be separated by more than blanks. The remainder keeps red
    // within 0 to 255 over all 300 lines.
    for (int i = 0; i < 300; ++i) text += std::to_string(i % 256) + "\t0 255\n";
    file(aux / "ctables" / "img", text);
    // The same name exists in both directories with different lengths, so the count alone tells
    // which file was read.
    file(work / "img", "1 2 3\n4 5 6\n");
    int count = 0, nerr = 0;
    loadctable("img", nullptr, &count, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(count, 2);  // the working directory's file
    EXPECT_EQ(cmpsct.kgfred[1], 4);
    // The values of 0 to 255 are scaled to 0 to 65535 and truncated; 6 becomes about 1542. The
    // same expression is used here so that rounding agrees.
    EXPECT_EQ(cmpsct.psblue[1], static_cast<int>(6 / 255.0 * 65535.0));
    // A directory given by name takes precedence over the working directory, which still holds its
    // own "img".
    loadctable("img", (aux / "ctables").c_str(), &count, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(count, 237);
    EXPECT_EQ(cmgdm.npsct, 237);
    EXPECT_EQ(cmpsct.kgfred[236], 236);
    EXPECT_EQ(cmpsct.psblue[0], 65535);
    // A directory of blanks is the working directory.
    loadctable("img", " ", &count, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(count, 2);
}

TEST_F(Colours, ImageTableLineWithAValueMissing) {
    // Each is refused with the colour table's own error (2201), whichever
    // value is missing.
    for (const char* line : {"7\n", "7 8\n", "\n"}) {
        // The good first line shows where reading stops: count is 1 and entry 0 stays loaded,
        // although the call fails on the second line.
        file(work / "bad", std::string("1 2 3\n") + line);
        int count = 0, nerr = 0;
        loadctable("bad", nullptr, &count, &nerr);
        EXPECT_EQ(nerr, 2201) << line;
        EXPECT_EQ(cmmsg.msgnum, 2201) << line;
        clrmsg();
        EXPECT_EQ(count, 1) << line;
        EXPECT_EQ(cmpsct.kgfgreen[0], 2);
    }
}

TEST_F(Colours, LoadingTheImageTableIntoTheColourMaps) {
    // SetUp pointed KEBAUX at the temporary directory, which has no such table.
    setenv("KEBAUX", KEB_AUX_DIR, 1);
    // The window device loads it; the file device, which takes no table of
    // its own, is passed over without an error.
    on("xwindows");
    icolmode = 2;
    calllog().clear();
    int count = 0, nerr = 0;
    loadctable("color.tbl1.keb", nullptr, &count, &nerr);
    EXPECT_EQ(nerr, 0);
    // Log entries are the slot number, a colon and the call: slot 3 is the window device, slot 2
    // the file device.
    EXPECT_EQ(calllog(), (Log{"3:setpsctable"}));
    both();
    calllog().clear();
    loadctable("color.tbl1.keb", nullptr, &count, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(calllog(), (Log{"3:setpsctable"}));
    // Switching the maps reaches the devices that have maps.
    calllog().clear();
    changectable(8, 1);
    EXPECT_EQ(calllog(), (Log{"2:changectable 8 1", "3:changectable 8 1"}));
}

TEST_F(Colours, ColoursByNameAndNamesByNumber) {
    setenv("KEBAUX", KEB_AUX_DIR, 1);
    int count = 0, nerr = 0;
    initctable("default", 8, &count, &nerr);
    ASSERT_EQ(nerr, 0);
    // Fatal on failure, because the expected colours below rely on 7 being the last index.
    ASSERT_EQ(cmgdm.nctmax, 7);
    // Case does not matter and a name may be shortened. PURPLE, the empty name and YELLOWISH match
    // nothing and give the last index, 7. WHITE also gives 7 here, while convcolorname below finds
    // it at 0.
    struct Case {
        const char* name;
        int colour;
    } cases[] = {{"B", 3},         {"BLACK", 7}, {"bla", 7}, {"blue", 3}, {"MAGENTA", 6},
                 {"WHITE", 7},     {"PURPLE", 7}, {"", 7},   {"YELLOWISH", 7}};
    for (const Case& c : cases) {
        setcolorname(c.name, static_cast<int>(std::strlen(c.name)) + 1);
        EXPECT_EQ(cmgdm.icolor, c.colour) << c.name;
    }
    int index = -1;
    convcolorname("white", &index);
    EXPECT_EQ(index, 0);
    convcolorname("PURPLE", &index);
    EXPECT_EQ(index, 7);
    char nm[9];
    // Names come back for 3 and 7; 0 gives UNKNOWN even though "white" converts to 0, and 8 lies
    // past the table.
    for (auto [i, want] : {std::pair{0, "UNKNOWN"}, {3, "BLUE"}, {7, "BLACK"}, {8, "UNKNOWN"}}) {
        convcolornum(i, nm, sizeof nm);
        EXPECT_EQ(fieldtext(nm, sizeof nm), want) << i;
    }
}

TEST_F(Colours, TheGeneratorReproducesTheShippedTables) {
    // The generator gets work as its argument. That directory starts empty, so each file found
    // there afterwards is one it wrote.
    const std::string cmd = std::string("/usr/bin/python3 ") + KEB_SOURCE_DIR + "/tools/mkctables.py " + work.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int n = 0;
    for (const auto& e : fs::directory_iterator(work)) {
        std::ifstream a(e.path()), b(fs::path(KEB_AUX_DIR) / "ctables" / e.path().filename());
        std::stringstream sa, sb;
        sa << a.rdbuf();
        sb << b.rdbuf();
        EXPECT_EQ(sa.str(), sb.str()) << e.path();
        ++n;
    }
    // Without this count the loop would also pass if the generator wrote nothing.
    EXPECT_EQ(n, 18);
}

}  // namespace
}  // namespace keb::test
