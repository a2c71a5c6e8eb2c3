// Graphics-environment state shared by every plot command.
#pragma once

namespace keb {

void inigem();

// Vertical distance between lines of plotted text.
float gem_textheight();

// Draws text at (x, y) in the current text settings.
void pltext(const char* text, int size, float x, float y);

}  // namespace keb
