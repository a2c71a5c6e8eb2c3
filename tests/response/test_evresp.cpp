// The RESP gateway with a counting evaluator in place of the real one:
// what it asks for (frequencies, names, date and time) and what it does
// with the answer (interpolation above 65536 frequencies, the scale).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/header.h"
#include "response/evresp.h"
#include "runtime/fixedtext.h"

namespace keb {
namespace {

// One request as the gateway made it. Strings and frequencies are copied, so they stay valid after
// the gateway has released its own; file tells only whether a file name was passed.
struct Call {
    std::string station, channel, network, locid, datetime;
    std::vector<double> freqs;
    bool file = false;
};
// Grows by one entry per request until cleared, so a test that looks at calls[0] has to clear it
// before each gateway call.
std::vector<Call> calls;

// Answers f - i f at each frequency f, so interpolation is exact.
response* counting(const char* sta, const char* cha, const char* net, const char* loc, const char* dt, const char*,
                   const char* file, double* freqs, int n, const char*, const char*, int, int, int) {
    calls.push_back({sta, cha, net, loc, dt, std::vector<double>(freqs, freqs + n), file != nullptr});
    // The zeroed allocation leaves the fields that are not set here at 0 or null.
    auto* r = static_cast<response*>(std::calloc(1, sizeof(response)));
    r->nfreqs = n;
    r->rvec = static_cast<evresp_complex*>(std::calloc(static_cast<size_t>(n), sizeof(evresp_complex)));
    for (int k = 0; k < n; ++k) r->rvec[k] = {freqs[k], -freqs[k]};
    return r;
}

// Puts the counting evaluator behind the gateway and fills the header with known names and a known
// time, so that what a request contains can be traced to either the header or an option.
class Gateway : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        evrespCall = counting;
        // Options set by an earlier test would otherwise take precedence over the header values
        // below.
        clearEVRESPstrucs();
        setfield(kstnm, 9, "STA");
        setfield(kcmpnm, 9, "BHZ");
        setfield(knetwk, 9, "XX");
        // This is the header's mark for an undefined value; the gateway then asks for location
        // "*".
        setfield(khole, 9, "-12345");
        *nzyear = 2020;
        *nzjday = 45;
        *nzhour = 13;
        *nzmin = 5;
        *nzsec = 7;
        *idep = 7;
    }
    // The tests here swap the evaluator, one of them for a lambda that answers null, so the real
    // one is put back.
    void TearDown() override { evrespCall = evresp; }
};

TEST_F(Gateway, AsksForAtMost65536FrequenciesAndInterpolatesBeyond) {
    // The two sizes lie on either side of the limit. For 65537 the 65536 requested frequencies
    // still run up to 65536 * 0.01 = 655.36 Hz, so they are spaced slightly wider than df and the
    // values between them are interpolated.
    for (int nfreq : {65536, 65537}) {
        calls.clear();
        const double df = 0.01;
        std::vector<double> re(static_cast<size_t>(nfreq)), im(static_cast<size_t>(nfreq));
        float scale = 1.0f;
        ASSERT_EQ(EvrespGateway(nfreq, df, re.data(), im.data(), &scale, nullptr), 0);
        ASSERT_EQ(calls.size(), 1u);
        const auto& f = calls[0].freqs;
        ASSERT_EQ(f.size(), 65536u) << nfreq;
        EXPECT_NEAR(f.back(), (nfreq - 1) * df, 1e-6);
        // The prime stride 997 samples the whole range at varied positions between the requested
        // frequencies without testing each one.
        for (int k = 0; k < nfreq; k += 997) {
            EXPECT_NEAR(re[static_cast<size_t>(k)], k * df, 1e-6) << nfreq << " " << k;
            EXPECT_NEAR(im[static_cast<size_t>(k)], -k * df, 1e-6);
        }
        // The last index is no multiple of 997, so the loop above misses it; the end of the range
        // is checked here.
        EXPECT_NEAR(re.back(), f.back(), 1e-9);
    }
}

