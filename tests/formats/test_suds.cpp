// The PC-SUDS reader, container, demultiplexing, code tables, writer and
// loader. Fixture files come from tests/formats/suds.py, an independent
// coder written from the published layouts, which also decodes what the
// writer writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/formats_fixture.h"
#include "formats/geodesy.h"
#include "formats/suds.h"
#include "workset/dbltree.h"
#include "workset/workset_fixture.h"
#include "workset/worksets.h"

using namespace keb;

namespace {

const std::string kCoder = std::string(KEB_SOURCE_DIR) + "/tests/formats/suds.py";

using TempDir = keb::testing::ScratchDir;
using keb::testing::run;

// The name both selects what the Python coder makes and names the file. A failure is reported with
// EXPECT because ASSERT can't be used in a function that returns a value; the test then goes on
// with the path and fails at the read.
std::string fixture(const TempDir& dir, const std::string& name) {
    const std::string file = dir.file(name + ".sud");
    EXPECT_EQ(std::system(("/usr/bin/python3 " + kCoder + " fixture " + name + " " + file).c_str()), 0);
    return file;
}

// Binary mode keeps every byte as it stands, since the result is compared with exact record
// contents. A file that can't be opened gives an empty string.
std::string bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs f with standard output captured.
template <class F>
std::string printed(F f) {
    // Text still in the stdio buffer has to go out on its own side of the switch: what was printed
    // earlier before the capture starts, and what f printed before it ends.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// A null head counts as 0, so the same call also checks that a kind of structure is absent.
template <class Node>
int length_of(const Node* n) {
    int k = 0;
    for (; n != nullptr; n = n->next) ++k;
    return k;
}

// ---- Reader -----------------------------------------------------------

TEST(SudsReader, RefusedFilesSayWhy) {
    TempDir dir;
    const struct {
        const char* fixture;
        const char* message;
    } cases[] = {
        {"sc70", "Error reading data from ("},
        {"dt199", "ERROR: Expected to read 199 bytes but got 200 instead.\n"},
        {"dt201", "ERROR: Expected to read 201 bytes but got 200 instead.\n"},
        {"dtshort", "ERROR: Expected to read 200 bytes but got 100 instead.\n"},
        {"outofsync", "is out of sync orig is not a PC-Suds file!\n"},
        {"notsuds", "is not a PC-Suds file!\n"},
        {"comment0", "ERROR: Expected to read 3 bytes but got 0 instead.\n"},
        {"comment9", "ERROR: Expected to read 3 bytes but got 9 instead.\n"},
        {"chanset", "ERROR: Expected to read 40 bytes but got 60 instead.\n"},
        {"negative", "Error reading data from ("},
    };
    // The messages are searched for as substrings because some of them carry the file's path in
    // the middle, which changes with the scratch directory.
    for (const auto& c : cases) {
        const std::string file = fixture(dir, c.fixture);
        // The pointer starts out non-null, so finding null afterwards proves that the reader
        // returned it. It must not be dereferenced.
        SudsList* S = reinterpret_cast<SudsList*>(1);
        const std::string out = printed([&] { S = ReadSUDSfile(file.c_str(), 0); });
        EXPECT_EQ(S, nullptr) << c.fixture;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.fixture << ": " << out;
        FreeSuds(S);
    }
    const std::string out = printed([&] { EXPECT_EQ(ReadSUDSfile(dir.file("none.sud").c_str(), 0), nullptr); });
    EXPECT_EQ(out, "ERROR: Unable to open file (" + dir.file("none.sud") + ").\n");
}

TEST(SudsReader, SkipsUnknownStructsAndLongerStructs) {
    TempDir dir;
    const std::string skip = fixture(dir, "skip24");
    SudsList* S = nullptr;
    std::string out = printed([&] { S = ReadSUDSfile(skip.c_str(), 1); });
    ASSERT_NE(S, nullptr);
    // A reverse search from position 0 can only match at the very start, so this tests a prefix
    // and allows the verbose reader to print more after it.
    EXPECT_EQ(out.rfind("Reading SUDS...\nUnknown structure with tag ID = 24\n", 0), 0u) << out;
    // The Terminator after the 110 skipped bytes is read whole.
    ASSERT_EQ(length_of(S->teHead), 1);
    EXPECT_EQ(S->teHead->str->structid, 7);
    FreeSuds(S);

    S = ReadSUDSfile(fixture(dir, "sc80").c_str(), 0);
    ASSERT_NE(S, nullptr);
    ASSERT_EQ(length_of(S->scHead), 1);
    EXPECT_STREQ(S->scHead->str->sc_name.st_name, "ABCD");  // five characters held as four
    FreeSuds(S);

    S = nullptr;
    out = printed([&] { S = ReadSUDSfile(fixture(dir, "empty").c_str(), 0); });
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(out, "");
    // An empty file is no error: it gives a list, not null. Comparing the whole object with a
    // zeroed one covers all its heads and tails at once, including those of kinds added later.
    SudsList empty{};
    EXPECT_EQ(std::memcmp(S, &empty, sizeof empty), 0);
    FreeSuds(S);
}

TEST(SudsReader, HeadersLeaveOutTracesAndBlocks) {
    TempDir dir;
    // The same fixture gives two traces when ReadSUDSfile reads it in the next test, so the zero
    // here comes from the header-only read and not from the file. The other kinds must still
    // arrive.
    SudsList* S = ReadSUDSHeaders(fixture(dir, "prompt").c_str(), 0);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(length_of(S->dtHead), 0);
    EXPECT_EQ(length_of(S->scHead), 2);
    EXPECT_EQ(length_of(S->feHead), 2);
    EXPECT_EQ(length_of(S->tcHead), 2);
    FreeSuds(S);
}

TEST(SudsReader, AppliesTheFirstSynchronisedCorrection) {
    TempDir dir;
    // The fixture holds two time corrections, as the header test counts, so the exact begin time
    // and rate also tell which one was used. The trace's own time_correct is expected to read zero
    // afterwards.
    SudsList* S = ReadSUDSfile(fixture(dir, "prompt").c_str(), 0);
    ASSERT_NE(S, nullptr);
    ASSERT_EQ(length_of(S->dtHead), 2);
    const SUDS_DESCRIPTRACE* t = S->dtHead->str;
    EXPECT_DOUBLE_EQ(t->begintime, 1578618000.5);
    EXPECT_FLOAT_EQ(t->rate, 100.0f);
    EXPECT_EQ(t->time_correct, 0.0);
    ASSERT_NE(S->dtHead->i2data, nullptr);
    EXPECT_EQ(S->dtHead->i2data[1], -1);
    // The second trace is held in the 32-bit array: 100000 would not fit the 16-bit one used by
    // the first.
    ASSERT_NE(S->dtHead->next->i4data, nullptr);
    EXPECT_EQ(S->dtHead->next->i4data[0], 100000);
    FreeSuds(S);
}

TEST(SudsReader, DemultiplexesBlocksOfAFile) {
    TempDir dir;
    SudsList* S = nullptr;
    EXPECT_EQ(printed([&] { S = ReadSUDSfile(fixture(dir, "mux").c_str(), 0); }), "");
    ASSERT_NE(S, nullptr);
    // The reader demultiplexes by itself, with no call to Demux here: the blocks are gone from the
    // list and one trace per channel stands in their place.
    EXPECT_EQ(S->muHead, nullptr);
    ASSERT_EQ(length_of(S->dtHead), 3);
    const DTnode* second = S->dtHead->next;
    EXPECT_STREQ(second->str->dt_name.st_name, "M1");
    ASSERT_EQ(second->str->length, 6);
    const int16_t want[6] = {4, 5, 6, 7, 102, 103};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(second->i2data[k], want[k]) << k;
    FreeSuds(S);
}

// Blocks joined across a time gap are joined still, but the file and the
// gap are named.
TEST(SudsReader, WarnsOfAGapBetweenMultiplexedBlocks) {
    TempDir dir;
    const std::string file = fixture(dir, "muxgap");
    SudsList* S = nullptr;
    EXPECT_EQ(printed([&] { S = ReadSUDSfile(file.c_str(), 0); }),
              "WARNING: " + file +
                  ": multiplexed block 2 begins 4.6 s after the end of block 1; the blocks are joined without it.\n");
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->dtHead->str->length, 6);
    FreeSuds(S);
}

// ---- Container and demultiplexing ---------------------------------------

void add_block(SudsList* S, int channels, int n, char type, double begin) {
    auto* m = static_cast<SUDS_MUXDATA*>(AddSudsListElement(S, 6));
    m->numchans = static_cast<int16_t>(channels);
    m->blocksize = n;
    m->typedata = type;
    m->begintime = begin;
    m->dig_rate = 20.0f;
    const std::size_t total = static_cast<std::size_t>(channels) * static_cast<std::size_t>(n);
    if (type == 'd') {
        S->muTail->r8data = static_cast<double*>(std::malloc(total * sizeof(double)));
        // These values lie far beyond the range of a float, and the step of 1e285 is only a few
        // units in the last place of 1e300, so a pass through any narrower type would show.
        for (std::size_t k = 0; k < total; ++k) S->muTail->r8data[k] = 1e300 + static_cast<double>(k) * 1e285;
    } else {
        S->muTail->i2data = static_cast<int16_t*>(std::malloc(total * sizeof(int16_t)));
        // Each short tells its block and place: sample 150 of the block beginning at 2.0 is 2150.
        // The sum must stay below 32768, which limits begin and the block size.
        for (std::size_t k = 0; k < total; ++k) S->muTail->i2data[k] = static_cast<int16_t>(k + 1000 * begin);
    }
}

// Stations are named S0, S1 and so on with a single digit, so n may be at most 10. Their order
// matters, since Demux gives the k-th channel to the k-th station.
SudsList* with_stations(int n) {
    SudsList* S = NewSudsList();
    for (int k = 0; k < n; ++k) {
        auto* c = static_cast<SUDS_STATIONCOMP*>(AddSudsListElement(S, 5));
        c->sc_name.st_name[0] = 'S';
        c->sc_name.st_name[1] = static_cast<char>('0' + k);
    }
    return S;
}

TEST(SudsContainer, NewElementsStartFromTheirTemplates) {
    SudsList* S = NewSudsList();
    // Ids without a structure to add give null and leave the list usable for the calls that
    // follow.
    for (int16_t id : {0, 2, 23, 24, 33}) EXPECT_EQ(AddSudsListElement(S, id), nullptr) << id;
    auto* t = static_cast<SUDS_DESCRIPTRACE*>(AddSudsListElement(S, 7));
    EXPECT_EQ(t->length, 0);
    EXPECT_EQ(t->datatype, '_');
    EXPECT_EQ(t->begintime, -2147472000.0);
    EXPECT_EQ(t->dt_name.inst_type, -32767);
    EXPECT_EQ(S->dtHead->i2data, nullptr);
    // Elements are appended: the head stays the first one added, the tail moves to the newest, and
    // its next is null.
    for (int k = 0; k < 3; ++k) static_cast<SUDS_EVENT*>(AddSudsListElement(S, 12))->number = k;
    EXPECT_EQ(S->evHead->str->number, 0);
    EXPECT_EQ(S->evTail->str->number, 2);
    EXPECT_EQ(S->evTail->next, nullptr);
    auto* d = static_cast<SUDS_DETECTOR*>(AddSudsListElement(S, 28));
    EXPECT_STREQ(d->dalgorithm, "__");
    EXPECT_EQ(static_cast<SUDS_COMMENT*>(AddSudsListElement(S, 20))->length, 0);
    EXPECT_EQ(static_cast<SUDS_TIMECORRECTION*>(AddSudsListElement(S, 30))->rate_correct, -32767.0f);
    FreeSuds(S);
    FreeSuds(nullptr);
}

TEST(SudsContainer, DemuxJoinsTheRunsOfEachChannel) {
    SudsList* S = with_stations(3);
    // Were this trace kept, the list would hold four traces after the call and not three.
    static_cast<SUDS_DESCRIPTRACE*>(AddSudsListElement(S, 7))->length = 5;  // read from the file: discarded
    add_block(S, 3, 100, 's', 1.0);
    add_block(S, 3, 100, 's', 2.0);
    ASSERT_EQ(Demux(S), 1);
    EXPECT_EQ(S->muHead, nullptr);
    ASSERT_EQ(length_of(S->dtHead), 3);
    const DTnode* t = S->dtHead->next;
    EXPECT_STREQ(t->str->dt_name.st_name, "S1");
    EXPECT_EQ(t->str->length, 200);
    EXPECT_EQ(t->str->begintime, 1.0);
    EXPECT_EQ(t->str->rate, 20.0f);
    // The second channel fills places 100 to 199 of each block, so its first sample is 1000 + 100
    // in the first block and 2000 + 100 in the second, which starts at index 100 of the joined
    // trace.
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(t->i2data[k], 1000 + 100 + k);
        EXPECT_EQ(t->i2data[100 + k], 2000 + 100 + k);
    }
    FreeSuds(S);

