// The multi-file plot commands of module 5: PLOT1 (stacked strips), PLOT2
// (overlay with legend), PLOTDY (error bars), PLOTXY (files against a
// file), PLOTPM (particle motion); and PRINT (the last KGF frame to a
// printer) and PLOTALPHA (a text table read and plotted).
#pragma once

namespace keb {

void xp1(int* nerr);
void xp2(int* nerr);
void xplotdy(int* nerr);
void xplotxy(int* nerr);
void xplotpm(int* nerr);
void xprint(int* nerr);
void xplotalpha(int* nerr);

// PLOTALPHA's plot of the table just read (registered with the table
// reader at start-up).
void tableplot(int* nerr);

}  // namespace keb
