#include "workset/gc.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "workset/dbltree.h"
#include "workset/timefuncs.h"

namespace keb {

namespace {

// Time bounds of a site or sitechan row: the start of its ondate day (no
// lower bound for a null ondate) and the end of its offdate day (no upper
// bound for a negative offdate).
struct Span {
    bool from_set;
    double from;
    bool to_set;
    double to;
};

Span span_of(int32_t ondate, int32_t offdate) {
    Span s{ondate >= 0, 0.0, offdate >= 0, 0.0};
    if (s.from_set) s.from = julianToEpoch(ondate, 1);
    if (s.to_set) s.to = julianToEpoch(offdate, 0);
    return s;
}

// Whether the waveform lies within the span; comparisons with a value
// that is not a number fail.
bool within(const Span& s, const wfdisc& w) {
    if (s.from_set && !(w.time >= s.from)) return false;
    if (s.to_set && !(w.endtime <= s.to)) return false;
    return true;
}

bool wftag_refers(const wftag& t, const wfdisc& w) { return w.wfid == t.wfid; }
bool sensor_refers(const sensor& s, const wfdisc& w) {
    return std::strcmp(w.sta, s.sta) == 0 && std::strcmp(w.chan, s.chan) == 0 && w.time >= s.time &&
           w.endtime <= s.endtime;
}
bool sitechan_refers(const sitechan& c, const Span& sp, const wfdisc& w) {
    return std::strcmp(w.sta, c.sta) == 0 && std::strcmp(w.chan, c.chan) == 0 && within(sp, w);
}
bool site_refers(const site& s, const Span& sp, const wfdisc& w) {
    return std::strcmp(w.sta, s.sta) == 0 && within(sp, w);
}
bool tag_is(const wftag& t, const char* name) { return std::strcmp(lower(t.tagname), name) == 0; }

std::string pair_key(const char* a, const char* b) { return std::string(a) + '\x1f' + b; }

void delete_arid_dependents(DBlist tree, int32_t arid) {
    dblDeleteWhere<2>(tree, [&](const arrival& a) { return a.arid == arid; });
    dblDeleteWhere<3>(tree, [&](const assoc& a) { return a.arid == arid; });
}

}  // namespace

const char* lower(const char* text) {
    static char buffer[1001];
    buffer[0] = '\0';
    if (text == nullptr) return buffer;
    std::size_t n = std::strlen(text);
    if (n > 1000) {
        std::printf("ERROR in lower, string too long.\n");
        return buffer;
    }
    for (std::size_t k = 0; k < n; ++k)
        buffer[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
    buffer[n] = '\0';
    return buffer;
}

// ---- Checks on one row ------------------------------------------------

namespace {

// 1 when refers holds for a row of the list from head on, else 0.
template <class List, class Refers>
int any_row(const List* head, Refers refers) {
    for (; head != nullptr; head = head->next)
        if (refers(*head->element)) return 1;
    return 0;
}

}  // namespace

int gcCheckWftag(const wftag* row, const wfdiscList* head) {
    return any_row(head, [&](const wfdisc& w) { return wftag_refers(*row, w); });
}

int gcCheckSensor(const sensor* row, const wfdiscList* head) {
    return any_row(head, [&](const wfdisc& w) { return sensor_refers(*row, w); });
}

int gcCheckSitechan(const sitechan* row, const wfdiscList* head) {
    Span sp = span_of(row->ondate, row->offdate);
    return any_row(head, [&](const wfdisc& w) { return sitechan_refers(*row, sp, w); });
}

int gcCheckSite(const site* row, const wfdiscList* head) {
    Span sp = span_of(row->ondate, row->offdate);
    return any_row(head, [&](const wfdisc& w) { return site_refers(*row, sp, w); });
}

int gcCheckInstrument(const instrument* row, const sensorList* head) {
    return any_row(head, [&](const sensor& s) { return s.inid == row->inid; });
}

int gcCheckEvent(const event* row, const wftagList* head) {
    return any_row(head, [&](const wftag& t) { return tag_is(t, "evid") && t.tagid == row->evid; });
}

int gcCheckOrigin(const origin* row, const eventList* head) {
    return any_row(head, [&](const event& e) { return e.evid == row->evid && e.prefor == row->orid; });
}

// ---- Collectors of one row ----------------------------------------------

namespace {

// Deletes the row of table T at element unless check(row) holds, then
// calls gone with a copy of the deleted row; answers the element after it.
template <int T, class Check, class Gone>
DBelement collect_row(DBelement element, DBlist tree, Check check, Gone gone) {
    auto* e = static_cast<ListOf<T>*>(element);
    auto* next = e->next;
    if (!check(e->element)) {
        const auto row = *e->element;
        dblDeleteTableInstance(T, tree, e);
        gone(row);
    }
    return next;
}

template <int T, class Check>
DBelement collect_row(DBelement element, DBlist tree, Check check) {
    return collect_row<T>(element, tree, check, [](const auto&) {});
}

}  // namespace

DBelement gcCollectWftag(DBelement element, DBlist tree) {
    return collect_row<dbl_LIST_WFTAG>(
        element, tree, [&](const wftag* t) { return gcCheckWftag(t, dblFirst<15>(tree)); },
        [&](const wftag& t) {
            if (tag_is(t, "arid")) delete_arid_dependents(tree, t.tagid);
        });
}

DBelement gcCollectSensor(DBelement element, DBlist tree) {
    return collect_row<dbl_LIST_SENSOR>(element, tree,
                                        [&](const sensor* s) { return gcCheckSensor(s, dblFirst<15>(tree)); });
}

DBelement gcCollectSitechan(DBelement element, DBlist tree) {
    return collect_row<dbl_LIST_SITECHAN>(
        element, tree, [&](const sitechan* c) { return gcCheckSitechan(c, dblFirst<15>(tree)); });
}

DBelement gcCollectSite(DBelement element, DBlist tree) {
    return collect_row<dbl_LIST_SITE>(
        element, tree, [&](const site* s) { return gcCheckSite(s, dblFirst<15>(tree)); },
        [&](const site& s) {
            // A station's affiliations go with its last site: another site
            // row of the station (another epoch) keeps them.
            if (!any_row(dblFirst<11>(tree), [&](const site& o) { return std::strcmp(s.sta, o.sta) == 0; }))
                dblDeleteWhere<1>(tree, [&](const affiliation& a) { return std::strcmp(s.sta, a.sta) == 0; });
        });
}

DBelement gcCollectInstrument(DBelement element, DBlist tree) {
    return collect_row<dbl_LIST_INSTRUMENT>(
        element, tree, [&](const instrument* i) { return gcCheckInstrument(i, dblFirst<10>(tree)); });
}

DBelement gcCollectEvent(DBelement element, DBlist tree) {
    return collect_row<dbl_LIST_EVENT>(element, tree,
                                       [&](const event* ev) { return gcCheckEvent(ev, dblFirst<16>(tree)); });
}

DBelement gcCollectOrigin(DBelement element, DBlist tree) {
    return collect_row<dbl_LIST_ORIGIN>(
        element, tree, [&](const origin* o) { return gcCheckOrigin(o, dblFirst<4>(tree)); },
        [&](const origin& o) { dblDeleteWhere<3>(tree, [&](const assoc& a) { return a.orid == o.orid; }); });
}

// ---- The whole pass ----------------------------------------------------
// The same checks as the collectors above, in the same order, but the rows
// searched and the dependents deleted are found through indexes made for
// this pass, so a tree of n rows is collected in about n steps.

namespace {

// Rows of table T grouped by a key; rows are removed from their group as
// they are deleted, so a group always holds live rows in list order.
template <int T, class K>
struct Groups {
    std::unordered_map<K, std::vector<ListOf<T>*>> by;
    template <class Key>
    void build(DBlist tree, Key key) {
        for (auto* e = dblFirst<T>(tree); e != nullptr; e = e->next) by[key(*e->element)].push_back(e);
    }
    // Deletes the whole group of k.
    void drop(DBlist tree, const K& k) {
        auto it = by.find(k);
        if (it == by.end()) return;
        for (auto* e : it->second) dblDeleteTableInstance(T, tree, e);
        by.erase(it);
    }
};

// Walks table T, deleting the rows for which kept() is false; gone(row) is
// called before a row is deleted.
template <int T, class Kept, class Gone>
void sweep(DBlist tree, Kept kept, Gone gone) {
    for (auto* e = dblFirst<T>(tree); e != nullptr;) {
        auto* next = e->next;
        if (!kept(*e->element)) {
            gone(*e->element);
            dblDeleteTableInstance(T, tree, e);
        }
        e = next;
    }
}

// The waveforms a step of the pass looks for: their ids and the rows of
// each station and channel and of each station. Waveforms never go, so one
// index serves the first four steps; each part is made when a step first
// asks for it, and a step whose table holds no rows asks for nothing.
class WaveformIndex {
public:
    using Rows = std::vector<const wfdisc*>;
    explicit WaveformIndex(DBlist tree) : tree_(tree) {}
    bool has_wfid(int32_t wfid) {
        if (!ids_made_) {
            for (wfdiscList* w = dblFirst<15>(tree_); w != nullptr; w = w->next) wfids_.insert(w->element->wfid);
            ids_made_ = true;
        }
        return wfids_.count(wfid) > 0;
    }
    const Rows* of_channel(const char* sta, const char* chan) {
        if (!channels_made_) {
            for (wfdiscList* w = dblFirst<15>(tree_); w != nullptr; w = w->next)
                by_sta_chan_[pair_key(w->element->sta, w->element->chan)].push_back(w->element);
            channels_made_ = true;
        }
        return find(by_sta_chan_, pair_key(sta, chan));
    }
    const Rows* of_station(const char* sta) {
        if (!stations_made_) {
            for (wfdiscList* w = dblFirst<15>(tree_); w != nullptr; w = w->next)
                by_sta_[w->element->sta].push_back(w->element);
            stations_made_ = true;
        }
        return find(by_sta_, sta);
    }

private:
    static const Rows* find(const std::unordered_map<std::string, Rows>& map, const std::string& k) {
        auto it = map.find(k);
        return it == map.end() ? nullptr : &it->second;
    }
    DBlist tree_;
    std::unordered_set<int32_t> wfids_;
    std::unordered_map<std::string, Rows> by_sta_chan_, by_sta_;
    bool ids_made_ = false, channels_made_ = false, stations_made_ = false;
};

}  // namespace

void gcCollect(DBlist tree) {
    if (tree == nullptr) return;

    WaveformIndex waveforms(tree);
    auto any_of = [](const WaveformIndex::Rows* rows, auto pred) {
        if (rows == nullptr) return false;
        for (const wfdisc* w : *rows)
            if (pred(*w)) return true;
        return false;
    };

    {
        Groups<2, int32_t> arrivals;
        Groups<3, int32_t> assocs;
        bool indexed = false;
        sweep<16>(tree, [&](const wftag& t) { return waveforms.has_wfid(t.wfid); },
                  [&](const wftag& t) {
                      if (!tag_is(t, "arid")) return;
                      if (!indexed) {
                          arrivals.build(tree, [](const arrival& a) { return a.arid; });
                          assocs.build(tree, [](const assoc& a) { return a.arid; });
                          indexed = true;
                      }
                      arrivals.drop(tree, t.tagid);
                      assocs.drop(tree, t.tagid);
                  });
    }
    sweep<10>(tree,
              [&](const sensor& s) {
                  return any_of(waveforms.of_channel(s.sta, s.chan),
                                [&](const wfdisc& w) { return sensor_refers(s, w); });
              },
              [](const sensor&) {});
    sweep<12>(tree,
              [&](const sitechan& c) {
                  Span sp = span_of(c.ondate, c.offdate);
                  return any_of(waveforms.of_channel(c.sta, c.chan),
                                [&](const wfdisc& w) { return sitechan_refers(c, sp, w); });
              },
              [](const sitechan&) {});
    {
        // A station's affiliations go with its last site: a site row of
        // another epoch of the station that stays keeps them.
        std::vector<std::string> gone;
        sweep<11>(tree,
                  [&](const site& s) {
                      Span sp = span_of(s.ondate, s.offdate);
                      return any_of(waveforms.of_station(s.sta), [&](const wfdisc& w) { return site_refers(s, sp, w); });
                  },
                  [&](const site& s) { gone.emplace_back(s.sta); });
        if (!gone.empty()) {
            std::unordered_set<std::string> left;
            for (siteList* s = dblFirst<11>(tree); s != nullptr; s = s->next) left.insert(s->element->sta);
            Groups<1, std::string> affiliations;
            affiliations.build(tree, [](const affiliation& a) { return std::string(a.sta); });
            for (const std::string& sta : gone)
                if (left.count(sta) == 0) affiliations.drop(tree, sta);
        }
    }
    std::unordered_set<int32_t> inids;
    for (sensorList* s = dblFirst<10>(tree); s != nullptr; s = s->next) inids.insert(s->element->inid);
    sweep<6>(tree, [&](const instrument& i) { return inids.count(i.inid) > 0; }, [](const instrument&) {});

    std::unordered_set<int32_t> tagged;
    for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next)
        if (tag_is(*t->element, "evid")) tagged.insert(t->element->tagid);
    sweep<4>(tree, [&](const event& e) { return tagged.count(e.evid) > 0; }, [](const event&) {});

    std::unordered_set<std::string> preferred;
    for (eventList* e = dblFirst<4>(tree); e != nullptr; e = e->next)
        preferred.insert(std::to_string(e->element->evid) + "/" + std::to_string(e->element->prefor));
    Groups<3, int32_t> assocs;
    bool indexed = false;
    sweep<8>(tree,
             [&](const origin& o) {
                 return preferred.count(std::to_string(o.evid) + "/" + std::to_string(o.orid)) > 0;
             },
             [&](const origin& o) {
                 if (!indexed) {
                     assocs.build(tree, [](const assoc& a) { return a.orid; });
                     indexed = true;
                 }
                 assocs.drop(tree, o.orid);
             });
}

}  // namespace keb
