// Data symbols: 16 small marks drawn at data points, built from 8 stroke
// parts (symbols 9..16 combine two parts). The symbol in force, its size
// and the least distance between two drawn symbols live in cmgtm.
#pragma once

namespace keb {

// Fills the stroke and part tables of cmgtm.
void inisymboltables();
// Selects the symbol in force; any number is taken into 1..16.
void setsymbolnum(int number);
// Symbol size: a positive size, at most 1.0; otherwise the character height.
void setsymbolsize(double size);
// Least distance between two drawn symbols, cut into 0..1.
void setsymbolgap(double distance);
// Draws the symbol in force at n points given in view-space units. With
// newset the spacing starts afresh; otherwise it goes on from the last
// symbol drawn by an earlier call.
void symbol(const float* x, const float* y, int n, int newset);

}  // namespace keb
