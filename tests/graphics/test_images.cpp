// Images and colour bars: one buffer per image device that is on, each
// drawn on its own device; the set and the buffers nobody took are freed
// (LeakSanitizer watches).
#include "graphics/images.h"
#include "graphics_fixture.h"

namespace keb::test {
namespace {

using Log = std::vector<std::string>;

TEST_F(Graphics, ImagesGoToEveryImageDeviceAndAreFreed) {
    kgf.geomw = 32000;
    kgf.geomh = 24000;
    both();
    calllog().clear();
    unsigned w = 0, h = 0;
    int nerr = 0;
    get_geometry(&w, &h, &nerr);
    EXPECT_EQ(w, 640u);  // the window device answers after the file device
    adj_geometry(&w, &h, &nerr);
    EXPECT_EQ(w, 20u);  // divided by 32 because the file device is on
    EXPECT_EQ(h, 15u);
    EXPECT_EQ(nerr, 0);
    const float data[6] = {1, 2, 3, 4, 5, 6};
    ImageSet* set = fill_image(2, 3, data, 1.0, 5.0, 237, 7, 7, &nerr);
    ASSERT_NE(set, nullptr);
    put_image(set, 10, 20, 3, 2, &nerr);
    EXPECT_EQ(nerr, 0);
    set = fill_colorbar(237, 20, 7, 7, &nerr);
    put_image(set, 1, 2, 20, 237, &nerr);
    EXPECT_EQ(calllog(), (Log{"2:get_geometry 1", "3:get_geometry 1", "2:fill_image 2x3", "3:fill_image 2x3",
                              "2:put_image 10 20", "3:put_image 10 20", "2:fill_clrbar 237x20",
                              "3:fill_clrbar 237x20", "2:put_image 1 2", "3:put_image 1 2"}));
}

TEST_F(Graphics, DevicesWithoutImagesAnswerErrorOne) {
    Recorder null;
    null.install(4, nulldevice);
    on("xwindows");
    Lgdon(4) = 1;  // the null device has no name to begin it by
    calllog().clear();
    int nerr = 0;
    unsigned w = 0, h = 0;
    adj_geometry(&w, &h, &nerr);
    EXPECT_EQ(nerr, 1);
    nerr = 0;
    ImageSet* set = fill_colorbar(10, 2, 7, 7, &nerr);
    EXPECT_EQ(nerr, 1);
    put_image(set, 0, 0, 2, 10, &nerr);
    EXPECT_EQ(nerr, 1);
    EXPECT_EQ(slotlog(3), (Log{"fill_clrbar 10x2", "put_image 0 0"}));
    Lgdon(4) = 0;
    // No device: the set holds nothing and is only freed.
    on("nothing");
    put_image(fill_colorbar(10, 2, 7, 7, &nerr), 0, 0, 2, 10, &nerr);
    EXPECT_EQ(nerr, 0);
}

}  // namespace
}  // namespace keb::test
