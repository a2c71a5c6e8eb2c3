// Plot-command settings.
#pragma once

namespace keb {

struct KmGam {
    char kgddef[10];  // default graphics device
};
extern KmGam kmgam;

void inigam();

}  // namespace keb