// The same scale variable goes through both calls: direction 0 takes it from 1 to 1e9, and
// direction 1 must bring it back to 1. The header's idep keeps the 7 from SetUp.
TEST_F(Gateway, ScaleIsOneAfterBothSidesAndIdepIsLeftAlone) {
    float scale = 1.0f;
    double re[4], im[4];
    setTransferDirection(0);
    ASSERT_EQ(EvrespGateway(4, 1.0, re, im, &scale, nullptr), 0);
    EXPECT_FLOAT_EQ(scale, 1e9f);
    setTransferDirection(1);
    ASSERT_EQ(EvrespGateway(4, 1.0, re, im, &scale, nullptr), 0);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    EXPECT_EQ(*idep, 7);
}

// An option wins over the header, and date and time fall back separately: a date given alone still
// takes 13:5:7 from the header. The day is padded to three digits, as in 7 to 007, while hour,
// minute and second are written without padding.
TEST_F(Gateway, NamesDateAndTimeFromOptionsOrHeader) {
    struct Case {
        const char* time;
        const char* date;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "2020,045,13:5:7"},
        {"8:30:0", nullptr, "2020,045,8:30:0"},
        {"08:30:00", nullptr, "2020,045,8:30:0"},  // decimal, leading zeros or not
        {"09:09:09", "2007/080", "2007,080,9:9:9"},
        {"0x10:0:0", nullptr, "2020,045,13:5:7"},  // no base prefix: not a time
        {nullptr, "1998/7", "1998,007,13:5:7"},
        {nullptr, "1998/045", "1998,045,13:5:7"},
    };
    for (const auto& c : cases) {
        calls.clear();
        // Without this the time or date of one case would still be set in the next.
        clearEVRESPstrucs();
        if (c.time) setTime(c.time, 0);
        if (c.date) setDate(c.date, 0);
        double re[2], im[2];
        float scale = 1.0f;
        ASSERT_EQ(EvrespGateway(2, 1.0, re, im, &scale, nullptr), 0);
        EXPECT_EQ(calls[0].datetime, c.expected);
        EXPECT_EQ(calls[0].locid, "*");  // KHOLE undefined
        EXPECT_EQ(calls[0].station, "STA");
        EXPECT_EQ(calls[0].network, "XX");
    }
    calls.clear();
    clearEVRESPstrucs();
    // Blanks around the name are dropped before the request.
    char sta[] = "  OTHER ";
    setStationName(sta, 0);
    char loc[] = "10";
    setLocidName(loc, 0);
    double re[2], im[2];
    float scale = 1.0f;
    ASSERT_EQ(EvrespGateway(2, 1.0, re, im, &scale, nullptr), 0);
    EXPECT_EQ(calls[0].station, "OTHER");
    EXPECT_EQ(calls[0].locid, "10");
    // The setters above were given 0 as their second argument, so a query with 1 there finds
    // nothing set.
    EXPECT_EQ(isSet(1, 0), 1);
    EXPECT_EQ(isSet(1, 1), 0);
    EXPECT_EQ(isSet(6, 0), 0);
}

TEST_F(Gateway, OverlongNamesAndNoResponseGive2118) {
    // Ten characters are too many for a station name, and the gateway gives up before it asks the
    // evaluator.
    char sta[] = "ABCDEFGHIJ";
    setStationName(sta, 0);
    double re[2] = {1, 1}, im[2] = {0, 0};
    float scale = 1.0f;
    EXPECT_EQ(EvrespGateway(2, 1.0, re, im, &scale, nullptr), 2118);
    EXPECT_TRUE(calls.empty());
    // Clears the long name, which would otherwise cause the same 2118 and hide the case of an
    // evaluator without an answer.
    clearEVRESPstrucs();
    evrespCall = [](const char*, const char*, const char*, const char*, const char*, const char*, const char*,
                    double*, int, const char*, const char*, int, int, int) -> response* { return nullptr; };
    EXPECT_EQ(EvrespGateway(2, 1.0, re, im, &scale, nullptr), 2118);
    // A failed call leaves the scale and the caller's spectrum as they were.
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(re[0], 1.0);
}

}  // namespace
}  // namespace keb

