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

// A text as the device receives it, with its box in device units: its
// reference point, justification and the width of its glyphs at the size
// in force.
struct Placed {
    std::string text;
    double x0, x1, y0, y1;
    bool overlaps(const Placed& b) const { return x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1; }
};
inline std::vector<Placed>& placed() {
    static std::vector<Placed> p;
    return p;
}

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

    // From here on the texts the KGF slot receives are kept in placed().
    void placetexts() {
        placed().clear();
        kgf.record.hardwaretext = [](const char* t, int n) {
            float w = 0.0f;
            getstringsize(t, n, &w);
            const double h = cmgdm.txhgt;
            const double x = cmgdm.xold - (cmgdm.ihjust == 2 ? w / 2.0 : cmgdm.ihjust == 3 ? w : 0.0);
            const double y = cmgdm.yold - (cmgdm.ivjust == 2 ? h / 2.0 : cmgdm.ivjust == 3 ? h : 0.0);
            placed().push_back({std::string(t, static_cast<size_t>(n)), x, x + w, y, y + h});
        };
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
