#include "plot/gam.h"

namespace keb {

CmGam cmgam;
KmGam kmgam;

void inigam() {}

}  // namespace keb
