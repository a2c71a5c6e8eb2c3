// KEB: interactive analysis of seismic time series.
#include <cstring>

#include "command/mainloop.h"

int main(int argc, char** argv) { return keb::mainloop(argc, argv); }
