// The READDB selection language: option names with their values, command
// files (CMDFILE) and value files ("file=NAME"), HELP and SHOWDEFAULTS, and
// the alias list through which site-defined words stand for option names.
#pragma once

#include <cstdint>
#include <string>

namespace keb {

inline constexpr int kNumOptions = 31;
// Option indexes; the parse results are addressed by them.
enum DbOption {
    optHELP, optDBNAME, optCONNECT, optSRCLAT, optSRCLON, optSRCDEP, optSRCBOX, optSRCDIST, optSRCTYPE,
    optSRCDELTA, optMBMAG, optMLMAG, optMSMAG, optSTARTTIME, optENDTIME, optSTANAME, optMAXROWS,
    optCOMPONENT, optSTALAT, optSTALON, optSTABOX, optINSTDEPTH, optSHOWDEFAULTS, optAUTHLIST,
    optEVENTID, optSRCCIRCLE, optQUADRANT, optPHASELIST, optSHOWSQL, optCMDFILE, optWFID
};
extern const char options[kNumOptions][20];
extern const int MaxParamNum[kNumOptions];

// The parse results, valid from the end of dbSelect to dbFreeTokenList.
// Number options hold 32-bit floats, and the values as typed in double in
// doubleParams, which the statements and trims use so that a bound keeps
// every digit it was given; WFID holds exact 64-bit integers in wfidParams
// (and their nearest floats in floatParams).
extern int optionSelected[kNumOptions];
extern int numParams[kNumOptions];
extern float* floatParams[kNumOptions];
extern double* doubleParams[kNumOptions];
extern char** charParams[kNumOptions];
extern std::int64_t* wfidParams;

// Parses a writable selection text in place: 1 when a selection is to run,
// 0 after an empty text, HELP or SHOWDEFAULTS. Errors are fatal library
// errors (they end the selection run).
int dbSelect(char* text);

// The epoch time of the values of STARTTIME or ENDTIME (index), joined with
// a blank into one text (dbParseTime). A text that is not a date and time as
// given (none, not a number, a sign, a month of 13, an hour of 24, a minute
// of 60)
// is a fatal error naming the option and the text, with step in its "In: "
// line; dbSelect raises it for both options before a selection runs.
double dbTimeValue(int option, const char* step);
void dbFreeTokenList();
void InitializeOptionList();

void AddAlias(char* aliasName, char* optionName);
// The option name an alias stands for, in place of the text, or the text.
std::string CheckForAlias(const std::string& text);
void DisplayAliasList();
// Empties the alias list (tests start from a known list).
void dbClearAliases();

void ShowOracleDefaults();

// The selection help; shown by HELP.
void DispDBselectHelp(const char* topic, const char* argument);

// A command line with the password of a READDB or RDB CONNECT value masked
// ("login/********"), for echoes, history and transcripts.
std::string dbMaskConnectPassword(const std::string& line);

}  // namespace keb