namespace keb {
namespace {

// A one-stage RESP epoch: gain g on a pole-free A stage, units u.
std::string epoch(const char* loc, const char* start, const char* end, double g, const char* u = "M") {
    char text[1024];
    // The arguments follow the order of the text, so the units come before the gain. With A0 at 1
    // and no poles or zeros, the response at 0 Hz is the gain itself, before any conversion of
    // units.
    std::snprintf(text, sizeof text,
                  "B050F03     Station:     STA\nB050F16     Network:     XX\nB052F03     Location:    %s\n"
                  "B052F04     Channel:     BHZ\nB052F22     Start date:  %s\nB052F23     End date:    %s\n"
                  "B053F03     Transfer function type:                A\n"
                  "B053F04     Stage sequence number:                 1\n"
                  "B053F05     Response in units lookup:              %s - x\n"
                  "B053F07     A0 normalization factor:               1.0\n"
                  "B058F03     Stage sequence number:                 1\n"
                  "B058F04     Gain:                                  %g\n",
                  loc, start, end, u, g);
    return text;
}

// Runs the real evaluator in a temporary working directory of its own, because a call without a
// file name looks for RESP files in the current directory.
class Evaluator : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char templ[] = "/tmp/kebrespXXXXXX";
        dir = mkdtemp(templ);
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // Leaves the directory before it is deleted; the next test needs a valid current path.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    static void write(const char* name, const std::string& text) {
        std::FILE* f = std::fopen(name, "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    // The real part at 0 Hz of what evresp gives, or -1 for no response.
    static double gain(const char* loc, const char* when, const char* file) {
        double f[1] = {0.0};
        response* r = evresp("STA", "BHZ", "XX", loc, when, "DIS", file, f, 1, "CS", nullptr, -1, 0, 0);
        // The value is taken before the response is released. The gains used here are positive, so
        // -1 cannot be mistaken for one.
        const double g = r ? r->rvec[0].real : -1.0;
        free_response(r);
        return g;
    }
    std::string dir;
    std::filesystem::path old;
};

TEST_F(Evaluator, FirstMatchingEpochInFileOrderAndFilesInNameOrder) {
    // The two epochs overlap from 2005 to 2010, and their gains 2 and 3 tell which one was used.
    write("one", epoch("00", "2000,001", "2010,001", 2.0) + epoch("00", "2005,001", "No Ending Time", 3.0));
    EXPECT_EQ(gain("00", "2007,010,1:2:3", "one"), 2.0);   // both hold it: the first
    EXPECT_EQ(gain("00", "2010,001,0:0:0", "one"), 3.0);   // the end is outside its epoch
    EXPECT_EQ(gain("0?", "2030,001,0:0:0", "one"), 3.0);   // open end
    EXPECT_EQ(gain("00", "1999,365,0:0:0", "one"), -1.0);  // before every epoch
    EXPECT_EQ(gain("10", "2007,001,0:0:0", "one"), -1.0);
    // Location 10 is written first, so the answer 4 for "*" shows that names decide and not the
    // order of creation.
    write("RESP.XX.STA.10.BHZ", epoch("10", "2000,001", "No Ending Time", 5.0));
    write("RESP.XX.STA.00.BHZ", epoch("00", "2000,001", "No Ending Time", 4.0));
    EXPECT_EQ(gain("*", "2007,001,0:0:0", nullptr), 4.0);
    EXPECT_EQ(gain("10", "2007,001,0:0:0", nullptr), 5.0);
}

TEST_F(Evaluator, UnitsOtherThanGroundMotionGiveNoResponse) {
    // The location code selects the epoch: 00 has a gain of 2 per centimetre, which is 200 per
    // metre, and 01 is in pressure units, which cannot become displacement.
    write("u", epoch("00", "2000,001", "No Ending Time", 2.0, "CM") +
                   epoch("01", "2000,001", "No Ending Time", 2.0, "PA"));
    EXPECT_DOUBLE_EQ(gain("00", "2007,001,0:0:0", "u"), 200.0);  // per metre, not per centimetre
    EXPECT_EQ(gain("01", "2007,001,0:0:0", "u"), -1.0);
}

}  // namespace
}  // namespace keb
