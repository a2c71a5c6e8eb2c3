// Three-component station sets of MAT3C: grouping, the completeness and
// perpendicularity checks, which horizontal comes first, and the text and
// header layouts sent to the engine and taken back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridges/mat3c.h"
#include "bridges/mat3cset.h"
#include "datafile/header.h"

namespace keb {
namespace {

// A file that gives no t1 has the undefined value -12345, which means that its pick is not set.
struct File {
    const char* sta;
    float delta, cmpinc, cmpaz;
    float t1 = -12345.0f;
};

// Adds the files as MAT3C does, one current header after the other, trims
// the sets and returns what was printed.
std::string build(const std::vector<File>& files, std::vector<float>& data) {
    // Four samples a file, sized once before any address is taken. The sets keep pointers into
    // this vector, so the caller must keep it alive and unresized while it uses them.
    data.assign(files.size() * 4, 0.0f);
    // Drops the sets of the previous case, which would otherwise be counted with the new ones.
    matFreeChanSetList();
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < files.size(); ++i) {
        newhdr();
        sethdrtext(kmhdr.khdr[0], 1, files[i].sta);
        // The component name carries the index from 0, so file 3 is BH2.
        sethdrtext(kmhdr.khdr[0], 21, "BH" + std::to_string(i));
        *delta = files[i].delta;
        *cmpinc = files[i].cmpinc;
        *cmpaz = files[i].cmpaz;
        *t1 = files[i].t1;
        *npts = 4;
        *b = 0;
        // File numbers start at 1, while the index into files and data starts at 0.
        EXPECT_EQ(matAddToChanSet(static_cast<int>(i) + 1, 4, &data[4 * i]), 0);
    }
    // Sets can be judged only after the last file is in, since a missing component may still
    // arrive until then.
    matTrimSets();
    return testing::internal::GetCapturedStdout();
}

TEST(Mat3cSets, GroupingAndChecks) {
    const std::string notAt90 = "Horizontal components are not at 90 degrees.";
    struct Case {
        const char* what;
        std::vector<File> files;
        int sets;
        // Compared only when a set is left, so the -1 of the refused cases is never looked at.
        int reversed;      // of the first set left
        // Looked for anywhere in the output, so an empty string demands nothing. The angle printed
        // is the azimuth of the leading horizontal less 90: 98 gives 8, and 0 gives -90.
        std::string line;  // printed
    } cases[] = {
        {"vertical, north, east", {{"ABC", 1, 0, 0}, {"ABC", 1, 90, 0}, {"ABC", 1, 90, 90}}, 1, 1,
         "Reverse Orientation ... Rotation angle = -0.000000 \n"},
        {"vertical, east, north", {{"ABC", 1, 0, 0}, {"ABC", 1, 90, 90}, {"ABC", 1, 90, 0}}, 1, 0,
         "Normal Orientation  ... Rotation angle = -0.000000 \n"},
        {"0 and 180", {{"ABC", 1, 0, 0}, {"ABC", 1, 90, 0}, {"ABC", 1, 90, 180}}, 0, -1, notAt90},
        {"180 and 0", {{"ABC", 1, 0, 0}, {"ABC", 1, 90, 180}, {"ABC", 1, 90, 0}}, 0, -1, notAt90},
        {"100 and 0", {{"ABC", 1, 0, 0}, {"ABC", 1, 90, 100}, {"ABC", 1, 90, 0}}, 0, -1, notAt90},
        {"equal azimuths", {{"ABC", 1, 0, 0}, {"ABC", 1, 90, 30}, {"ABC", 1, 90, 30}}, 0, -1, notAt90},
        {"0 and 270", {{"ABC", 1, 0, 0}, {"ABC", 1, 90, 0}, {"ABC", 1, 90, 270}}, 1, 0,
         "Normal Orientation  ... Rotation angle = -90.000000 \n"},
        {"10 and 98", {{"ABC", 1, 0, 0}, {"ABC", 1, 90, 10}, {"ABC", 1, 90, 98}}, 1, 1,
         "Rotation angle = 8.000000"},
        {"second vertical",
         {{"ABC", 1, 0, 0}, {"ABC", 1, 90, 0}, {"ABC", 1, 90, 90}, {"ABC", 1, 0, 0}}, 1, 1,
         "Removing chanset ABC:    Not enough components. \n"},
        {"two sampling intervals",
         {{"ABC", 1, 0, 0}, {"ABC", 2, 90, 0}, {"ABC", 1, 90, 0}, {"ABC", 2, 90, 90}, {"ABC", 1, 90, 90},
          {"ABC", 2, 0, 0}},
         2, 1, ""},
        {"other inclination left out", {{"ABC", 1, 45, 0}, {"ABC", 1, 0, 0}, {"ABC", 1, 90, 0}, {"ABC", 1, 90, 90}},
         1, 1, ""},
    };
    std::vector<float> data;
    // Horizontals 88 degrees apart (10 and 98) still pass as perpendicular, while 100 apart do
    // not. A second vertical does not join the full set but opens another of the same name, which
    // is removed as incomplete. Files of one station with different sampling intervals form
    // separate sets, even when they arrive interleaved.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = build(c.files, data);
        EXPECT_EQ(matGetNumStationSets(), c.sets) << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        if (c.sets > 0) {
            EXPECT_EQ(matFirstStationSet()->reversed, c.reversed);
            EXPECT_EQ(matFirstStationSet()->name, "ABC");
        }
    }
    // Done while data still exists, because the sets of the last case point into it.
    matFreeChanSetList();
}

