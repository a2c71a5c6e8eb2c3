// Module 6 commands that filter the samples with a fixed filter: FIR (a
// coefficient file), HILBERT, ENVELOPE, BENIOFF and KHRONHITE.
#pragma once

namespace keb {

void xfir(int* nerr);
void xhilbert(int* nerr);
void xenvelope(int* nerr);
void xbenioff(int* nerr);
void xkhronhite(int* nerr);

}  // namespace keb
