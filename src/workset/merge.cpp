// The merge of a freshly read tree into a workset's tree. Every step keeps
// the result of walking the lists row by row, but finds matching rows and
// id holders through hash indexes built for the one call, so that merging
// n rows into m costs about n + m rather than n times m.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/userdata.h"

namespace keb {

namespace {

DBtree* as_tree(DBlist t) { return static_cast<DBtree*>(t); }

std::string key_of(std::initializer_list<std::string_view> parts) {
    std::string k;
    for (std::string_view p : parts) {
        k.append(p);
        k.push_back('\x1f');
    }
    return k;
}

std::string_view text(const char* s) { return std::string_view(s); }
std::string_view num(std::string& store, long long v) {
    store = std::to_string(v);
    return store;
}

// Step 3: deletes from dest, for each source row of table T in list order,
// the first dest row that matches it. bucket(row) gives the exact part of
// the match as a key (or nothing when the row matches no row); same(a, b)
// the rest.
struct NoDrop {
    template <class R, class E>
    void operator()(const R&, E*) const {}
};

template <int T, class Key, class Same, class Drop = NoDrop>
void drop_duplicates(DBlist dest, DBlist src, Key bucket, Same same, Drop dropping = Drop{}) {
    using L = ListOf<T>;
    std::unordered_map<std::string, std::deque<L*>> index;
    for (L* e = dblFirst<T>(dest); e != nullptr; e = e->next) {
        std::string k;
        if (bucket(*e->element, k)) index[k].push_back(e);
    }
    for (L* s = dblFirst<T>(src); s != nullptr; s = s->next) {
        std::string k;
        if (!bucket(*s->element, k)) continue;
        auto it = index.find(k);
        if (it == index.end()) continue;
        auto& q = it->second;
        for (auto d = q.begin(); d != q.end(); ++d) {
            if (same(*s->element, *(*d)->element)) {
                L* gone = *d;
                q.erase(d);
                dropping(*s->element, gone);
                dblDeleteTableInstance(T, dest, gone);
                break;
            }
        }
    }
}

// The rows of the destination that named an event or an arrival dropped
// as a copy of a source row, and the source row's id, which they take once
// the ids are merged: left behind they would name no row, or another row
// that takes the id meanwhile.
struct IdMove {
    std::vector<wftagList*> tags;
    std::vector<originList*> origins;  // evid
    std::vector<assocList*> assocs;    // arid
    int32_t id;
};

// Rows of the destination and the source that the steps of
// remove_duplicates look up by id, indexed when first needed: none of the
// tables indexed (wftag, assoc, origin) changes before the wftag step, the
// last, which indexes nothing.
struct Lookups {
    Lookups(DBlist d, DBlist s) : dest(d), src(s) {}
    DBlist dest, src;
    bool tags_made = false, assocs_made = false, origins_made = false, orids_made = false;
    std::unordered_map<std::string, std::vector<wftagList*>> tags;  // by tagname and tagid, row order
    std::unordered_map<int32_t, std::vector<assocList*>> assocs;  // by arid, row order
    std::unordered_map<int32_t, std::vector<originList*>> origins;  // by evid, row order
    std::unordered_map<int32_t, const origin*> dest_orid, src_orid;  // the first of each orid

    template <class V, class K>
    static const V& group(const std::unordered_map<K, V>& map, const K& key) {
        static const V none;
        auto it = map.find(key);
        return it == map.end() ? none : it->second;
    }
    static std::string tag_key(const char* tagname, int32_t id) { return std::to_string(id) + '\x1f' + tagname; }

