// The command stack: a line's commands handed out one at a time.
#pragma once

namespace keb {

struct KmCsf {
    char kcsdelims[9];
    char kcsquotes[9];
};
extern KmCsf kmcsf;

void inicsf();

}  // namespace keb
