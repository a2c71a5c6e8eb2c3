// Epoch time of the workset library: seconds since 1970-01-01 00:00:00 GMT
// as a double, converted to and from calendar parts, day-of-year and
// year-and-day numbers and 20 text layouts. Doubtful input raises a
// warning level (0 none, 1 probable error, 2 severe error) with one text.
#pragma once

namespace keb {

int isleap(int year);
int yrday(int month, int day, int leap);
// Month 0 (and day 0) for a day of year below 1 or beyond February of the
// next year.
void mnday(int doy, int leap, int* month, int* day);
int julday(int month, int day, int year);
void caldat(int julian, int* month, int* day, int* year);

double tmMakeEpochTime(int year, int month, int day, int hour, int minute, float second);
int tmDecodeEpochTime(double epoch, int* year, int* month, int* day, int* hour, int* minute, float* second);
double tmGetEpochTime();
double julianToEpoch(int yyyyddd, int start);
const char* tmListEpochTime(double epoch, int layout);
double tmStrToEpochTime(const char* text);
// Whether the last tmStrToEpochTime read its text as a date and time as
// given: false when it gave the current time instead (a field not a
// number, too many fields) or moved a value into its range (month 13, an
// hour of 99).
bool tmStrWasTime();

const char* tmGetLastError();
void tmPrintLastError();
void SetWarningMessage(const char* text);
int tmWarningLevel();
int NotNumericString(const char* text);

void ValidateSec(float* second);
void ValidateMin(int* minute);
void ValidateHour(int* hour);
void ValidateMon(int* month);
void ValidateDay(int year, int month, int* day);
void ValidateDOY(int year, int* doy);

}  // namespace keb
