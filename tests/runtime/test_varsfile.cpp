// Vars files: the exact big-endian bytes of a written list, conversion of
// every value type, round trips, and the refusal of damaged files with the
// lists in memory left as they were.
#include "test_vars_fixture.h"

namespace keb {
namespace {

using VarsFiles = VarsStoreTest;

// The file of a "blackboard" list of 128 words holding NUMERROR = "0".
const char* const EXAMPLE =
    "56 41 52 53  00 00 00 01  00 44 00 7b  62 6c 61 63 "
    "6b 62 6f 61  72 64 20 20  00 c2 00 00  4e 55 4d 45 "
    "52 52 4f 52  30 20 20 20  00 00 00 75  4e 49 4c 20";

TEST_F(VarsFiles, TheBlackboardExampleByteForByte) {
    int nerr = -1;
    setbbv("NUMERROR", "0", &nerr, 8, 1);
    ASSERT_EQ(nerr, 0);
    ASSERT_EQ(save("blackboard"), 0);
    std::string bytes = slurp("blackboard");
    // Two header words and the 128 words of the list.
    ASSERT_EQ(bytes.size(), 130u * 4);
    std::string head = frombytes(EXAMPLE);
    EXPECT_EQ(hexbytes(bytes.substr(0, head.size())), hexbytes(head));
    // The example covers 12 of the 130 words; the remaining 118 are the zero-filled value of the
    // end entry.
    EXPECT_EQ(bytes.substr(head.size()), std::string(118 * 4, '\0'));

    // Read back, it restores every entry.
    auto before = listwords("blackboard");
    // Dropped first, so that what is compared below can come only from the file.
    ASSERT_EQ(drop("blackboard"), 0);
    int node = 0;
    ASSERT_EQ(load("blackboard", &node), 0);
    EXPECT_EQ(listwords("blackboard"), before);
    // The end entry's descriptor is word 10 of the file, and list indexes start after the two
    // header words: 10 - 2 = 8.
    EXPECT_EQ(cmvars.varsnilindex[node], 8);
    char value[9];
    getbbv("NUMERROR", value, &nerr, 8, 8);
    EXPECT_EQ(nerr, 0);
    // The one-character value is blank-filled to the 8 characters asked for.
    EXPECT_EQ(std::string(value), "0       ");
}

// Native words holding the given bytes of a typed array.
template <typename T>
std::vector<uint32_t> native(std::initializer_list<T> values) {
    // Rounded up to whole words with zeros behind the data: three 16-bit values take 6 bytes, so
    // (6 + 3) / 4 = 2 words, the last two bytes zero.
    std::vector<uint32_t> w((values.size() * sizeof(T) + 3) / 4, 0);
    std::memcpy(w.data(), std::data(values), values.size() * sizeof(T));
    return w;
}

TEST_F(VarsFiles, EachTypeIsBigEndianOnDisk) {
    struct Case {
        int type;
        std::vector<uint32_t> words;
        std::string bytes;
    };
    // The unit that is swapped depends on the type: 4 bytes for integers and reals, 8 for doubles,
    // 2 for shorts, none for bytes and characters. A complex value is swapped as two separate
    // numbers, and type 20, which has no name here, as plain 32-bit words.
    const std::vector<Case> cases = {
        {VALUEINTEGER, native<int32_t>({0x01020304, -2}), "01 02 03 04 ff ff ff fe"},
        {VALUEUINTEGER, native<uint32_t>({0xFFFFFFFEu}), "ff ff ff fe"},
        {VALUEREAL, native<float>({1.0f, -2.5f}), "3f 80 00 00 c0 20 00 00"},
        {VALUEDOUBLE, native<double>({1.0}), "3f f0 00 00 00 00 00 00"},
        {VALUECOMPLEX, native<float>({1.0f, 2.0f}), "3f 80 00 00 40 00 00 00"},
        {VALUEDCOMPLEX, native<double>({1.0, -2.0}),
         "3f f0 00 00 00 00 00 00 c0 00 00 00 00 00 00 00"},
        {VALUESHORT, native<int16_t>({0x0102, -2}), "01 02 ff fe"},
        {VALUEUSHORT, native<uint16_t>({0x0A0B, 0x0C0D, 0x0102}), "0a 0b 0c 0d 01 02 00 00"},
        {VALUEBYTE, native<uint8_t>({1, 2, 3, 4, 5}), "01 02 03 04 05 00 00 00"},
        {VALUEUBYTE, native<uint8_t>({0xF0, 0x0F, 0x00, 0x01}), "f0 0f 00 01"},
        {VALUESTRING, native<char>({'a', 'b', 'c', 'd', 'e', ' ', ' ', ' '}),
         "61 62 63 64 65 20 20 20"},
        {VALUECHAR, native<char>({'x', 'y', 'z', '!'}), "78 79 7a 21"},
        {VALUELOGICAL, native<int32_t>({0, 1}), "00 00 00 00 00 00 00 01"},
        {VALUELIST, native<int32_t>({5}), "00 00 00 05"},
        {VALUEDATABLOCK, native<float>({0.5f}), "3f 00 00 00"},
        {20, native<int32_t>({0x01020304}), "01 02 03 04"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(create("t", 32), 0);
        ASSERT_EQ(putwords("t", "V", c.type, c.words), 0);
        ASSERT_EQ(save("t"), 0);
        std::string bytes = slurp("t");
        // Header 2 words, own entry 2, V's descriptor and name 2.
        EXPECT_EQ(hexbytes(bytes.substr(24, c.words.size() * 4)), c.bytes) << "type " << c.type;
        // Without this drop the words read below could be the ones still in memory.
        ASSERT_EQ(drop("t"), 0);
        ASSERT_EQ(load("t"), 0);
        int nerr = -1;
        EXPECT_EQ(getwords("t", "V", c.type, &nerr), c.words) << "type " << c.type;
        // Frees the name for the next case, which creates "t" again.
        ASSERT_EQ(drop("t"), 0);
    }
}

TEST_F(VarsFiles, RoundTripKeepsWordsLengthAndEnd) {
    ASSERT_EQ(create("mixed", 40), 0);
    ASSERT_EQ(puttext("mixed", "TEXT", "some text value"), 0);
    ASSERT_EQ(putwords("mixed", "INTS", VALUEINTEGER, native<int32_t>({1, -1, 1 << 30})), 0);
    ASSERT_EQ(putwords("mixed", "D", VALUEDOUBLE, native<double>({3.25, -1e300})), 0);
    ASSERT_EQ(putwords("mixed", "SUB", VALUELIST, {0}), 0);
    ASSERT_EQ(puttext("mixed", "GROW", std::string(200, 'g')), 0);  // grows the list
    int node = node_of("mixed");
    auto words = listwords("mixed");
    // Taken after the last put: the 200 characters of GROW alone need 50 words, more than the 40
    // the list was created with.
    int length = cmvars.varslength[node];
    int nil = cmvars.varsnilindex[node];
    ASSERT_EQ(save("mixed"), 0);
    EXPECT_EQ(std::filesystem::file_size("mixed"), static_cast<uintmax_t>(2 + length) * 4);
    ASSERT_EQ(load("mixed", &node), 0);  // replaces the list in memory
    EXPECT_EQ(listwords("mixed"), words);
    EXPECT_EQ(cmvars.varslength[node], length);
    EXPECT_EQ(cmvars.varsnilindex[node], nil);
    int count = 0;
    // A positive varsindex marks a slot in use. Any slot but the loaded one that still carries the
    // name would be a leftover of the replaced list.
    for (int n = 1; n <= cmvars.numvars; ++n)
        if (cmvars.varsindex[n] > 0 && n != node && std::string(kmvars.varsname[n], 5) == "mixed") ++count;
    EXPECT_EQ(count, 0);  // one list of that name

    // The shortest list: 8 words, a file of 10.
    ASSERT_EQ(create("s", 8), 0);
    ASSERT_EQ(save("s"), 0);
    EXPECT_EQ(std::filesystem::file_size("s"), 40u);
    ASSERT_EQ(drop("s"), 0);
    ASSERT_EQ(load("s"), 0);
}

TEST_F(VarsFiles, AValueOf65537WordsRoundTrips) {
    // The list starts far smaller than the value, so putting WAVE also has to grow it.
    ASSERT_EQ(create("huge", 128), 0);
    std::vector<uint32_t> values(65537);
    // The odd multiplier gives a different word at each index, so lost or shifted words show up;
    // word 1 is 0x9e3779b1, seen in the file below.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint32_t>(i * 2654435761u);
    ASSERT_EQ(putwords("huge", "WAVE", VALUEINTEGER, values), 0);
    ASSERT_EQ(puttext("huge", "NOTE", "after"), 0);
    ASSERT_EQ(save("huge"), 0);
    std::string bytes = slurp("huge");
    // WAVE's descriptor: two words, the second value words - 1 = 65536.
    size_t at = (2 + 2 + 1) * 4;  // header, own entry's two words, its name
    EXPECT_EQ(hexbytes(bytes.substr(at, 12)), "01 01 00 00 00 01 00 00 57 41 56 45");
    EXPECT_EQ(hexbytes(bytes.substr(at + 12, 8)), "00 00 00 00 9e 37 79 b1");
    ASSERT_EQ(drop("huge"), 0);
    ASSERT_EQ(load("huge"), 0);
    int nerr = -1;
    EXPECT_EQ(getwords("huge", "WAVE", VALUEINTEGER, &nerr), values);
    // NOTE lies behind WAVE, so finding it shows that the long entry is stepped over by its full
    // size.
    EXPECT_EQ(gettext("huge", "NOTE", &nerr), "after");
}

TEST_F(VarsFiles, ReadingUnderAnotherNameKeepsTheOwnEntry) {
    ASSERT_EQ(save("blackboard"), 0);
    std::filesystem::copy_file("blackboard", "other");
    int node = 0;
    ASSERT_EQ(load("other", &node), 0);
    // The name follows the one-word descriptor, blank-filled to three words. It still reads
    // "blackboard" although the list was loaded as "other".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vlistwords(node) + 1), 12), "blackboard  ");
}

TEST_F(VarsFiles, WritingNamesAndModes) {
    int nerr = -1;
    writevfile("missing", 8, " ", &nerr);
    EXPECT_EQ(nerr, 1203);
    // The missing list is reported before a file is created.
    EXPECT_FALSE(exists("missing"));
    writevfile("blackboard", 11, "saved.bbf", &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_TRUE(exists("saved.bbf"));
    // A file created with mode 0666 under this mask ends up as 0666 & ~027 = 0640. The mask holds
    // for the whole process, so it is put back right after the write.
    mode_t old = ::umask(027);
    writevfile("blackboard", 11, "masked", &nerr);
    ::umask(old);
    EXPECT_EQ(std::filesystem::status("masked").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    writevfile("blackboard", 11, "no/such/dir/file", &nerr);
    EXPECT_EQ(nerr, 101);
}

TEST_F(VarsFiles, DamagedFilesAreRefusedAndMemoryStaysAsItWas) {
    // A sound file of 130 words, 520 bytes; each case below damages one thing in it.
    const std::string good = frombytes(EXAMPLE) + std::string(118 * 4, '\0');
    auto patched = [&](size_t word, const char* hex) {
        // The word number counts from the start of the file, header included, and the replacement
        // keeps the file's size.
        std::string b = good;
        std::string w = frombytes(hex);
        b.replace(word * 4, w.size(), w);
        return b;
    };
    struct Case {
        std::string what;
        std::string bytes;
        int nerr;
        std::string line;  // the reason line of the message
    };
    // The low half of a descriptor is its number of value words less one. An entry with 0xc8
    // claims 201 words in a list of 128. A first entry with 3 makes the list 1 + 3 + 4 = 8 words
    // long, so the end entry's descriptor at index 8 lies just outside; with 0 it is 5 words, and
    // the name of NUMERROR is cut off.
    const std::vector<Case> cases = {
        {"id", patched(0, "56 41 52 58"), 1208, "VARS id is incorrect."},
        {"version 2", patched(1, "00 00 00 02"), 1208, "VARS version number is incorrect."},
        {"first entry", patched(2, "00 c4 00 7b"), 1208, "First VARS entry or data list is missing."},
        {"6 words", good.substr(0, 24), 114, ""},
        {"9 words", good.substr(0, 36), 114, ""},
        {"truncated list", good.substr(0, 400), 114, ""},
        {"one word short", good.substr(0, 516), 114, ""},
        {"entry past the end", patched(6, "00 c2 00 c8"), 1208,
         "VARS entries run past the end of the list."},
        {"no end entry", patched(10, "00 c0 00 75"), 1208, "VARS entries run past the end of the list."},
        {"list too short", patched(2, "00 44 00 00"), 1208, "VARS entries run past the end of the list."},
        {"enormous list", patched(2, "00 45 00 00 ff ff ff f0"), 1208,
         "VARS entries run past the end of the list."},
        {"descriptor past the end", patched(2, "00 44 00 03"), 1208,
         "VARS entries run past the end of the list."},
    };
    ASSERT_EQ(create("bbfile", 64), 0);
    // The sub-list is there to show that a refused file does not remove sub-lists either.
    ASSERT_EQ(create("bbfile.sub", 16), 0);
    ASSERT_EQ(puttext("bbfile", "KEEP", "me"), 0);
    auto before = listwords("bbfile");
    int lists = 0;
    // Counts the slots in use, to be compared after each refused file.
    for (int n = 1; n <= cmvars.numvars; ++n) lists += cmvars.varsindex[n] > 0;
    for (const Case& c : cases) {
        spit("bbfile", c.bytes);
        // Otherwise the message of the case before could pass for this one's.
        clrmsg();
        int node = -1;
        EXPECT_EQ(load("bbfile", &node), c.nerr) << c.what;
        EXPECT_EQ(node, 0) << c.what;
        EXPECT_EQ(cmmsg.msgnum, c.nerr) << c.what;
        // Cases that expect 114 give no reason line, so only their number is checked.
        if (!c.line.empty()) { EXPECT_EQ(msgline(1), c.line) << c.what; }
        EXPECT_EQ(listwords("bbfile"), before) << c.what;
        EXPECT_NE(node_of("bbfile.sub"), 0) << c.what;
        int now = 0;
        for (int n = 1; n <= cmvars.numvars; ++n) now += cmvars.varsindex[n] > 0;
        // A higher count would mean that a half-read list was left behind.
        EXPECT_EQ(now, lists) << c.what;
    }
    // The sound file replaces the list and its sub-lists.
    spit("bbfile", good);
    ASSERT_EQ(load("bbfile"), 0);
    EXPECT_EQ(node_of("bbfile.sub"), 0);
    int nerr = 0;
    EXPECT_EQ(gettext("bbfile", "NUMERROR", &nerr), "0");
    // KEEP belonged to the replaced list, so it must now be reported as not found.
    gettext("bbfile", "KEEP", &nerr);
    EXPECT_EQ(nerr, 1201);
}

}  // namespace
}  // namespace keb
