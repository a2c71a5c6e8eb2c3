// One trace of trace memory and the CSS rows of a workset: the header
// built from a wfdisc row and the rows joined to it, the trace loaded into
// rows, the null tests of both sides and the CSS name copy.
#pragma once

#include <cstdint>

#include "datafile/header.h"
#include "workset/css_rows.h"
#include "workset/kebtypes.h"

namespace keb {

// Null tests: KEB values (undefined at -12345) and CSS values (the common
// CSS nulls). 1 for a defined value.
int fltDefined(float v);
int dblDefined(double v);
int lngDefined(int32_t v);
int StrDefined(const char* s);
int CSSfltDefined(float v);
int CSSdblDefined(double v);
int CSSlngDefined(int32_t v);
int CSSchrDefined(const char* s);
// Copies "-" for "-12345", else the source, into a field of `size` bytes.
char* CSSstrcpy(char* destination, std::size_t size, const char* source);

// Builds a header from the wfdisc row W and the rows joined to it;
// refType 11 asks for the origin time as reference (else W's start).
void kebHeaderFromCSS(DBlist tree, KEBheader* header, DBelement wfdisc, int refType, double* refTime,
                      int magType);
// The same with its times counted from the zero time of `zeroOf` (its
// reference date and time and IZTYPE, kept undefined when undefined there):
// a file made again from its own row keeps the zero time it had.
void kebHeaderFromCSSAtZero(DBlist tree, KEBheader* header, DBelement wfdisc, const KEBheader& zeroOf,
                            double* refTime, int magType);
// Open around a pass of headers built from one tree's rows in which
// nothing but the pass changes the tree (memory rebuilt from a workset
// just read): the remarks of the waveforms and the first network of each
// station are gathered once, when first needed, rather than walked for
// each header; remark or affiliation rows added or taken from the end of
// their lists meanwhile have them gathered again.
class HeaderPass {
public:
    explicit HeaderPass(DBlist tree);
    ~HeaderPass();
    HeaderPass(const HeaderPass&) = delete;
    HeaderPass& operator=(const HeaderPass&) = delete;

private:
    void* outer_;
};

// The next arrival after `previous` (the first for null) that an "arid"
// tag joins to wfid.
DBelement kebFindNextMatchingPick(DBelement previous, DBlist tree, int wfid);

// Event type and magnitude source of an origin, as header codes.
int kebSetEvType(const char* etype);
int Round(float x);

}  // namespace keb

namespace keb {

// Adds one trace to the named workset as CSS rows, or updates the rows of
// the wfdisc row at `index` (0-based; -1 or past the end makes a new row).
// Samples are copied with sampleFlag when data is given; trust lets NORID
// and NEVID name existing rows. 1 on success, 0 when refused.
int kebLoadFromHeaderAndData(KEBheader* header, const kebKEBdata* data, const char* worksetName, int replace,
                             int index, int sampleFlag, int trust);

// A pass of loads in which nothing else changes the tree (the bridge's
// mirroring of all memory): the loader keeps indexes of the rows it looks
// up between the two calls.
void kebBeginLoadPass();
void kebEndLoadPass();

// Registers the trace conversion with the workset bridge (at start-up).
void iniformats();

// The reference time of a header (0.0 when a reference field is undefined).
double GetRefTime(const KEBheader* header);

// The first data comment of the tree's user data with that index and KEB
// user-variable number, made (and appended) when there is none; null for a
// null tree (the library error list says why). A routine for command libraries: nothing in the program calls it.
DBdataComm MatchingDataComment(DBlist tree, int index, int userNum);

}  // namespace keb
