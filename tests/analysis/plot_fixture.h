// The analysis fixture with a recording device in the KGF slot (slot 2),
// begun as the default device by the plot commands: the tests read what
// was drawn from its call log, texts as hardware text items.
#pragma once
#include <string>
#include <vector>

#include "analysis/fks.h"
#include "analysis/module_init.h"
#include "analysis_fixture.h"
#include "graphics/drivers.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/kgf.h"
#include "graphics/recording_device.h"
#include "plot/gam.h"

namespace keb {

class PlotAnalysis : public Analysis {
protected:
    test::Recorder kgf;

    void SetUp() override {
        Analysis::SetUp();
        dispatch = xfksc;
        inifks();
        setenv("KEBAUX", KEB_AUX_DIR, 1);
        resetgddevices();
        kgf.name = "KGF";
        kgf.type = 1;
        kgf.ratio = kgf.devratio = 0.75f;
        kgf.install(2, kgfdevice);
        cmgdm = CmGdm{};
        setfield(kdefdev, sizeof kdefdev, "kgf");
        inigem();
        int nerr = 0;
        begingraphics(&nerr);
        ASSERT_EQ(nerr, 0);
        cmgdm.lforcehw = 1;  // texts reach the device as items
        test::calllog().clear();
    }
    void TearDown() override {
        int nerr = 0;
        endgraphics(&nerr);
        resetgddevices();
        Analysis::TearDown();
    }

    static std::vector<std::string> texts() {
        std::vector<std::string> t;
        for (const auto& e : test::slotlog(2))
            if (e.rfind("hardwaretext ", 0) == 0) t.push_back(e.substr(13));
        return t;
    }
    static int draws() {
        int n = 0;
        for (const auto& e : test::slotlog(2)) n += e.rfind("draw ", 0) == 0;
        return n;
    }
};

}  // namespace keb
