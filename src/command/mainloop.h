// The program's entry: start-up, the start-up macro, then the
// read-substitute-execute loop.
#pragma once

namespace keb {

[[noreturn]] int mainloop(int argc, char** argv);

}  // namespace keb
