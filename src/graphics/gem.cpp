#include "graphics/gem.h"

namespace keb {

void inigem() {}

float gem_textheight() { return 0.03f; }

void pltext(const char*, int, float, float) {}

}  // namespace keb