    // Blocks may differ in length. The joined trace has 100 + 50 samples, and the last one of the
    // second channel is place 50 + 49 of the second block, hence 2099.
    S = with_stations(2);
    add_block(S, 2, 100, 's', 1.0);
    add_block(S, 2, 50, 's', 2.0);
    ASSERT_EQ(Demux(S), 1);
    EXPECT_EQ(S->dtHead->str->length, 150);
    EXPECT_EQ(S->dtHead->next->i2data[149], 2000 + 50 + 49);
    FreeSuds(S);

    S = with_stations(1);
    add_block(S, 1, 4, 'd', 0.0);
    ASSERT_EQ(Demux(S), 1);
    // Exact equality is meant: the doubles are copied without conversion, and the expected value
    // is computed just as add_block did.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(S->dtHead->r8data[k], 1e300 + k * 1e285);
    FreeSuds(S);
}

TEST(SudsContainer, DemuxRefusesOrFillsWhatBlocksLack) {
    SudsList* S = with_stations(0);
    add_block(S, 3, 10, 's', 0.0);
    std::string out = printed([&] { EXPECT_EQ(Demux(S), 0); });
    EXPECT_EQ(out, "ERROR: No stationcomp structs so cannot demux traces.\n");
    EXPECT_EQ(S->dtHead, nullptr);
    FreeSuds(S);

    // A fourth station beyond the blocks' three channels gets zeros.
    S = with_stations(4);
    add_block(S, 3, 10, 's', 1.0);
    add_block(S, 3, 10, 's', 2.0);
    ASSERT_EQ(Demux(S), 1);
    // Traces follow the order of the stations, so the tail belongs to the fourth. It is as long as
    // the others, 10 + 10 samples, to keep all traces of equal length.
    const DTnode* fourth = S->dtTail;
    ASSERT_EQ(fourth->str->length, 20);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(fourth->i2data[k], 0);
    FreeSuds(S);

    // One trace has one sample type, so a short block followed by a double block is refused as a
    // whole.
    S = with_stations(1);
    add_block(S, 1, 10, 's', 0.0);
    add_block(S, 1, 10, 'd', 0.0);
    out = printed([&] { EXPECT_EQ(Demux(S), 0); });
    EXPECT_EQ(out, "ERROR: MuxData blocks of different sample types cannot be demultiplexed.\n");
    FreeSuds(S);

    S = with_stations(1);
    add_block(S, 1, 0, 's', 0.0);
    out = printed([&] { EXPECT_EQ(Demux(S), 0); });
    EXPECT_EQ(out, "ERROR: No data in muxdata structs so cannot demux traces.\n");
    FreeSuds(S);
}

