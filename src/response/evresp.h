// RESP responses: the selection state that TRANSFER's STATION, CHANNEL,
// NETWORK, LOCID, DATE, TIME and FNAME options fill per side, KEB's own
// evaluator of SEED RESP files, and the gateway between them and the
// response dispatcher.
#pragma once

#include <string>

namespace keb {

// --- Selection state (one per process; d is the side, 0 FROM or 1 TO) ---
void clearEVRESPstrucs();
void setTransferDirection(int d);
int getTransferDirection();
void setStationName(char* text, int d);
void setChannelName(char* text, int d);
void setNetworkName(char* text, int d);
void setLocidName(char* text, int d);
void setFileName(char* text, int d);
const char* getStationName(int d);
const char* getChannelName(int d);
const char* getNetworkName(int d);
const char* getLocidName(int d);
const char* getFileName(int d);
// Year/day of year ("%i/%i") and hour:minute:second ("%i:%i:%i") of the
// DATE and TIME options of side d: 1 when read and stored, 0 when
// the text does not parse (the header's date or time is used), -1 when it
// parses to a day of the year or a time of the day that does not exist
// (nothing is stored).
int setDate(const char* text, int d);
int setTime(const char* text, int d);
int getYear(int d);
int getJday(int d);
int getHour(int d);
int getMinute(int d);
int getSecond(int d);
// Item codes: 0 channel, 1 station, 2 network, 3 location code, 4 date,
// 5 time, 7 file name. 1 when the item is set for side d.
int isSet(int item, int d);

// Leading and trailing white space removed in place.
void deblank(char* text);

// --- The evaluator ---
struct evresp_complex {
    double real;
    double imag;
};

struct response {
    char station[64];
    char network[64];
    char locid[64];
    char channel[64];
    evresp_complex* rvec;
    int nfreqs;
    double* freqs;
    response* next;
};

// The response of the first channel epoch that matches station, channel,
// network and location (patterns with "*" and "?") and holds date_time
// ("year,day,h:m:s"), at the nfreqs frequencies (Hz), relating the output
// to ground displacement in metres (units "DIS", rtype "CS"). file names
// a RESP file; null reads the files RESP.<net>.<sta>.<loc>.<cha> of the
// working directory in name order. Null when nothing matches or the
// channel holds a stage or unit the evaluator does not know.
response* evresp(const char* station, const char* channel, const char* network, const char* locid,
                 const char* date_time, const char* units, const char* file, double* freqs, int nfreqs,
                 const char* rtype, const char* verbose, int start_stage, int stop_stage, int stdio_flag);
void free_response(response* list);
// Why the last evresp call gave no response when the epoch it chose holds
// a line that falls short (a count of poles, zeros or coefficients other
// than the rows that follow, a value that is no finite number, a pole or
// zero without its imaginary part): the file, the line and what is wrong.
// Empty otherwise.
const std::string& evrespfault();
// An array of n doubles, released with free().
double* alloc_double(int n);

// The evaluator the gateway calls (evresp; tests put a counting one here).
using EvrespFunction = response* (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                     const char*, double*, int, const char*, const char*, int, int, int);
extern EvrespFunction evrespCall;

// The response of the selected RESP channel into xre/xim (nfreq values at
// k*delfrq Hz); *scale is multiplied by 1e9 on the FROM side and divided
// by 1e9 on the TO side (corrected data are in nanometres). file, when not
// null, names the RESP file. 0 or error 2118 (nothing matched).
int EvrespGateway(int nfreq, double delfrq, double* xre, double* xim, float* scale, const char* file);

}  // namespace keb
