// GMTMAP (module 18, index 4): a map of the stations and events of the data
// files in memory, and of the events of a text file, drawn by the GMT
// mapping programs. The command writes the csh script "gmt.csh" into the
// current directory, runs it (the GMT programs write "gmt.ps") and starts
// a PostScript viewer on the map. Symbols may be scaled by USER0 (a
// magnitude or a residual), and the back azimuth left by BBFK on the
// blackboard is drawn as an arrow from the reference station. Maps draw
// no relief: GMT 6 cannot make the relief grid, so TOPOGRAPHY is refused
// before anything is written.
#pragma once

#include <string>

namespace keb {

enum class GmtProjection { mercator, azimequidist, robinson, equidistant, lambert, utm };

// Settings of GMTMAP that last for the run; no command resets them.
struct CmGmt {
    float user_west = -1000.0f, user_east = -1000.0f, user_north = -1000.0f, user_south = -1000.0f;
    // A bound once given stays given for the rest of the run.
    int luser_west = 0, luser_east = 0, luser_north = 0, luser_south = 0;
    GmtProjection projection = GmtProjection::mercator;
    int lstanames = 0;  // station labels
    // Range of scaled symbol sizes in inches; a large map narrows it to 0.1
    // to 0.3 for the rest of the run.
    float minscale = 0.1f, maxscale = 0.5f;
};
extern CmGmt cmgmt;

void xgmtmap(int* nerr);

// Header, title or blackboard text as it may stand in a data line of the
// script: control characters become blanks (no text can start a line of
// its own) and "$", "`" and "\" get a backslash, so that csh passes the
// text on unchanged.
std::string gmtscripttext(const std::string& text);

// Whether PostScript text holds a number printed from a failed
// computation ("nan", "inf"), outside comments and strings.
bool gmtpsnonfinite(const std::string& ps);

// Annotation interval for a span of d degrees.
double gmtinterval(double d);

}  // namespace keb
