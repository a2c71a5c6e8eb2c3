// LOWPASS, HIGHPASS, BANDPASS and BANDREJECT (module 6, indexes 6 to 9):
// recursive filtering of every data file in memory.
#pragma once

namespace keb {

// The settings of one filter type inside cmsam.
struct FilterSettings {
    const char* type;  // "LP", "HP", "BP", "BR"
    int* iproto;
    int* npoles;
    float* corner1;    // the corner (LP, HP) or the low corner
    float* corner2;    // the high corner (BP, BR); null for LP, HP
    int* npass;
    float* tranbw;
    float* atten;
};

// The settings of filter type "LP", "HP", "BP" or "BR".
FilterSettings filtersettings(const char* type);

// Reads one option of the filter type at the current token into its
// settings (CORNER or CORNERS, a prototype name, NPOLES, TRANBW, ATTEN,
// PASSES); false, nothing read, when the token is none of them.
bool filteroption(const FilterSettings& s);

void xlp(int* nerr);
void xhp(int* nerr);
void xbp(int* nerr);
void xbr(int* nerr);

}  // namespace keb
