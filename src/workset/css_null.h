// The null row of every table: the values that stand for "no value", and
// the validity tests built on them.
#pragma once

#include <cstdint>

#include "workset/css_rows.h"

namespace keb {

extern const affiliation nullAffiliation;
extern const arrival nullArrival;
extern const assoc nullAssoc;
extern const event nullEvent;
extern const gregion nullGregion;
extern const instrument nullInstrument;
extern const origerr nullOrigerr;
extern const origin nullOrigin;
extern const remark nullRemark;
extern const sensor nullSensor;
extern const site nullSite;
extern const sitechan nullSitechan;
extern const stassoc nullStassoc;
extern const wfdisc wfdisc_null;
extern const wftag nullWftag;
extern const kebdata nullKebdata;

// The null row of a table code (1 to 13, 15 to 17), or null.
const void* nullRowOf(int table);

// Read-only address of the field inside the table's null row, or null
// (tables 0, 14, 17 and codes that are not fields of the table).
const void* findNullForField(int table, int field);
const void* findNullForAffiliationField(int field);
const void* findNullForArrivalField(int field);
const void* findNullForAssocField(int field);
const void* findNullForEventField(int field);
const void* findNullForGregionField(int field);
const void* findNullForInstrumentField(int field);
const void* findNullForOrigerrField(int field);
const void* findNullForOriginField(int field);
const void* findNullForRemarkField(int field);
const void* findNullForSensorField(int field);
const void* findNullForSiteField(int field);
const void* findNullForSitechanField(int field);
const void* findNullForStassocField(int field);
const void* findNullForWfdiscField(int field);
const void* findNullForWftagField(int field);

// 1 when the value is not the field's null value, 0 when it is.
int isValidFloat(int table, int field, double value);
int isValidInt(int table, int field, int32_t value);
int isValidString(int table, int field, const char* text);

}  // namespace keb
