// A trace of trace memory into the CSS rows of a workset: the wfdisc row
// with its samples and the kebdata row here, then the names and station
// rows (loadnames), the event, origin and pick rows (loadevents), all
// looked up through the index of a mirroring pass (loadpass).
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats/kebtrace.h"
#include "formats/pickprefs.h"
#include "runtime/blockmem.h"
#include "workset/css_null.h"
#include "workset/css_strcmp.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/rowvisitors.h"
#include "workset/stationnames.h"
#include "workset/kvi.h"
#include "workset/timefuncs.h"
#include "workset/tvmemory.h"
#include "workset/userdata.h"
#include "workset/worksets.h"

#include "formats/loadevents.h"
#include "formats/loadnames.h"
#include "formats/loadpass.h"

namespace keb {

using namespace loading;

namespace {

// Removes trailing blanks of a text field (the first character stays).
void deblank(char* field, std::size_t width) {
    std::size_t n = strnlen(field, width);
    while (n > 1 && field[n - 1] == ' ') field[--n] = '\0';
}

void deblank_header(KEBheader* h) {
    char* slots[] = {h->kstnm, h->khole, h->ko, h->ka, h->kt0, h->kt1, h->kt2, h->kt3, h->kt4, h->kt5, h->kt6,
                     h->kt7,   h->kt8,   h->kt9, h->kf, h->kuser0, h->kuser1, h->kuser2, h->kcmpnm, h->knetwk,
                     h->kdatrd, h->kinst};
    for (char* s : slots) deblank(s, 8);
    deblank(h->kstnm + 9, KEVNMLEN);  // the event name
}

// ---- The wfdisc and kebdata rows ----------------------------------------

wfdiscList* wfdisc_row(DBlist tree, KEBheader* h, const kebKEBdata* data, bool samples, int index, double ref) {
    wfdiscList* e = wfdisc_at(tree, index);
    const bool existing = e != nullptr;
    if (existing) {
        add_comment(tree, e, "Updated from KEB");
    } else {
        PassIndex* x = pass_index(tree);  // built before the row is added
        e = add<15>(tree);
        if (e == nullptr) return nullptr;
        if (x != nullptr) {
            x->wfdiscs.push_back(e);
            x->count_wfid(e->element->wfid, 1);
        }
        int32_t wfid;
        if (h->nwfid > 0 && h->nwfid <= kLargestTableId) {
            if (wfid_in_use(tree, h->nwfid)) replace_wfid(tree, h->nwfid, next_wfid(tree));
            wfid = h->nwfid;
        } else {
            wfid = next_wfid(tree);
        }
        // The channel id is given once the channel's name is decided.
        e->element->chanid = -1;
        if (x != nullptr) {
            // The index may have been made again by the renumbering: take it anew.
            x = pass_index(tree);
            x->count_wfid(e->element->wfid, -1);
            x->count_wfid(wfid, 1);
        }
        e->element->wfid = wfid;
        // The station and channel names are given once they are decided.
        set(e->element->sta, "-");
        set(e->element->chan, "-");
        set(e->element->lddate, today());
        set(e->element->dattype, "t4");
        add_comment(tree, e, "Converted from KEB format");
    }
    wfdisc& w = *e->element;
    const int old_nsamp = w.nsamp;
    w.nsamp = h->npts;
    w.samprate = h->delta > 0.0f ? 1.0f / h->delta : 1.0f;
    // B is single precision: a row whose time B gives back as it stands
    // keeps the digits B cannot hold.
    if (!existing || !samefloattime(w.time, ref, h->b)) w.time = ref == 0.0 ? h->b : ref + h->b;
    w.jdate = ref == 0.0 ? 1970001 : jdate_of(w.time);
    if (h->nevid > 0 && h->nevid <= kLargestTableId) {
        // The header's event id names the trace's event. A tag is made only
        // for an event that exists: the event steps below join the trace
        // through its first "evid" tag, and a first tag naming nothing (a
        // new event takes the next free id) would hide its own event from
        // them and from the header built back (its name lost, its origin
        // tagged again at every commit). The trace's event takes the id
        // unless another event holds it: two events of one id would give
        // every trace of either the origin of the first. An event of the
        // id under another name is another's (its id may be one given here
        // to traces without one), never the trace's. An id the tables'
        // column cannot hold is not taken: it would be written cut, as
        // another event's.
        if (wftagList* t = first_tag(tree, w.wfid, "evid")) {
            if (t->element->tagid == h->nevid || dblEvidInUse(tree, h->nevid) == nullptr)
                dblReplaceEvid(tree, t->element->tagid, h->nevid);
        } else if (header_event(tree, h) != nullptr) {
            add_tag(tree, "evid", h->nevid, w);
        }
    }
    // The epoch time of the last sample, time + (nsamp - 1) DELTA in double.
    w.endtime = w.time + static_cast<double>(std::max(w.nsamp - 1, 0)) * static_cast<double>(h->delta);
    w.calib = fltDefined(h->scale) ? h->scale : 1.0f;
    if (StrDefined(h->kinst)) set(w.instype, cut(text(h->kinst), 6));
    if (samples) {
        trace* s = e->seis;
        const std::size_t n = static_cast<std::size_t>(std::max(w.nsamp, 0));
        // An array of the same length is refilled in place: the row holds
        // the same samples as after freeing and copying, without the cost
        // of fresh pages for every commit.
        const bool hold = data->blocks;
        auto fill = [&](RowArray& array, float* from) {
            if (from != nullptr && from == array) return;  // the row holds these very samples
            if (from == nullptr || hold) {
                setrowsamples(array, from);
                if (hold && from != nullptr) {
                    holdshared(from, n);
                    tvHold(from, n * sizeof(float));
                }
                return;
            }
            // An array held with memory is never written into.
            float* into = array != nullptr && old_nsamp == w.nsamp && !isshared(array) ? rowsamples(array) : nullptr;
            if (into == nullptr) {
                into = tvNewSamples(n);
                if (into == nullptr) {
                    setrowsamples(array, nullptr);
                    std::printf("Error allocating float array in kebAddWfdiscStruct!\n");
                    return;
                }
                prefault(into, n * sizeof(float));
                setrowsamples(array, into);
            }
            if (n > 0) std::memcpy(into, from, n * sizeof(float));
        };
        fill(s->r, data->xarray);
        fill(s->i, data->yarray);
        s->Cmplx = s->r != nullptr && s->i != nullptr ? 1 : 0;
    }
    return e;
}

void kebdata_row(DBlist tree, const KEBheader* h, int32_t wfid) {
    kebdataList* k = nullptr;
    PassIndex* x = pass_index(tree);
    if (x != nullptr) {
        auto it = x->kebdata.find(wfid);
        if (it != x->kebdata.end()) k = it->second;
    } else {
        k = dblFirst<17>(tree);
        while (k != nullptr && k->element->wfid != wfid) k = k->next;
    }
    if (k == nullptr) {
        k = add<17>(tree);
        if (k == nullptr) return;
        k->element->wfid = wfid;
        if (x != nullptr) x->kebdata.emplace(wfid, k);
    }
    kebdata& d = *k->element;
    set(d.userdata.label[0], text(h->kuser0));
    set(d.userdata.label[1], text(h->kuser1));
    set(d.userdata.label[2], text(h->kuser2));
    const float* user = &h->user0;
    for (int u = 0; u < 10; ++u) d.userdata.value[u] = user[u];
    d.synthflag = h->isynth;
    d.lpspol = h->lpspol;
    d.iztype = h->iztype;
    d.idep = h->idep;
    d.iftype = h->iftype;
    d.nsnpts = h->nsnpts;
    d.nxsize = h->nxsize;
    d.nysize = h->nysize;
    d.leven = h->leven;
    d.fmt = h->fmt;
    d.sb = h->sb;
    d.sdelta = h->sdelta;
    d.odelta = h->odelta;
    d.xminimum = h->xminimum;
    d.xmaximum = h->xmaximum;
    d.yminimum = h->yminimum;
    d.ymaximum = h->ymaximum;
    const float* resp = &h->resp0;
    for (int r = 0; r < 10; ++r) d.resp[r] = resp[r];
    d.evel = h->evel;
    d.az = h->az;
    d.baz = h->baz;
    d.gcarc = h->gcarc;
    d.dist = h->dist;
    d.iinst = h->iinst;
    d.iqual = h->iqual;
    d.lovrok = h->lovrok;
    d.lcalda = h->lcalda;
    // Region numbers are 100 apart in the two numberings; a damaged value
    // with no counterpart stays null.
    if (lngDefined(h->istreg) && h->istreg >= INT32_MIN + 100) d.istreg = h->istreg - 100;
    set(d.khole, text(h->khole));
    set(d.ko, text(h->ko));
    set(d.kdatrd, text(h->kdatrd));
}

}  // namespace

void kebBeginLoadPass() {
    drop_index();
    drop_book();
    g_pass_open = true;
    kviBeginPassRows();
}

void kebEndLoadPass() {
    kviEndPassRows();
    g_pass_open = false;
    drop_index();
    drop_book();
}

void iniformats() {
    kviSetTraceConversion(kebLoadFromHeaderAndData, kebHeaderFromCSS);
    kviSetLoadPass(kebBeginLoadPass, kebEndLoadPass);
    // The pick preferences, both parts, from the file the data-file tables name.
    getprefs(1, 1);
}

double GetRefTime(const KEBheader* h) {
    if (!lngDefined(h->nzyear) || !lngDefined(h->nzjday) || !lngDefined(h->nzhour) || !lngDefined(h->nzmin) ||
        !lngDefined(h->nzsec) || !lngDefined(h->nzmsec))
        return 0.0;
    int month = 0, day = 0;
    mnday(h->nzjday, isleap(h->nzyear), &month, &day);
    float sec = static_cast<float>(h->nzsec + h->nzmsec / 1000.0);
    // The seconds and milliseconds added in double: in single precision
    // 35.600 s is 35.5999985, which moved every row made from the header.
    // Counted in whole milliseconds, exact in double for any header's ints.
    const double minute = tmMakeEpochTime(h->nzyear, month, day, h->nzhour, h->nzmin, 0.0f);
    // A time of the header's values that is no time (0 when refused), or
    // that is the epoch itself in single precision, is none. The seconds
    // are added last, so that the minute's time plus them in single
    // precision is that time, when the minute's time is not 0 and thus not
    // refused; a minute's time of 0 is taken the long way.
    if (minute != 0.0) {
        if (minute + static_cast<double>(sec) == 0.0) return 0.0;
    } else if (tmMakeEpochTime(h->nzyear, month, day, h->nzhour, h->nzmin, sec) == 0.0) {
        return 0.0;
    }
    return minute + (static_cast<double>(h->nzsec) * 1000.0 + h->nzmsec) / 1000.0;
}

int kebLoadFromHeaderAndData(KEBheader* h, const kebKEBdata* data, const char* name, int replace, int index,
                             int sampleFlag, int trust) {
    if (name == nullptr || *name == '\0') {
        std::printf("Invalid worksetname! Cannot add KEB data to workset.\n");
        return 0;
    }
    if (replace != 0) {
        // The workset is made anew: nothing a pass kept of its rows holds.
        if (g_pass_open) {
            drop_index();
            drop_book();
            kviBeginPassRows();
        }
        tvDeleteWorksetByName(name);
        tvCreateEmptyWorkset(name);
    } else if (!tvChangeDefaultWorksetByName(name)) {
        tvCreateEmptyWorkset(name);
    }
    DBlist tree = tvMakeDefaultTree();
    pass_index(tree);  // during a pass: the rows as they stand before this load
    // The header as handed over (the texts are trimmed below): the header
    // mirror of the rows memory pairs with keeps memory's form.
    const KEBheader given_header = *h;
    bool samples = data != nullptr && sampleFlag != 0;
    kebKEBdata given{};
    if (samples) {
        // The header says how many components there are, as in trace
        // memory: a spectrum and an unevenly spaced time series or x-y file
        // hold two, an evenly spaced one and a 3-D file one.
        const int kind = h->iftype;
        const bool two = kind == 1 || kind == 4 || kind == 5 ? h->leven == 0 : kind != 51;
        if (two && data->xarray == nullptr) {
            dblSetError(0, "Missing data array for complex data\n");
            return 0;
        }
        given = *data;
        if (!two && data->xarray != nullptr) {
            dblSetError(0, "Unexpected data array found. \n");
            given.xarray = nullptr;
        }
        data = &given;
    }
    deblank_header(h);

    const double ref = GetRefTime(h);
    const bool existing = wfdisc_at(tree, index) != nullptr;
    std::unique_ptr<NameBook> alone;
    NameBook& book = name_book(tree, alone);  // the rows as they stand before this load
    wfdiscList* we = wfdisc_row(tree, h, data, samples, index, ref);
    if (we == nullptr) return 0;
    // A row made during a pass is the last of the index's rows; otherwise
    // the mirror finds its position itself.
    int position = existing ? index : -1;
    if (PassIndex* x = pass_index(tree); x != nullptr && !existing && !x->wfdiscs.empty() && x->wfdiscs.back() == we)
        position = static_cast<int>(x->wfdiscs.size()) - 1;
    kviMirrorLoaded(tree, we, position, given_header, samples);
    wfdisc& w = *we->element;

    // The station and channel names of the rows (see NameBook).
    const std::string own_sta = own_text(h->kstnm), own_net = own_text(h->knetwk), own_chan = own_text(h->kcmpnm);
    OwnNames own_names;
    own_names.chan = own_chan;
    own_names.loc = own_text(h->khole);
    const std::string sta = station_for(tree, book, w, existing, h, own_sta, own_net);
    if (!existing) set(w.sta, sta);
    else if (sta != w.sta) move_station(tree, we, sta, h->knetwk);
    book.note_station(sta, NameBook::pair(own_sta, own_net));
    const std::string chan = channel_for(tree, book, w, existing, h, own_chan, own_names.channelKey());
    if (!existing) set(w.chan, chan);
    else if (chan != w.chan) move_channel(tree, we, chan);
    book.note_channel(sta, chan, own_names.channelKey());
    w.chanid = channel_ids(tree).of(w);
    keep_remark(
        tree, we, sta != own_sta, [&] { return stationRemark(own_sta, own_net); },
        [](const char* r) {
            std::string a, b;
            return readStationRemark(r, &a, &b);
        });
    keep_remark(
        tree, we, chan != own_chan, [&] { return channelRemark(own_chan); },
        [](const char* r) {
            std::string a;
            return readChannelRemark(r, &a);
        });
    keep_remark(
        tree, we, !own_names.loc.empty(), [&] { return locationRemark(own_names.loc); },
        [](const char* r) {
            std::string a;
            return readLocationRemark(r, &a);
        });
    kebdata_row(tree, h, w.wfid);

    if (site_needed(h)) {
        // The name was chosen so that its site agrees with the header, or
        // has no other waveform and moves with this one.
        siteList* s = find_site(tree, w.sta, w.jdate);
        if (s == nullptr) {
            auto* n = add<11>(tree);
            css_set(n->element->sta, cut(w.sta, 6));
            site_values(*n->element, h);
            n->element->ondate = 1800001;
            set(n->element->lddate, today());
            note_site(tree, n);
        } else if (!sites_match(s, h)) {
            for (siteList* x = dblFirst<11>(tree); x != nullptr; x = x->next)
                if (CSSstrcmp(x->element->sta, cut(w.sta, 6).c_str()) == 0) site_values(*x->element, h);
        }
    }
    // Every sitechan and sensor row of the channel holds its id.
    for (sitechanList* c : sitechans_of(tree, w.sta, w.chan)) c->element->chanid = w.chanid;
    for (sensorList* c = dblFirst<10>(tree); c != nullptr; c = c->next)
        if (ChannelIds::key(c->element->sta, c->element->chan) == ChannelIds::key(w.sta, w.chan)) c->element->chanid = w.chanid;
    if (sitechan_needed(h)) {
        sitechanList* c = find_sitechan(tree, w.sta, w.chan, w.jdate);
        if (c == nullptr) {
            auto* n = add<12>(tree);
            n->element->chanid = w.chanid;
            set(n->element->lddate, today());
            n->element->ondate = 1800001;
            if (StrDefined(w.sta)) set(n->element->sta, cut(w.sta, 6));
            if (StrDefined(w.chan)) set(n->element->chan, w.chan);
            sitechan_values(*n->element, h);
            note_sitechan(tree, n);
        } else if (!sitechans_match(c, h)) {
            for (sitechanList* x = dblFirst<12>(tree); x != nullptr; x = x->next)
                if (CSSstrcmp(x->element->sta, cut(w.sta, 6).c_str()) == 0 && CSSstrcmp(x->element->chan, w.chan) == 0)
                    sitechan_values(*x->element, h);
        }
    }
    if (std::strcmp(h->knetwk, "-12345") != 0 && find_affiliation(tree, cut(w.sta, 6).c_str(), h->knetwk) == nullptr) {
        // A station name whose only waveform this is stands for the
        // header's network alone: its row of another network (a network
        // changed and committed) takes the header's, rather than stay
        // first beside a new one and give the header back its old network.
        affiliationList* held = nullptr;
        const std::string name = cut(w.sta, 6);
        for (affiliationList* a = dblFirst<1>(tree); a != nullptr && held == nullptr; a = a->next)
            if (CSSstrcmp(a->element->sta, name.c_str()) == 0) held = a;
        if (held != nullptr && wfdiscs_with(tree, w.sta, nullptr) < 2) {
            css_set(held->element->net, own_text(h->knetwk));
            note_affiliation(tree, held);
        } else {
            auto* a = add<1>(tree);
            css_set(a->element->net, own_text(h->knetwk));
            css_set(a->element->sta, cut(w.sta, 6));
            set(a->element->lddate, w.lddate);
            note_affiliation(tree, a);
        }
    }
    const double originTime = fltDefined(h->o) ? ref + h->o : ref;
    originList* o = event_steps(tree, h, we, fltDefined(h->o) || ref != 0.0 ? originTime : -12345.0, trust);
    pick_steps(tree, h, ref, we, o);
    return 1;
}

DBdataComm MatchingDataComment(DBlist tree, int index, int userNum) {
    DBdataComm comment = dblGetNextDCKebUserMatch(tree, index, userNum);
    if (comment != nullptr) return comment;
    comment = dblCreateDataComment(tree);
    dblSetDCIndex(comment, index);
    dblSetKebUserNum(comment, userNum);
    return comment;
}

}  // namespace keb
