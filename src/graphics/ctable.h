// Colour tables: the device colour table (lines and text, up to 256 named
// entries of red, green, blue from 0.0 to 1.0, file "ctables/default" of
// the auxiliary directory) and the image colour table (images and colour
// bars, up to 237 entries of 0..255, "color.tbl1.keb" at start-up).
#pragma once

namespace keb {

constexpr int MPSCT = 244;    // room of the image table arrays
constexpr int MPSCTREAD = 237; // image table lines read at most

// Image colour table: three copies of each component, entries 0..npsct-1.
struct CmPsct {
    int kgfred[MPSCT], kgfgreen[MPSCT], kgfblue[MPSCT];  // 0..255 as read
    int sred[MPSCT], sgreen[MPSCT], sblue[MPSCT];        // the KGF device's current table
    int psred[MPSCT], psgreen[MPSCT], psblue[MPSCT];     // 0..65535 for the window devices
};
extern CmPsct cmpsct;

// Puts the built-in image table (a ramp of 244 entries) into the first and
// third copies and zeros into the second.
void inipsct();

void initctable(const char* name, int namesize, int* count, int* nerr);
void readctable(const char* name, int namesize, int maxentries, float* red, float* green, float* blue,
                char* names, int namewidth, int* count, int* nerr);
// dir null or empty: the working directory first, then the auxiliary
// directory's "ctables".
void loadctable(const char* name, const char* dir, int* count, int* nerr);
// passover: a device that takes no colour table of its own is passed over
// instead of ending the call with its error.
void setpsctable(int* nerr, bool passover = false);
void changectable(int ncolors, int mode);
void setcolorname(const char* name, int namesize);
void convcolornum(int index, char* name, int namesize);
void convcolorname(const char* name, int* index);

}  // namespace keb
