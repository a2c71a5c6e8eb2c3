#include "plot/gam.h"

namespace keb {

KmGam kmgam;

void inigam() {}

}  // namespace keb
