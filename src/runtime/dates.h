// Calendar arithmetic on the six-integer date-time (year, day of year, hour,
// minute, second, millisecond) that headers use for their reference time,
// and the text layouts in which dates and times are shown.
//
// Every routine uses the Gregorian leap-year rule; a negative year y is
// tested as y + 1 (the year before year 1 is year 0).
#pragma once

namespace keb {

// Days in the year before the end of each month, common (row 0) and leap
// (row 1) years, extended by two months into the next year.
extern const int eomnth[2][15];

int isLeapYear(int year);
// The years whose Julian day number is an int (|year| up to five million):
// the epoch-time routines refuse the others.
bool yearfits(int year);
// Whether `secs` is finite and small enough (about 30,000 years) to be
// added to a date-time as a whole number of days and seconds. inctim and
// idttm hold a larger offset at that limit: callers that may meet one ask
// first.
bool offsetfits(double secs);
void doyToMD(int doy, int leap, int* month, int* day);
int MDtoDoy(int month, int day, int leap);
int mdyToJul(int month, int day, int year);
// Month 0 takes day as a day of the year. Errors (908) are printed at once.
double hrToEpoch(int year, int month, int day, int hour, int minute, float second, int* nerr);

void kidate(int year, int doy, int* month, int* day, int* nerr);
void kijdat(int year, int month, int day, int* doy, int* nerr);

// Text layouts into a fixed-length field of `size` bytes (NUL last);
// nchar is the number of characters laid out. On error the field holds
// "********" followed by blanks.
void kadate(int year, int doy, int nchar, char* text, int size, int* nerr);
void katime(int hour, int minute, int second, int msec, int nchar, char* text, int size, int* nerr);
// Date, one blank and time: 31 characters. On error the field is unchanged.
void kadttm(const int* datetime, char* text, int size, int* nerr);

int ldttm(const int* datetime);

void incdat(int year, int doy, int ndays, int* year2, int* doy2);
void inctim(int hour, int minute, int second, int msec, double secs, int* hour2, int* minute2,
            int* second2, int* msec2, int* ndays);
void inctimf(int hour, int minute, int second, int msec, int isecs, int imsecs, int* hour2,
             int* minute2, int* second2, int* msec2, int* ndays);
void idttm(const int* datetime, double secs, int* datetime2);
void idttmf(const int* datetime, int isecs, int imsecs, int* datetime2);
void ddttm(const int* datetime1, const int* datetime2, float* diff);
// The same difference in double, as it is worked out.
double ddttmwide(const int* datetime1, const int* datetime2);
float tosecs(int second, int msec);
void timecheck(short* year, short* doy, short* hour, short* minute, short* second, short* msec);

}  // namespace keb