// The two phase lookups are not inverses: code 73 gives PcPPKP, but that name leads back to 61.
// Lookups by name and by program letter distinguish case. What stands for no entry depends on the
// table: Phasecode and Instcode answer "Unknown", GetCharAuth and GetCharProg a dash, and
// Codephase 0.
TEST(SudsContainer, CodeTables) {
    EXPECT_STREQ(Phasecode(73), "PcPPKP");
    EXPECT_STREQ(Phasecode(999), "Unknown");
    EXPECT_EQ(Codephase("PcPPKP"), 61);
    EXPECT_EQ(Codephase("pcp"), 0);
    EXPECT_EQ(Codephase("none"), 0);
    EXPECT_EQ(Codephase("t"), 301);
    EXPECT_STREQ(Instcode(20), "Unknown");
    EXPECT_STREQ(Instcode(-32767), "Unknown");
    EXPECT_STREQ(Instcode(17), "STS-2");
    EXPECT_STREQ(GetCharAuth(6001), "-");
    EXPECT_STREQ(GetCharAuth(5300), "PASSCAL");
    EXPECT_STREQ(GetCharProg('H'), "-");
    EXPECT_STREQ(GetCharProg('h'), "HypoInverse");
    EXPECT_STREQ(GetCharMagType('x'), "Mb");
    EXPECT_STREQ(GetCharMagType('w'), "Mw");
}

