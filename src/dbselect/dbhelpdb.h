// The listings that end some help texts: what the database holds now.
#pragma once

namespace keb {

void dbOracleHelpOnSrctype();
void dbOracleHelpOnStations();
void dbOracleHelpOnAuthors();
void dbOracleHelpOnPhases();
void dbOracleHelpOnOneStation(const char* station);

}  // namespace keb
