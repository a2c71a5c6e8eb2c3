// The graphics layer set up as at program start, with recording devices in
// slots 2 (the KGF file's properties, named "KGF") and 3 (the X11 window's,
// named "XWINDOWS"); every call the devices receive is in calllog().
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "graphics/ctable.h"
#include "graphics/drivers.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "recording_device.h"
#include "runtime/messages.h"

namespace keb::test {

class Graphics : public ::testing::Test {
protected:
    Recorder kgf, x11;

    void SetUp() override {
        setenv("KEBAUX", KEB_AUX_DIR, 1);
        resetgddevices();
        kgf.name = "KGF";
        kgf.type = 1;
        kgf.ratio = kgf.devratio = 0.75f;
        kgf.install(2, kgfdevice);
        x11.name = "XWINDOWS";
        x11.type = 3;
        x11.ratio = 0.6f;
        x11.devratio = 0.8f;
        x11.install(3, x11device);
        cmgdm = CmGdm{};
        icolmode = 0;
        setfield(kdefdev, sizeof kdefdev, "xwindows");
        inigem();
        int nerr = 0;
        begingraphics(&nerr);
        ASSERT_EQ(nerr, 0);
        clrmsg();
        calllog().clear();
    }

    void TearDown() override {
        int nerr = 0;
        endgraphics(&nerr);
        resetgddevices();
        clrmsg();
    }

    static void on(const char* names) {
        int nerr = 0;
        begindevice(names, static_cast<int>(std::char_traits<char>::length(names)) + 1, &nerr);
        ASSERT_EQ(nerr, 0);
    }
    static void both() {
        const char names[2][9] = {"kgf", "xwindows"};
        int nerr = 0;
        begindevices(names[0], 9, 2, &nerr);
        ASSERT_EQ(nerr, 0);
    }
    static std::string message() {
        std::string s;
        for (int i = 0; i < cmmsg.nmsglines; ++i) {
            std::string l = kmmsg.kmsglines[i];
            s += l.substr(0, l.find_last_not_of(' ') + 1) + "|";
        }
        return s;
    }
};

}  // namespace keb::test