// ---- Writer -------------------------------------------------------------

TEST(SudsWriter, RecordsByteForByte) {
    TempDir dir;
    SudsList* S = NewSudsList();
    AddSudsListElement(S, 29);
    const std::string ad = dir.file("ad.sud");
    ASSERT_EQ(WriteSudsfile(S, ad.c_str()), 1);
    const std::string b = bytes_of(ad);
    // The size is 12 bytes of tag and 12 of structure. The expected string needs its explicit
    // length because the literal contains zero bytes and would otherwise end at the first of them.
    ASSERT_EQ(b.size(), 24u);
    EXPECT_EQ(b.substr(0, 12), std::string("\x53\x36\x1d\x00\x0c\x00\x00\x00\x00\x00\x00\x00", 12));
    FreeSuds(S);

    S = NewSudsList();
    // The length counts the terminating null, so "abcd" needs 5.
    static_cast<SUDS_COMMENT*>(AddSudsListElement(S, 20))->length = 5;
    S->coTail->text = static_cast<char*>(std::malloc(5));
    std::memcpy(S->coTail->text, "abcd", 5);
    for (int k = 0; k < 2; ++k) {
        static_cast<SUDS_CHANSET*>(AddSudsListElement(S, 32))->entries = 2;
        // Only the first channel set gets an entry array. The second announces two entries without
        // holding any, and its record must still carry the same 40 bytes. The count sits in the
        // structure, the array of the same name on the node.
        if (k == 0) S->csTail->entries = static_cast<SUDS_CHANSETENTRY*>(std::calloc(2, sizeof(SUDS_CHANSETENTRY)));
    }
    const std::string co = dir.file("co.sud");
    ASSERT_EQ(WriteSudsfile(S, co.c_str()), 1);
    const std::string out = run("/usr/bin/python3 " + kCoder + " decode " + co + " | cut -d' ' -f1-3");
    EXPECT_EQ(out, "20 8 5\n32 21 40\n32 21 40\n");
    // The comment takes 12 + 8 + 5 = 25 bytes; each channel set takes its tag, 21 bytes of
    // structure and two entries of 20.
    EXPECT_EQ(bytes_of(co).size(), 25u + 2 * (12 + 21 + 40));
    FreeSuds(S);
}

