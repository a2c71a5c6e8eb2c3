// The CSS binary workset file: a workset with rows of every table, samples
// and user data written and read back unchanged; files refused whole for a
// bad tag, a part cut short or an impossible length; unknown and odd-sized
// records; the trace limit. The byte layout itself is checked against an
// independent Python decoder in formats_css_binary.session.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/cssbinary.h"
#include "formats/formats_fixture.h"
#include "formats/kebtrace.h"
#include "runtime/messages.h"
#include "runtime/complex.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/tvmemory.h"
#include "workset/userdata.h"
#include "workset/workset_fixture.h"
#include "workset/worksets.h"

namespace keb {
namespace {

using testing::add;
using testing::put;
using testing::ScratchDir;

// Reads in binary mode and in 4096-byte pieces, appending by count, so zero bytes inside a record
// are kept. A file that cannot be opened gives the same empty string as a file of length 0.
std::string slurp(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// Replaces whatever the path held before, which lets a loop reuse one file name. ASSERT_NE needs a
// function returning void, and on failure it leaves only this function: the calling test runs on.
void spill(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The value as four bytes, most significant first, whatever the machine's own order. It is made
// unsigned before the shifts so that negative lengths work too: 216 gives 00 00 00 D8 and -40
// gives FF FF FF D8.
std::string be32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}

// The 12 bytes in front of every record: "SX", the id in two bytes, the length of the row image
// and the length of the data after it, all with the high byte first. tag(51, 40, 0) is 53 58 00 33
// 00 00 00 28 00 00 00 00. The lengths are written as given, so a test can declare more than it
// supplies, or a negative length.
std::string tag(int id, int32_t structLength, int32_t dataLength) {
    return std::string("SX") + static_cast<char>(id >> 8) + static_cast<char>(id) + be32(structLength) +
           be32(dataLength);
}

// A workset with rows of every table (fields away from their nulls), three
// waveforms (two components, one component, no samples) and user data.
void fill(DBlist tree) {
    // 1.5f is 3F C0 00 00, so its low half would hide a lost byte; 1e30f is 71 49 F2 CA and shows
    // one in any position.
    const float first[4] = {1.5f, -2.0f, 3.25f, 1e30f};
    const float second[4] = {-7.0f, 0.125f, 9.0f, -1e-30f};
    for (int k = 0; k < 3; ++k) {
        auto* w = add<15>(tree);
        put(w->element->sta, k == 0 ? "ABCDEFG" : "XY");  // a station of the full width
        put(w->element->chan, "BHZ");
        // An eighth of a second is exact in binary, so the time has a fraction that must come back
        // to the last bit.
        w->element->time = 946728000.125 + k;
        w->element->endtime = 946728003.125 + k;
        w->element->wfid = 10 + k;
        w->element->jdate = 2000001;
        w->element->samprate = 40.0f;
        w->element->calib = 0.5f;
        put(w->element->dir, "/some/where");
        put(w->element->dfile, "x.w");
        w->element->foff = 128;
        put(w->element->lddate, "20000101");
        // Row 0 gets both components, row 1 only the IMAGDATA one and row 2 neither, so the three
        // shapes a waveform can have go through the same file.
        if (k == 0) dblSetTraceData(w, REALDATA, first, 4);
        if (k <= 1) dblSetTraceData(w, IMAGDATA, second, 4);
        if (k == 2) w->element->nsamp = 77;  // no samples: the row's own count stays
        auto* kd = add<17>(tree);
        kd->element->wfid = 10 + k;
        kd->element->iftype = k == 0 ? 2 : 1;
        kd->element->userdata.value[9] = 9.5f;
        put(kd->element->userdata.label[2], "lab2");
        kd->element->resp[3] = 0.75f;
        put(kd->element->kdatrd, "20000101");
    }
    auto* af = add<1>(tree);
    put(af->element->net, "NETWORK8");
    af->element->wfid = 10;
    auto* a = add<2>(tree);
    put(a->element->sta, "ABCDEF");
    a->element->time = 946728001.5;
    a->element->arid = 3;
    put(a->element->iphase, "PKiKP");
    a->element->snr = 12.25;
    put(a->element->auth, "analyst");
    put(a->element->KEBfield, "T9");
    a->element->wfid = 10;
    auto* as = add<3>(tree);
    as->element->arid = 3;
    as->element->orid = 4;
    as->element->belief = 0.5;
    put(as->element->vmodel, "iasp91");
    auto* ev = add<4>(tree);
    ev->element->evid = 5;
    ev->element->prefor = 4;
    put(ev->element->evname, "fifteen letters");
    add<5>(tree)->element->grn = 12;
    auto* in = add<6>(tree);
    in->element->inid = 6;
    in->element->ncalper = 1.25;
    put(in->element->rsptype, "paz");
    auto* oe = add<7>(tree);
    oe->element->orid = 4;
    oe->element->conf = 0.9;
    auto* o = add<8>(tree);
    o->element->orid = 4;
    o->element->evid = 5;
    o->element->lat = -33.5;
    o->element->ml = 4.25;
    o->element->mlid = 8;
    put(o->element->etype, "qt");
    put(o->element->algorithm, "locsat");
    auto* re = add<9>(tree);
    re->element->commid = 2;
    put(re->element->remark, "a remark");
    auto* se = add<10>(tree);
    put(se->element->chan, "BHZ");
    se->element->tshift = -0.5;
    put(se->element->instant, "y");
    auto* si = add<11>(tree);
    put(si->element->sta, "ABCDEF");
    si->element->deast = 1.5;
    put(si->element->refsta, "REF");
    auto* sc = add<12>(tree);
    put(sc->element->descrip, "vertical");
    sc->element->vang = 0.0;
    auto* st = add<13>(tree);
    st->element->stassid = 7;
    st->element->iml = 3.5;
    put(st->element->location, "near");
    auto* wt = add<16>(tree);
    put(wt->element->tagname, "evid");
    wt->element->tagid = 5;
    wt->element->wfid = 10;

    dblSetUserDataComment(tree, "about the set");
    // The three data comments cover values without text, text without values, and neither. Each
    // has its own type and index, so a mix-up between them shows in the output of user_data.
    const complexf values[2] = {{1.0f, 2.0f}, {-3.0f, 4.5f}};
    DBdataComm noText = dblCreateDataComment(tree);
    dblSetUserDataComData(noText, values, 2);
    dblSetDCType(noText, 7);
    dblSetDCIndex(noText, 1);
    DBdataComm noValues = dblCreateDataComment(tree);
    dblSetUserDataComComment(noValues, "only text");
    dblSetDCType(noValues, 8);
    dblSetDCIndex(noValues, 2);
    DBdataComm neither = dblCreateDataComment(tree);  // written with no data part, not read back
    dblSetDCType(neither, 9);
    dblSetDCIndex(neither, 3);
    // The matrix is handed over as an array of row pointers, 2 rows of 3. The second row is the
    // negative of the first, so swapped rows or a transposed matrix change the text compared
    // later.
    complexf row1[3] = {{1, 2}, {3, 4}, {5, 6}};
    complexf row2[3] = {{-1, -2}, {-3, -4}, {-5, -6}};
    complexf* rows[2] = {row1, row2};
    dblSetUserDataMatrixData(tree, 2, 3, rows);
    dblSetUserDataMatrixComment(tree, "matrix note");
}

// Turns the set's comment, its data comments in list order and its matrix into one text, so that a
// test can compare all the user data at once and a failure shows the difference. Whatever the
// getters return is released here. An absent text prints as "(none)".
std::string user_data(DBlist tree) {
    std::string out;
    char* c = dblGetUserDataComment(tree);
    out += std::string("comment:") + (c != nullptr ? c : "(none)") + "\n";
    tvFree(c);
    for (DBdataComm dc = dblGetNextDataComment(nullptr, tree); dc != nullptr; dc = dblGetNextDataComment(dc, tree)) {
        int n = 0;
        complexf* v = dblGetUserDataComData(dc, &n);
        char* t = dblGetUserDataComComment(dc);
        out += "dc type " + std::to_string(dblGetDCType(dc)) + " index " + std::to_string(dblGetDCIndex(dc)) +
               " text " + (t != nullptr ? t : "(none)") + " values";
        // std::to_string prints six decimals, so 4.5 appears as 4.500000 and a difference below
        // that precision does not show. The null test covers a comment that has text only.
        for (int k = 0; v != nullptr && k < n; ++k) out.append(" ").append(std::to_string(v[k].re)).append(",").append(std::to_string(v[k].im));
        out += "\n";
        tvFree(v);
        tvFree(t);
    }
    int rows = 0, cols = 0;
    complexf** m = dblGetUserDataMatrixData(tree, &rows, &cols);
    char* mc = dblGetUserDataMatrixComment(tree);
    out += "matrix " + std::to_string(rows) + "x" + std::to_string(cols) + " " + (mc != nullptr ? mc : "(none)");
    for (int r = 0; m != nullptr && r < rows; ++r)
        for (int k = 0; k < cols; ++k) out.append(" ").append(std::to_string(m[r][k].re)).append(",").append(std::to_string(m[r][k].im));
    out += "\n";
    // The matrix is made of separate rows, so it needs its own release call with the row count,
    // not tvFree.
    if (m != nullptr) dblFreeMatrix(m, rows);
    tvFree(mc);
    return out;
}

// Copies one component: seis->i when second is true, otherwise seis->r. The null test has to come
// before nsamp is used, because a row without samples may still carry a count: the third row of
// fill says 77 and has no array behind it. An absent component gives an empty vector. The row must
// have a seis.
std::vector<float> samples(const wfdiscList* w, bool second) {
    const float* a = second ? w->seis->i : w->seis->r;
    if (a == nullptr) return {};
    return std::vector<float>(a, a + w->element->nsamp);
}

class CssBinary : public testing::WorksetTest {
protected:
    ScratchDir dir;
    // Worksets and the default choice are global to the library, so they are dropped after each
    // test; otherwise names such as "w" would carry over into the next one.
    void TearDown() override {
        tvDeleteAllWorkSets();
        tvSetMemoryQueries(nullptr);
        testing::WorksetTest::TearDown();
    }
    // Reads quietly: the 0 after the trace limit turns off the progress dots. The result is the
    // number of waveforms added, not of rows. The default limit of 1000 is far above what these
    // tests hold.
    int read(const std::string& file, const char* workset, int replace = 0, int maxTraces = 1000) {
        return ReadCSSBfile(file.c_str(), workset, replace, maxTraces, 0, 0.9, 0);
    }
    // A file of one wftag row as the writer makes it: tag and 40-byte image.
    std::string wftag_record(int tagid) {
        tvCreateEmptyWorkset("one");
        auto* t = add<16>(tvMakeDefaultTree());
        put(t->element->tagname, "arid");
        t->element->tagid = tagid;
        t->element->wfid = 1;
        const std::string path = dir.file("one.cssb");
        // EXPECT, not ASSERT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(WriteCSSBfile("one", path.c_str(), 0), 1);
        // The helper's workset is removed before the bytes are returned, so it cannot be confused
        // with the sets the test makes itself.
        tvDeleteWorksetByName("one");
        return slurp(path);
    }
    // The workset "w" with one waveform row, to see what a refusal leaves.
    void one_waveform() {
        tvCreateEmptyWorkset("w");
        add<15>(tvMakeDefaultTree())->element->wfid = 1;
    }
};

TEST_F(CssBinary, WorksetRoundTripsWithRowsSamplesAndUserData) {
    tvCreateEmptyWorkset("src");
    DBlist src = tvMakeDefaultTree();
    fill(src);
    const std::string first = dir.file("a.cssb"), again = dir.file("b.cssb");
    // The writer returns 1 for success, while the reader returns the number of waveforms, here 3.
    ASSERT_EQ(WriteCSSBfile("src", first.c_str(), 0), 1);
    EXPECT_EQ(read(first, "dst"), 3);
    DBlist dst = tvGetDefaultTree();
    EXPECT_STREQ(tvGetDefaultWorksetName(), "dst");

    EXPECT_EQ(dump_rows(dst), dump_rows(src));
    // Only two of the three data comments are expected: the one of type 9, with neither text nor
    // values, is not recreated by the reader.
    EXPECT_EQ(user_data(dst), "comment:about the set\n"
                              "dc type 7 index 1 text (none) values 1.000000,2.000000 -3.000000,4.500000\n"
                              "dc type 8 index 2 text only text values\n"
                              "matrix 2x3 matrix note 1.000000,2.000000 3.000000,4.000000 5.000000,6.000000 "
                              "-1.000000,-2.000000 -3.000000,-4.000000 -5.000000,-6.000000\n");
    const wfdiscList* a = dblFirst<15>(src);
    const wfdiscList* b = dblFirst<15>(dst);
    for (int k = 0; k < 3; ++k, a = a->next, b = b->next) {
        EXPECT_EQ(samples(b, false), samples(a, false)) << k;
        EXPECT_EQ(samples(b, true), samples(a, true)) << k;
        // Cmplx is 1 only for the row that came back with both components.
        EXPECT_EQ(b->seis->Cmplx, k == 0 ? 1 : 0) << k;
    }
    EXPECT_EQ(dblFirst<15>(dst)->next->next->element->nsamp, 77);
    // Every field of every image: the read workset writes the same bytes
    // (the empty data comment is not recreated: it wrote a record of its own).
    ASSERT_EQ(WriteCSSBfile("dst", again.c_str(), 0), 1);
    std::string original = slurp(first);
    // The record of the data comment with neither part: a 12-byte tag and a 16-byte image holding
    // its type 9 and index 3, with no data. These 28 bytes are the one permitted difference
    // between the two files.
    const std::string empty = tag(53, 16, 0) + be32(0) + be32(9) + be32(0) + be32(3);
    const std::size_t at = original.find(empty);
    // Must stop the test here: erase with npos as its position would throw.
    ASSERT_NE(at, std::string::npos);
    original.erase(at, empty.size());
    EXPECT_EQ(slurp(again), original);
}

TEST_F(CssBinary, EmptyWorksetGivesEmptyFileThatAddsNothing) {
    tvCreateEmptyWorkset("empty");
    tvMakeDefaultTree();
    const std::string path = dir.file("e.cssb");
    ASSERT_EQ(WriteCSSBfile("empty", path.c_str(), 0), 1);
    EXPECT_EQ(slurp(path).size(), 0u);
    one_waveform();
    // No records is a valid file, not an error: the read returns 0 and the waveform already in "w"
    // stays.
    EXPECT_EQ(read(path, "w"), 0);
    EXPECT_EQ(count<15>(tvGetDefaultTree()), 1);

    // Refusals of the writer.
    EXPECT_EQ(captured([&] { EXPECT_EQ(WriteCSSBfile("nosuch", path.c_str(), 0), 0); }),
              "Workset nosuch is empty or does not exist!\n");
    // A file that cannot be opened prints nothing: the numbered message,
    // naming it, is left for the command to report once.
    clrmsg();
    // The directory "no" does not exist, so the open fails. The message number was cleared just
    // before, so a nonzero value afterwards can only come from this call.
    EXPECT_EQ(captured([&] { EXPECT_EQ(WriteCSSBfile("w", dir.file("no/dir.cssb").c_str(), 0), 0); }), "");
    EXPECT_NE(cmmsg.msgnum, 0);
}

TEST_F(CssBinary, DamagedFilesAreRefusedWhole) {
    const std::string good = wftag_record(1);
    // 12 bytes of tag and 40 of image. The cases below cut the record at fixed offsets and rely on
    // this size.
    ASSERT_EQ(good.size(), 52u);
    // Each case puts an intact record before the damaged one, so a reader that added rows as it
    // went would leave a wftag row behind. "cut struct" has 18 of the 40 image bytes, "cut data" 4
    // of the 8 promised, and "data past the end" declares 2000000000 bytes with none following.
    // The %s in message stands for the file's path.
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"sync", good + "T" + good.substr(1), "File (%s) is out of sync or is not a CSS binary file!\n"},
        {"notx", good + "SY" + good.substr(2), "File (%s) is not a CSS binary file!\n"},
        {"cut struct", good + good.substr(0, 30), "Error reading data from (%s).\n"},
        {"cut data", good + tag(53, 16, 8) + be32(1) + be32(0) + be32(0) + be32(0) + "1234",
         "Error reading data from (%s).\n"},
        {"negative struct", good + tag(51, -40, 0) + good.substr(12), "Error reading data from (%s).\n"},
        {"negative data", good + tag(99, 0, -4) + "abcd", "Error reading data from (%s).\n"},
        {"data past the end", good + tag(50, 216, 2000000000) + std::string(216, '\0'),
         "Error reading data from (%s).\n"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("bad.cssb");
        spill(path, c.bytes);
        char want[256];
        std::snprintf(want, sizeof want, c.message, path.c_str());
        one_waveform();
        EXPECT_EQ(captured([&] { EXPECT_EQ(read(path, "w"), 0); }), want) << c.name;
        // The waveform that was there before is untouched, and the good record at the start of the
        // file has not been added.
        EXPECT_EQ(count<15>(tvGetDefaultTree()), 1) << c.name;
        EXPECT_EQ(count<16>(tvGetDefaultTree()), 0) << c.name;
        // With the replace flag no workset of that name is left.
        captured([&] { EXPECT_EQ(read(path, "w", 1), 0); });
        // The replace flag discards the old set even though the read is then refused; 0 is the
        // answer for a name that is not found.
        EXPECT_EQ(tvChangeDefaultWorksetByName("w"), 0) << c.name;
        // Clears the way for one_waveform to create "w" afresh in the next case.
        tvDeleteAllWorkSets();
    }
    EXPECT_EQ(captured([&] { EXPECT_EQ(read(dir.file("none.cssb"), "w"), 0); }),
              "ERROR: Unable to open file (" + dir.file("none.cssb") + ").\n");
}

TEST_F(CssBinary, UnknownAndOddSizedRecords) {
    const std::string good = wftag_record(21);
    const std::string image = good.substr(12);
    // Ids 40 and 57 are not known to the reader, which steps over them by their two declared
    // lengths: 8 and 4 bytes, then 0 and 3. The good record after them is found only if both skips
    // are exact.
    std::string bytes = tag(40, 8, 4) + "12345678abcd" + tag(57, 0, 3) + "xyz" + good;
    bytes += tag(51, 50, 2) + image + "0123456789" + "dd";  // longer: the extra bytes are skipped past
    bytes += tag(51, 16, 0) + image.substr(0, 16);          // shorter: fills the row's start
    bytes += "SX\0";                                        // a partial tag ends the file
    const std::string path = dir.file("odd.cssb");
    spill(path, bytes);
    tvCreateEmptyWorkset("w");
    // The result is 0 although three rows are added, since only waveforms count. The empty output
    // also shows that a file ending inside a tag is accepted, unlike one ending inside an image.
    EXPECT_EQ(captured([&] { EXPECT_EQ(read(path, "w"), 0); }), "");
    DBlist tree = tvGetDefaultTree();
    ASSERT_EQ(count<16>(tree), 3);
    const std::string tags = testing::column<16>(tree, [](const wftag& t) {
        return std::string(t.tagname) + "/" + std::to_string(t.tagid) + "/" + std::to_string(t.wfid) + "/" + t.lddate;
    });
    // The first 16 bytes of the image reach as far as tagid, so the short third record sets the
    // name and 21 but leaves wfid at its default of -1.
    EXPECT_EQ(tags, "arid/21/1/-,arid/21/1/-,arid/21/-1/-");
}

TEST_F(CssBinary, RowWithoutSamplesKeepsItsOwnCount) {
    // The count of a row without samples is the image's, whatever it holds;
    // a header built from the row must cope with it.
    tvCreateEmptyWorkset("src");
    auto* w = add<15>(tvMakeDefaultTree());
    w->element->wfid = 1;
    // The most negative int would break any size worked out from it, so it shows whether the count
    // is used where there are no samples.
    w->element->nsamp = INT32_MIN;
    const std::string path = dir.file("n.cssb");
    ASSERT_EQ(WriteCSSBfile("src", path.c_str(), 0), 1);
    // One tag and one 216-byte image, with no data part: the writer goes by the missing samples,
    // not by nsamp.
    EXPECT_EQ(slurp(path).size(), 12u + 216u);
    EXPECT_EQ(read(path, "dst"), 1);
    auto* back = dblFirst<15>(tvGetDefaultTree());
    EXPECT_EQ(back->element->nsamp, INT32_MIN);
    EXPECT_EQ(back->seis->i, nullptr);
    KEBheader h{};
    double ref = 0.0;
    kebHeaderFromCSS(tvGetDefaultTree(), &h, back, 11, &ref, 0);
    // The count reaches the header unchanged, neither clamped nor replaced by 0.
    EXPECT_EQ(h.npts, INT32_MIN);
}

TEST_F(CssBinary, TraceLimitSkipsTheRemainingWaveformsOnly) {
    tvCreateEmptyWorkset("four");
    DBlist four = tvMakeDefaultTree();
    const float s[2] = {1.0f, 2.0f};
    for (int k = 0; k < 4; ++k) {
        auto* w = add<15>(four);
        w->element->wfid = k + 1;
        dblSetTraceData(w, IMAGDATA, s, 2);
        add<16>(four)->element->wfid = k + 1;
    }
    const std::string path = dir.file("four.cssb");
    ASSERT_EQ(WriteCSSBfile("four", path.c_str(), 0), 1);
    tvCreateEmptyWorkset("three");
    DBlist three = tvMakeDefaultTree();
    for (int k = 0; k < 3; ++k) add<15>(three)->element->wfid = 100 + k;
    // The limit counts what the workset already holds: 3 waveforms leave room for 2 of the file's
    // 4, and the result is those 2.
    EXPECT_EQ(captured([&] { EXPECT_EQ(read(path, "three", 0, 5), 2); }),
              "\nThere are now 5 traces in memory.\nRemaining traces in file will be skipped.\n");
    EXPECT_EQ(count<15>(tvGetDefaultTree()), 5);
    // All four tags arrive, including those of the two skipped waveforms, because the limit does
    // not end the reading of other tables.
    EXPECT_EQ(count<16>(tvGetDefaultTree()), 4);

    // A workset at the limit reads nothing.
    EXPECT_EQ(captured([&] { EXPECT_EQ(ReadCSSBfile(path.c_str(), "three", 0, 5, 1, 0.9, 0), 0); }),
              "5 traces already in memory! No traces will be read.\n");
    // Progress dots, one per waveform read.
    tvCreateEmptyWorkset("dots");
    EXPECT_EQ(captured([&] { EXPECT_EQ(ReadCSSBfile(path.c_str(), "dots", 0, 1000, 1, 0.9, 0), 4); }), "....");
}

}  // namespace
}  // namespace keb
