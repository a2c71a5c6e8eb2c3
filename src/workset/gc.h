// Orphan collection: removes the rows of a tree that no waveform (or no
// row that a waveform reaches) refers to any longer.
#pragma once

#include "workset/css_rows.h"

namespace keb {

void gcCollect(DBlist tree);

// Per table: takes the successor, deletes the row (with its dependents)
// when its check fails, returns the successor.
DBelement gcCollectWftag(DBelement element, DBlist tree);
DBelement gcCollectSensor(DBelement element, DBlist tree);
DBelement gcCollectSitechan(DBelement element, DBlist tree);
DBelement gcCollectSite(DBelement element, DBlist tree);
DBelement gcCollectInstrument(DBelement element, DBlist tree);
DBelement gcCollectEvent(DBelement element, DBlist tree);
DBelement gcCollectOrigin(DBelement element, DBlist tree);

// 1 when the list that begins at head holds a row that refers to row.
int gcCheckWftag(const wftag* row, const wfdiscList* head);
int gcCheckSensor(const sensor* row, const wfdiscList* head);
int gcCheckSitechan(const sitechan* row, const wfdiscList* head);
int gcCheckSite(const site* row, const wfdiscList* head);
int gcCheckInstrument(const instrument* row, const sensorList* head);
int gcCheckEvent(const event* row, const wftagList* head);
int gcCheckOrigin(const origin* row, const eventList* head);

// A lower-cased copy in a buffer of 1001 bytes that the next call
// overwrites; a text of more than 1000 characters gives the empty text.
const char* lower(const char* text);

}  // namespace keb