    // The destination's tags of that name and id, in row order.
    const std::vector<wftagList*>& tags_of(const char* tagname, int32_t id) {
        if (!tags_made) {
            for (wftagList* t = dblFirst<16>(dest); t != nullptr; t = t->next)
                tags[tag_key(t->element->tagname, t->element->tagid)].push_back(t);
            tags_made = true;
        }
        return group(tags, tag_key(tagname, id));
    }
    const std::vector<assocList*>& assocs_of(int32_t arid) {
        if (!assocs_made) {
            for (assocList* a = dblFirst<3>(dest); a != nullptr; a = a->next) assocs[a->element->arid].push_back(a);
            assocs_made = true;
        }
        return group(assocs, arid);
    }
    const std::vector<originList*>& origins_of(int32_t evid) {
        if (!origins_made) {
            for (originList* o = dblFirst<8>(dest); o != nullptr; o = o->next) origins[o->element->evid].push_back(o);
            origins_made = true;
        }
        return group(origins, evid);
    }
    // The first origin of the tree whose orid is the event's preferred one.
    const origin* preferred_origin(DBlist tree, const event& e) {
        if (!orids_made) {
            for (originList* o = dblFirst<8>(dest); o != nullptr; o = o->next) dest_orid.emplace(o->element->orid, o->element);
            for (originList* o = dblFirst<8>(src); o != nullptr; o = o->next) src_orid.emplace(o->element->orid, o->element);
            orids_made = true;
        }
        const auto& map = tree == dest ? dest_orid : src_orid;
        auto it = map.find(e.prefor);
        return it == map.end() ? nullptr : it->second;
    }
};

void remove_duplicates(DBlist dest, DBlist src, std::vector<IdMove>& moves) {
    std::string a, b, c, d;
    Lookups look(dest, src);
    drop_duplicates<11>(dest, src,
        [&](const site& r, std::string& k) {
            k = key_of({text(r.sta), num(a, r.ondate), num(b, r.offdate)});
            return true;
        },
        [](const site& s, const site& t) { return s.lat == t.lat && s.lon == t.lon && s.elev == t.elev; });
    drop_duplicates<12>(dest, src,
        [&](const sitechan& r, std::string& k) {
            k = key_of({text(r.sta), text(r.chan), num(a, r.ondate), num(b, r.offdate)});
            return true;
        },
        [](const sitechan& s, const sitechan& t) {
            return s.edepth == t.edepth && s.hang == t.hang && s.vang == t.vang;
        });
    drop_duplicates<2>(dest, src,
        [&](const arrival& r, std::string& k) {
            k = key_of({text(r.sta), text(r.chan), text(r.iphase), text(r.auth)});
            return true;
        },
        [](const arrival& s, const arrival& t) { return std::fabs(s.time - t.time) < 0.001; },
        [&](const arrival& s, arrivalList* gone) {
            IdMove m{look.tags_of("arid", gone->element->arid), {}, look.assocs_of(gone->element->arid), s.arid};
            moves.push_back(std::move(m));
        });
    drop_duplicates<4>(dest, src,
        [&](const event& r, std::string& k) {
            k = key_of({text(r.evname)});
            return true;
        },
        // An event of the same name is the same event only with the same
        // preferred origin (or none on either side): events that share a
        // name alone stay apart, so that no trace takes another's origin.
        [&](const event& s, const event& t) {
            if (std::strcmp(s.evname, "-") == 0) return false;
            const origin* so = look.preferred_origin(src, s);
            const origin* to = look.preferred_origin(dest, t);
            if ((so == nullptr) != (to == nullptr)) return false;
            return so == nullptr || (so->lat == to->lat && so->lon == to->lon && so->depth == to->depth &&
                                     std::fabs(so->time - to->time) < 0.001);
        },
        [&](const event& s, eventList* gone) {
            IdMove m{look.tags_of("evid", gone->element->evid), look.origins_of(gone->element->evid), {}, s.evid};
            moves.push_back(std::move(m));
        });
    drop_duplicates<5>(dest, src,
        [&](const gregion& r, std::string& k) {
            k = key_of({num(a, r.grn)});
            return true;
        },
        [](const gregion&, const gregion&) { return true; });
    // A tag whose wfid a source waveform has joins that waveform only: the
    // destination's waveform of the same wfid is another one, which takes
    // a new wfid below, and its own tags (its event, its picks) must go
    // with it rather than be dropped as copies of the source's.
    std::unordered_set<int32_t> srcWfids;
    for (wfdiscList* e = dblFirst<15>(src); e != nullptr; e = e->next) srcWfids.insert(e->element->wfid);
    drop_duplicates<16>(dest, src,
        [&](const wftag& r, std::string& k) {
            if (srcWfids.count(r.wfid) != 0) return false;
            k = key_of({text(r.tagname), num(c, r.tagid), num(d, r.wfid)});
            return true;
        },
        [](const wftag&, const wftag&) { return true; });
}

// Every id field of dest that one renumbering routine changes, grouped by
// value; `users` counts the rows of the table that decides whether an id
// is in use.
struct IdHolders {
    std::unordered_map<int32_t, std::vector<int32_t*>> fields;
    std::unordered_map<int32_t, int> users;
    int32_t top = 0;  // largest id among the deciding rows, at least 0

