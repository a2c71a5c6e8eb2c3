// The tables of a tree by what their rows carry: one list for each
// purpose, so that every routine that walks the rows for that purpose
// (renaming a station, gathering the comment ids, giving a channel its
// id) reaches the same tables, and a table added to the list is reached
// by all of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "workset/dbltree.h"

namespace keb {

// Calls f(int32_t& commid) for every row whose comment id names remark
// rows: arrival, assoc, event, origerr, origin, stassoc and wfdisc rows,
// table by table in that order (not the remarks themselves).
template <class F>
void forEachCommentHolder(DBlist tree, F&& f) {
    for (arrivalList* r = dblFirst<2>(tree); r != nullptr; r = r->next) f(r->element->commid);
    for (assocList* r = dblFirst<3>(tree); r != nullptr; r = r->next) f(r->element->commid);
    for (eventList* r = dblFirst<4>(tree); r != nullptr; r = r->next) f(r->element->commid);
    for (origerrList* r = dblFirst<7>(tree); r != nullptr; r = r->next) f(r->element->commid);
    for (originList* r = dblFirst<8>(tree); r != nullptr; r = r->next) f(r->element->commid);
    for (stassocList* r = dblFirst<13>(tree); r != nullptr; r = r->next) f(r->element->commid);
    for (wfdiscList* r = dblFirst<15>(tree); r != nullptr; r = r->next) f(r->element->commid);
}

// Calls f(char* sta, std::size_t size) for every row that names a station:
// wfdisc, site, sitechan, affiliation, sensor, arrival, assoc and stassoc
// rows, table by table in that order. size is the field's size.
template <class F>
void forEachStationField(DBlist tree, F&& f) {
    for (wfdiscList* r = dblFirst<15>(tree); r != nullptr; r = r->next) f(r->element->sta, sizeof r->element->sta);
    for (siteList* r = dblFirst<11>(tree); r != nullptr; r = r->next) f(r->element->sta, sizeof r->element->sta);
    for (sitechanList* r = dblFirst<12>(tree); r != nullptr; r = r->next) f(r->element->sta, sizeof r->element->sta);
    for (affiliationList* r = dblFirst<1>(tree); r != nullptr; r = r->next) f(r->element->sta, sizeof r->element->sta);
    for (sensorList* r = dblFirst<10>(tree); r != nullptr; r = r->next) f(r->element->sta, sizeof r->element->sta);
    for (arrivalList* r = dblFirst<2>(tree); r != nullptr; r = r->next) f(r->element->sta, sizeof r->element->sta);
    for (assocList* r = dblFirst<3>(tree); r != nullptr; r = r->next) f(r->element->sta, sizeof r->element->sta);
    for (stassocList* r = dblFirst<13>(tree); r != nullptr; r = r->next) f(r->element->sta, sizeof r->element->sta);
}

// Calls f(const char* sta, char* chan, std::size_t size, int32_t& chanid)
// for every row that names a channel and holds its id: sitechan, wfdisc,
// arrival and sensor rows, table by table in that order (the sitechan
// rows first: a channel's id is the one its sitechan row holds).
template <class F>
void forEachChannelRow(DBlist tree, F&& f) {
    for (sitechanList* r = dblFirst<12>(tree); r != nullptr; r = r->next)
        f(static_cast<const char*>(r->element->sta), r->element->chan, sizeof r->element->chan, r->element->chanid);
    for (wfdiscList* r = dblFirst<15>(tree); r != nullptr; r = r->next)
        f(static_cast<const char*>(r->element->sta), r->element->chan, sizeof r->element->chan, r->element->chanid);
    for (arrivalList* r = dblFirst<2>(tree); r != nullptr; r = r->next)
        f(static_cast<const char*>(r->element->sta), r->element->chan, sizeof r->element->chan, r->element->chanid);
    for (sensorList* r = dblFirst<10>(tree); r != nullptr; r = r->next)
        f(static_cast<const char*>(r->element->sta), r->element->chan, sizeof r->element->chan, r->element->chanid);
}

}  // namespace keb
