// Graphics-environment commands (module 4): the commands that change the
// plot settings every plot command shares (scales, limits handling,
// viewport, grids, axes, ticks, titles, labels, text, line, symbol,
// colour, width, waiting, frames, windows, the image colour table).
#pragma once

namespace keb {

// Settings of the plot commands that WAIT and GTEXT SIZE write:
// lwaitfr: wait for the user between the frames of a multi-frame plot
// (1 at start); lwaitlast: wait also after the last frame (0 at start);
// pktxsize, fidtxsize: heights of pick labels and of file-identification
// text (the default text size, 0.02, at start).
extern int lwaitfr;
extern int lwaitlast;
extern float pktxsize;
extern float fidtxsize;

// Dispatcher of module 4 (indices 1..48); any other index is error 901.
void xgemc(int index, int* nerr);

void xxdiv(int* nerr);
void xydiv(int* nerr);
void xgrid(int* nerr);
void xxgrid(int* nerr);
void xygrid(int* nerr);
void xaxes(int* nerr);
void xticks(int* nerr);
void xtitle(int* nerr);
void xxlab(int* nerr);
void xylab(int* nerr);
void xqdp(int* nerr);
void xwait(int* nerr);
void xline(int* nerr);
void xsym(int* nerr);
void xbeginframe(int* nerr);
void xendframe(int* nerr);
void xgt(int* nerr);
void xcolor(int* nerr);
void xplab(int* nerr);
void xtsize(int* nerr);
void xwindow(int* nerr);
void xbeginwindow(int* nerr);
void xwidth(int* nerr);
void xlct(int* nerr);

}  // namespace keb