TEST(Mat3cSets, ComponentOrderInSinglePrecision) {
    // Antiparallel horizontals: s is just above 0 in single precision.
    EXPECT_EQ(matCheckComponentOrder(0, 180), 0);
    // A result of 1 puts the second horizontal first. The two orders of an antiparallel pair
    // differ because the value tested is not exactly 0; equal azimuths give 1 in either order.
    EXPECT_EQ(matCheckComponentOrder(180, 0), 1);
    EXPECT_EQ(matCheckComponentOrder(30, 30), 1);
    EXPECT_EQ(matCheckComponentOrder(90, 0), 0);
    EXPECT_EQ(matCheckComponentOrder(0, 90), 1);
}

TEST(Mat3cSets, AutoModeNeedsThePick) {
    const Mat3cSettings saved = cmmat3c;
    cmmat3c.doAuto = 1;
    // With this reference each file must have T1 set before it can join a set.
    cmmat3c.reference = 3;  // T1
    std::vector<float> data;
    const std::string out =
        build({{"ABC", 1, 0, 0, 5}, {"ABC", 1, 90, 0, 5}, {"ABC", 1, 90, 90}, {"ABC", 1, 90, 90, 6}}, data);
    EXPECT_NE(out.find("Pick Not Set \n"), std::string::npos);
    ASSERT_EQ(matGetNumStationSets(), 1);
    EXPECT_EQ(matGetCompIndex(matFirstStationSet(), 2), 4);  // file 3 joined no set
    cmmat3c = saved;
    matFreeChanSetList();
}

TEST(Mat3cSets, LayoutsAndWritingBack) {
    std::vector<float> data;
    build({{"ABC", 0.5f, 0, 0}, {"ABC", 0.5f, 90, 30}, {"ABC", 0.5f, 90, 120}}, data);
    ASSERT_EQ(matGetNumStationSets(), 1);
    // 120 comes first: rotation angle -30; selector 1 is file 3.
    int len = 0;
    // File 3 starts at sample (3 - 1) * 4 = 8, and the address is that of the caller's data, not
    // of a copy.
    EXPECT_EQ(matGetSeisPntr(1, 1, &len), &data[8]);
    EXPECT_EQ(len, 4);
    // The arguments are the component, 0 to 2, and the set, from 1. Set 2 does not exist here, and
    // component 3 is one past the last; both give null.
    EXPECT_EQ(matGetSeisPntr(0, 2, &len), nullptr);
    EXPECT_EQ(matGetSeisPntr(3, 1, &len), nullptr);
    double v[28];
    matCopyHeaderValues(1, 1, v);
    EXPECT_EQ(v[0], 0.5);
    EXPECT_EQ(v[1], 4);
    EXPECT_EQ(v[22], 120);
    // The rotation angle is 90 less the leading azimuth, 90 - 120 = -30, the opposite sign to the
    // one printed when the sets are trimmed.
    EXPECT_EQ(v[23], -30);

    // One byte more than the layout, all zero, so that strlen below reaches the full length only
    // if no zero is left inside the text.
    char text[MAT3C_NCHARS + 1] = {};
    matCopyStrings(1, 1, text);
    EXPECT_EQ(std::string(text, 24), "ABC     BH2             ");
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(MAT3C_NCHARS));  // no NUL left

    // Back: picks, user values, CMPAZ and texts reach the header; NPTS, B and
    // the reference time do not.
    v[1] = 3;
    v[2] = 50;
    v[6] = 1.5;
    v[25] = 7.25;  // user3
    v[16] = 1999;
    v[22] = 121;
    // This changes only what the set holds; the current header gets the values through
    // matUpdateFromChanSet, one file at a time.
    matCopyToHeader(1, 1, v);
    std::memcpy(text + 24, "KAKAKAKA", 8);
    std::memcpy(text + 120, "P9      ", 8);
    matCopyStringsToHeader(1, 1, text);
    // Empties the header, so what is read below can have come only from the set. The undefined
    // NPTS, B and year show that the changed v[1], v[2] and v[16] were not taken over.
    newhdr();
    // Takes the file number, not the component: component 1 of this set is file 3.
    matUpdateFromChanSet(3);
    EXPECT_EQ(*t0, 1.5f);
    EXPECT_EQ(*user3, 7.25f);
    EXPECT_EQ(*cmpaz, 121.0f);
    EXPECT_EQ(*npts, -12345);
    EXPECT_EQ(*b, -12345.0f);
    EXPECT_EQ(*nzyear, -12345);
    EXPECT_STREQ(ka, "KAKAKAKA");
    EXPECT_STREQ(kt9, "P9      ");
    // A file in no set is left alone.
    newhdr();
    matUpdateFromChanSet(9);
    EXPECT_EQ(*t0, -12345.0f);
    matFreeChanSetList();
    EXPECT_EQ(matGetNumStationSets(), 0);
    EXPECT_EQ(matGetMaxDataLen(), 0);
}

TEST(Mat3cPath, ScriptDirectoryAndBazFile) {
    // The root directory is refused although it exists.
    EXPECT_EQ(InvalidMatlabPath("/"), 1);
    EXPECT_EQ(InvalidMatlabPath("/no/such/dir"), 1);
    // A slash is put in only where the directory does not already end in one.
    EXPECT_EQ(matBazFile("/x/"), "/x/BAZ.m");
    EXPECT_EQ(matBazFile("/x"), "/x/BAZ.m");
}

}  // namespace
}  // namespace keb