    void add(int32_t* field) { fields[*field].push_back(field); }
    void user(int32_t id) {
        ++users[id];
        top = std::max(top, id);
    }
    bool in_use(int32_t id) const {
        auto it = users.find(id);
        return it != users.end() && it->second > 0;
    }
    // Gives every holder of old the value new.
    void renumber(int32_t old, int32_t now) {
        auto it = fields.find(old);
        if (it != fields.end()) {
            std::vector<int32_t*> moved = std::move(it->second);
            fields.erase(it);
            auto& into = fields[now];
            for (int32_t* f : moved) {
                *f = now;
                into.push_back(f);
            }
        }
        auto u = users.find(old);
        if (u != users.end()) {
            users[now] += u->second;
            users.erase(old);
        }
        top = std::max(top, now);
    }
};

template <int T>
int32_t source_top(DBlist src, int32_t (*get)(const typename std::remove_pointer_t<decltype(ListOf<T>::element)>&)) {
    int32_t top = 0;
    for (auto* e = dblFirst<T>(src); e != nullptr; e = e->next) top = std::max(top, get(*e->element));
    return top;
}

// Gives each source row of table T whose id (field id) a row of T in dest
// uses a new id above src_top and every id in dest, and the same to every
// holder of that id in dest: the rows of T, the field ref of the rows of
// table R and the tag ids of the wftag rows of tag name tag.
template <int T, int R, class Row, class RefRow>
void renumber_clashes(DBlist dest, DBlist src, int32_t src_top, int32_t Row::*id, int32_t RefRow::*ref,
                      const char* tag) {
    IdHolders h;
    for (auto* e = dblFirst<T>(dest); e != nullptr; e = e->next) {
        h.add(&(e->element->*id));
        h.user(e->element->*id);
    }
    for (auto* e = dblFirst<R>(dest); e != nullptr; e = e->next) h.add(&(e->element->*ref));
    for (wftagList* e = dblFirst<16>(dest); e != nullptr; e = e->next)
        if (std::strcmp(e->element->tagname, tag) == 0) h.add(&e->element->tagid);
    for (auto* s = dblFirst<T>(src); s != nullptr; s = s->next)
        if (h.in_use(s->element->*id)) h.renumber(s->element->*id, std::max(src_top, h.top) + 1);
}

void merge_wfids(DBlist dest, DBlist src) {
    IdHolders h;
    for (int table : kRowTables) {
        visitTable(table, [&](auto code) {
            constexpr int T = decltype(code)::value;
            if constexpr (T != 9)
                for (auto* e = dblFirst<T>(dest); e != nullptr; e = e->next) h.add(&e->element->wfid);
        });
    }
    for (wfdiscList* e = dblFirst<15>(dest); e != nullptr; e = e->next) h.user(e->element->wfid);
    int32_t src_top = source_top<15>(src, [](const wfdisc& r) { return r.wfid; });
    for (wfdiscList* s = dblFirst<15>(src); s != nullptr; s = s->next)
        if (h.in_use(s->element->wfid)) h.renumber(s->element->wfid, std::max(src_top, h.top) + 1);
}

void merge_orids(DBlist dest, DBlist src, int replace) {
    std::unordered_map<int32_t, std::deque<originList*>> origins;
    int32_t top = 0;
    for (originList* e = dblFirst<8>(dest); e != nullptr; e = e->next) {
        origins[e->element->orid].push_back(e);
        top = std::max(top, e->element->orid);
    }
    int32_t src_top = source_top<8>(src, [](const origin& r) { return r.orid; });
    std::unordered_map<int32_t, std::vector<int32_t*>> assocs;
    std::unordered_map<int32_t, std::deque<int32_t*>> origerrs, prefors;
    if (replace == 0) {
        for (assocList* e = dblFirst<3>(dest); e != nullptr; e = e->next) assocs[e->element->orid].push_back(&e->element->orid);
        for (origerrList* e = dblFirst<7>(dest); e != nullptr; e = e->next)
            origerrs[e->element->orid].push_back(&e->element->orid);
        for (eventList* e = dblFirst<4>(dest); e != nullptr; e = e->next)
            prefors[e->element->prefor].push_back(&e->element->prefor);
    }
    // The first holder in a queue takes the new id and joins that id's queue.
    auto move_first = [](std::unordered_map<int32_t, std::deque<int32_t*>>& q, int32_t old, int32_t now) {
        auto it = q.find(old);
        if (it == q.end() || it->second.empty()) return;
        int32_t* f = it->second.front();
        it->second.pop_front();
        *f = now;
        q[now].push_back(f);
    };
    for (originList* s = dblFirst<8>(src); s != nullptr; s = s->next) {
        int32_t id = s->element->orid;
        auto it = origins.find(id);
        if (it == origins.end() || it->second.empty()) continue;
        originList* first = it->second.front();
        it->second.pop_front();
        if (replace != 0) {
            dblDeleteTableInstance(dbl_LIST_ORIGIN, dest, first);
            continue;
        }
        int32_t now = std::max(src_top, top) + 1;
        auto a = assocs.find(id);
        if (a != assocs.end()) {
            std::vector<int32_t*> moved = std::move(a->second);
            assocs.erase(a);
            for (int32_t* f : moved) *f = now;
            auto& into = assocs[now];
            into.insert(into.end(), moved.begin(), moved.end());
        }
        move_first(origerrs, id, now);
        first->element->orid = now;
        origins[now].push_back(first);
        move_first(prefors, id, now);
        top = std::max(top, now);
    }
}

void merge_evids(DBlist dest, DBlist src, int replace) {
    int32_t src_top = source_top<4>(src, [](const event& r) { return r.evid; });
    if (replace != 0) {
        std::unordered_map<int32_t, std::deque<eventList*>> events;
        for (eventList* e = dblFirst<4>(dest); e != nullptr; e = e->next) events[e->element->evid].push_back(e);
        for (eventList* s = dblFirst<4>(src); s != nullptr; s = s->next) {
            auto it = events.find(s->element->evid);
            if (it == events.end() || it->second.empty()) continue;
            eventList* first = it->second.front();
            it->second.pop_front();
            dblDeleteTableInstance(dbl_LIST_EVENT, dest, first);
        }
        return;
    }
    renumber_clashes<4, 8>(dest, src, src_top, &event::evid, &origin::evid, "evid");
}

void merge_arids(DBlist dest, DBlist src) {
    int32_t src_top = source_top<2>(src, [](const arrival& r) { return r.arid; });
    renumber_clashes<2, 3>(dest, src, src_top, &arrival::arid, &assoc::arid, "arid");
}

// Step 8: hangs each of the source's lists after the destination's.
void append_lists(DBtree* dest, DBtree* src) {
    for (int table : kRowTables) {
        visitTable(table, [&](auto code) {
            constexpr int T = decltype(code)::value;
            auto* shead = static_cast<ListOf<T>*>(src->first[T]);
            if (shead == nullptr) return;
            auto* dtail = static_cast<ListOf<T>*>(dest->last[T]);
            if (dtail == nullptr) {
                dest->first[T] = shead;
            } else {
                dtail->next = shead;
                shead->prev = dtail;
            }
            dest->last[T] = src->last[T];
            src->first[T] = src->last[T] = nullptr;
        });
    }
}

}  // namespace

DBlist dblMergeTrees(DBlist tree, DBlist tree2, int replace) {
    if (tree2 == nullptr) {
        if (tree == nullptr) dblSetError(1, "ERROR: Both tree and tree2 are empty in dblMergeTrees");
        return tree;
    }
    if (tree == nullptr) return tree2;

    dblDestroyUserDataStruc(tree);
    as_tree(tree)->userData = as_tree(tree2)->userData;
    as_tree(tree2)->userData = nullptr;

    std::vector<IdMove> moves;
    remove_duplicates(tree, tree2, moves);
    merge_wfids(tree, tree2);
    merge_orids(tree, tree2, replace);
    merge_evids(tree, tree2, replace);
    merge_arids(tree, tree2);
    if (!moves.empty()) {
        // Rows the later steps deleted as copies or replaced are passed by.
        std::unordered_set<const void*> live;
        for (originList* o = dblFirst<8>(tree); o != nullptr; o = o->next) live.insert(o);
        for (assocList* a = dblFirst<3>(tree); a != nullptr; a = a->next) live.insert(a);
        for (wftagList* t = dblFirst<16>(tree); t != nullptr; t = t->next) live.insert(t);
        for (const IdMove& m : moves) {
            for (wftagList* t : m.tags)
                if (live.count(t) != 0) t->element->tagid = m.id;
            for (originList* o : m.origins)
                if (live.count(o) != 0) o->element->evid = m.id;
            for (assocList* a : m.assocs)
                if (live.count(a) != 0) a->element->arid = m.id;
        }
    }
    append_lists(as_tree(tree), as_tree(tree2));
    return tree;
}

}  // namespace keb