// The type code, not the array that is filled, decides what is written: shorts under 'f' come out
// as floats, and floats under 's' as shorts cut toward zero, 2.7 to 2 and -2.7 to -2. An unknown
// code prints an error and leaves out that trace, yet the call still returns 1.
TEST(SudsWriter, SamplesInTheKindOfTheTypeCode) {
    TempDir dir;
    SudsList* S = NewSudsList();
    auto* f = static_cast<SUDS_DESCRIPTRACE*>(AddSudsListElement(S, 7));
    f->datatype = 'f';
    f->length = 2;
    S->dtTail->i2data = static_cast<int16_t*>(std::malloc(4));
    S->dtTail->i2data[0] = 1;
    S->dtTail->i2data[1] = -2;
    auto* s = static_cast<SUDS_DESCRIPTRACE*>(AddSudsListElement(S, 7));
    s->datatype = 's';
    s->length = 2;
    S->dtTail->r4data = static_cast<float*>(std::malloc(8));
    S->dtTail->r4data[0] = 2.7f;
    S->dtTail->r4data[1] = -2.7f;
    static_cast<SUDS_DESCRIPTRACE*>(AddSudsListElement(S, 7))->datatype = 'x';
    const std::string file = dir.file("dt.sud");
    int result = 0;
    const std::string msg = printed([&] { result = WriteSudsfile(S, file.c_str()); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(msg, "ERROR: Unknown datatype (x)\n");
    // A trace record begins with 76 bytes of tag and structure. The two floats stand at 76 and the
    // two shorts at 76 + 8 + 76 = 160, ending at 164, so a total of 164 shows that nothing of the
    // 'x' trace was written.
    const std::string out = run("/usr/bin/python3 -c \"import struct,sys; b=open('" + file +
                                "','rb').read(); print(len(b), struct.unpack_from('<2f', b, 76), "
                                "struct.unpack_from('<2h', b, 76+8+76))\"");
    EXPECT_EQ(out, "164 (1.0, -2.0) (2, -2)\n");
    FreeSuds(S);
    S = NewSudsList();
    EXPECT_EQ(printed([&] { EXPECT_EQ(WriteSudsfile(S, "/nonexistent/x.sud"), 0); }),
              "ERROR: Unable to open output file (/nonexistent/x.sud)\n");
    FreeSuds(S);
}

TEST(SudsWriter, WritesBackWhatWasRead) {
    TempDir dir;
    const std::string in = fixture(dir, "every");
    SudsList* S = ReadSUDSfile(in.c_str(), 0);
    ASSERT_NE(S, nullptr);
    const std::string out = dir.file("out.sud");
    ASSERT_EQ(WriteSudsfile(S, out.c_str()), 1);
    // Equality with the input means that neither the reader nor the writer dropped, reordered or
    // changed a field, including those that no other test looks at.
    EXPECT_EQ(bytes_of(out), bytes_of(in));
    EXPECT_EQ(run("/usr/bin/python3 " + kCoder + " check " + out), "same\n");
    // And the reader takes the written file as it took the first.
    SudsList* again = ReadSUDSfile(out.c_str(), 0);
    ASSERT_NE(again, nullptr);
    const std::string out2 = dir.file("out2.sud");
    ASSERT_EQ(WriteSudsfile(again, out2.c_str()), 1);
    EXPECT_EQ(bytes_of(out2), bytes_of(in));
    FreeSuds(again);
    FreeSuds(S);
}

// The structures announce samples, text and entries that their nodes don't hold. The writer has to
// fill the announced size with zeros, because the reader refuses a record whose data is shorter
// than its structure says, as the dtshort case shows.
TEST(SudsWriter, AnnouncedButMissingPartsAreZeros) {
    TempDir dir;
    SudsList* S = NewSudsList();
    auto* t = static_cast<SUDS_DESCRIPTRACE*>(AddSudsListElement(S, 7));
    t->datatype = 'l';
    t->length = 3;
    static_cast<SUDS_COMMENT*>(AddSudsListElement(S, 20))->length = 4;
    static_cast<SUDS_CHANSET*>(AddSudsListElement(S, 32))->entries = 1;
    const std::string file = dir.file("z.sud");
    ASSERT_EQ(WriteSudsfile(S, file.c_str()), 1);
    FreeSuds(S);
    S = ReadSUDSfile(file.c_str(), 0);
    ASSERT_NE(S, nullptr);
    ASSERT_NE(S->dtHead->i4data, nullptr);
    EXPECT_EQ(S->dtHead->i4data[2], 0);
    EXPECT_NE(S->csHead->entries, nullptr);
    EXPECT_EQ(S->coHead->str->length, 4);
    FreeSuds(S);
}

// ---- Loader ---------------------------------------------------------------

struct SudsLoad : ::testing::Test {
    // The workset has the name that the tests pass to sudsToCSSlist, so the loaded rows land in
    // the tree that tree() returns.
    void SetUp() override {
        tvCreateEmptyWorkset("w");
        tvMakeDefaultTree();
    }
    void TearDown() override { tvDeleteAllWorkSets(); }
    DBlist tree() { return tvGetDefaultTree(); }
};

TEST_F(SudsLoad, FileIntoRows) {
    TempDir dir;
    const std::string file = fixture(dir, "prompt");
    // The result counts the waveforms added. The number 1000 is the limit on waveforms in memory,
    // which TraceLimitKeepsTheFirstTraces reaches.
    ASSERT_EQ(sudsToCSSlist(file.c_str(), "w", 0, 1000, 0, 0.9), 2);
    DBlist t = tree();
    ASSERT_EQ(keb::testing::count<dbl_LIST_ORIGIN>(t), 1);
    const auto& o = *dblFirst<dbl_LIST_ORIGIN>(t)->element;
    EXPECT_DOUBLE_EQ(o.ml, 3.5);
    EXPECT_STREQ(o.etype, "qb");
    EXPECT_STREQ(o.auth, "QELB");
    EXPECT_STREQ(o.algorithm, "HypoInverse");
    EXPECT_EQ(keb::testing::count<dbl_LIST_EVENT>(t), 1);
    EXPECT_EQ(keb::testing::count<dbl_LIST_WFTAG>(t), 2);
    EXPECT_STREQ(dblFirst<dbl_LIST_WFTAG>(t)->element->tagname, "evid");
    EXPECT_EQ(keb::testing::count<dbl_LIST_SITE>(t), 2);
    EXPECT_EQ(keb::testing::count<dbl_LIST_SITECHAN>(t), 2);
    EXPECT_EQ(keb::testing::count<dbl_LIST_AFFILIATION>(t), 2);
    EXPECT_EQ(keb::testing::count<dbl_LIST_REMARK>(t), 2);
    EXPECT_STREQ(dblFirst<dbl_LIST_REMARK>(t)->element->remark, "Converted from SUDS format");
    EXPECT_DOUBLE_EQ(dblFirst<dbl_LIST_SITE>(t)->element->elev, 0.5);

    const auto* w = dblFirst<dbl_LIST_WFDISC>(t);
    EXPECT_STREQ(w->element->sta, "STA1");
    EXPECT_STREQ(w->element->chan, "z");
    EXPECT_STREQ(w->element->instype, "STS-2");
    EXPECT_DOUBLE_EQ(w->element->time, 1578618000.5);
    // The last of its four samples at 100 per second.
    EXPECT_DOUBLE_EQ(w->element->endtime, 1578618000.5 + 0.03);
    EXPECT_EQ(w->seis->i[1], -1.0f);
    EXPECT_EQ(w->seis->Cmplx, 0);
    // Only the file's name is kept here, without the directory that was passed in.
    EXPECT_STREQ(w->element->dfile, "prompt.sud");

    ASSERT_EQ(keb::testing::count<dbl_LIST_ARRIVAL>(t), 2);
    EXPECT_STREQ(dblFirst<dbl_LIST_ARRIVAL>(t)->element->iphase, "P");
    ASSERT_EQ(keb::testing::count<dbl_LIST_ASSOC>(t), 2);
    const auto& a = *dblFirst<dbl_LIST_ASSOC>(t)->element;
    const float stla = 11.0f, stlo = 20.0f, evla = 10.0f, evlo = 20.0f;
    float delta = 0, km = 0, az = 0, baz = 0;
    // The station goes in first and the event second. The row's seaz is then the returned baz and
    // its esaz the returned az; swapping the pairs of arguments would exchange them. Float inputs
    // are used so that the results match exactly.
    dbDelaz(&stla, &stlo, &evla, &evlo, &delta, &km, &az, &baz);
    EXPECT_EQ(a.delta, delta);
    EXPECT_EQ(a.seaz, baz);
    EXPECT_EQ(a.esaz, az);
    // The comparisons above use the same function on both sides, so this fixed value for one
    // degree of latitude checks the distance itself.
    EXPECT_NEAR(a.delta, 0.9967, 1e-3);
}

TEST_F(SudsLoad, TraceWithoutItsSamplesEndsTheLoad) {
    TempDir dir;
    const std::string file = fixture(dir, "announced");  // 2^28 samples announced, none held
    // Starting from -1 distinguishes a returned zero from a value that was never set.
    int added = -1;
    const std::string out = printed([&] { added = sudsToCSSlist(file.c_str(), "w", 0, 1000, 0, 0.9); });
    EXPECT_EQ(added, 0);
    EXPECT_EQ(out, "ERROR: " + file + ": trace BIG z (data format code 's'): Short datatype specified, but none found!\n");
    EXPECT_EQ(keb::testing::count<dbl_LIST_WFDISC>(tree()), 0);
}

TEST_F(SudsLoad, TraceLimitKeepsTheFirstTraces) {
    TempDir dir;
    // Rows already in the tree count toward the limit even when they are blank: 998 leave room for
    // two of the file's three traces.
    for (int k = 0; k < 998; ++k) dblCreateTableInstance(tree(), dbl_LIST_WFDISC);
    const std::string file = fixture(dir, "three");
    int added = 0;
    const std::string out = printed([&] { added = sudsToCSSlist(file.c_str(), "w", 0, 1000, 0, 0.9); });
    EXPECT_EQ(added, 2);
    EXPECT_EQ(out, "There are now 1000 waveforms in memory. Remainder will be skipped.\n");
    EXPECT_EQ(keb::testing::count<dbl_LIST_WFDISC>(tree()), 1000);
}

TEST_F(SudsLoad, SitesAreComparedByWholeName) {
    TempDir dir;
    const std::string file = fixture(dir, "sites");
    const std::string both = dir.file("both.sud");
    // A SUDS file is a plain sequence of tagged records with no header for the whole, so two files
    // joined by cat read as one.
    ASSERT_EQ(std::system(("cat " + file + " " + fixture(dir, "three") + " > " + both).c_str()), 0);
    ASSERT_EQ(sudsToCSSlist(both.c_str(), "w", 0, 1000, 0, 0.9), 3);
    // ABCD and ABCE differ in the last character alone and would merge if names were compared
    // shortened. XYZ appears with two components, which share one site row but need a sitechan row
    // each, giving 1 + 1 + 2.
    EXPECT_EQ(keb::testing::count<dbl_LIST_SITE>(tree()), 3);      // ABCD, ABCE, XYZ
    EXPECT_EQ(keb::testing::count<dbl_LIST_SITECHAN>(tree()), 4);  // XYZ z and n
}

}  // namespace
