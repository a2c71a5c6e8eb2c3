/*
 * Maps a numeric field code to the table, offset, kind, width and name of a row member, and a
 * table number to its name and row size. A macro works out kind and width from the member's
 * declared type at compile time, so an entry cannot disagree with the row struct about them. The
 * first lookup builds an index by code over the list, and fieldInfo hands out pointers into that
 * list. A caller adds the offset to a row's address to reach the field, as the null-value lookup
 * does. Field entries, table names and row sizes share one table numbering, which must be kept in
 * step by hand.
 */
#include <array>
#include <type_traits>

#include "workset/css_rows.h"

namespace keb {

namespace {

// Chooses the kind by exact type while compiling. A type with no branch of its own, such as a
// 64-bit integer or a bool, still compiles but falls through to UserData, the kind that the
// userdata struct of kebdata gets. A new member type therefore needs a branch here before a field
// of that type is listed.
template <class M>
constexpr FieldKind kind_of() {
    // The test sees only that the member is a C array, not what it holds: an array of numbers
    // would be taken for Text as well.
    if constexpr (std::is_array_v<M>) return FieldKind::Text;
    else if constexpr (std::is_same_v<M, int32_t>) return FieldKind::Int;
    else if constexpr (std::is_same_v<M, double>) return FieldKind::Double;
    else if constexpr (std::is_same_v<M, float>) return FieldKind::Float;
    else return FieldKind::UserData;
}

template <class M>
constexpr int width_of() {
    // One byte is held back for the terminating NUL, so a char[7] member has width 6. The result
    // is the longest text the field can hold, not the space it takes in the row.
    if constexpr (std::is_array_v<M>) return static_cast<int>(sizeof(M)) - 1;
    else return 0;
}

// KEB_FIELD(198, 15, wfdisc, chan) becomes code 198, table 15, the offset of chan in wfdisc, Text,
// the array size less one, and the name "chan". The name is the member's own spelling, so renaming
// a struct member also changes the name reported for the field. The compiler does not compare the
// table number with Row: a wrong number would have the offset applied to a row of another type.
#define KEB_FIELD(code, table, Row, member) \
    FieldInfo{code, table, offsetof(Row, member), kind_of<decltype(Row::member)>(), \
              width_of<decltype(Row::member)>(), #member}

// The codes identify the fields and the order of the list does not matter, since lookups go
// through the index built below. Codes must be unique and below 240. They are not contiguous: 0 to
// 17, 87 to 92 and 177 to 179 have no entry, and table 14 has no fields. Codes 216 to 218 are
// written out by hand because they name no member of wfdisc; their offset 0 is a filler, so code
// that follows offsets must look at the kind first.
const FieldInfo kFields[] = {
    KEB_FIELD(18, 1, affiliation, net),
    KEB_FIELD(19, 1, affiliation, sta),
    KEB_FIELD(20, 1, affiliation, lddate),

    KEB_FIELD(21, 2, arrival, amp),
    KEB_FIELD(22, 2, arrival, arid),
    KEB_FIELD(23, 2, arrival, auth),
    KEB_FIELD(24, 2, arrival, azimuth),
    KEB_FIELD(25, 2, arrival, chan),
    KEB_FIELD(26, 2, arrival, clip),
    KEB_FIELD(27, 2, arrival, commid),
    KEB_FIELD(28, 2, arrival, chanid),
    KEB_FIELD(29, 2, arrival, delaz),
    KEB_FIELD(30, 2, arrival, delslo),
    KEB_FIELD(31, 2, arrival, ema),
    KEB_FIELD(32, 2, arrival, deltim),
    KEB_FIELD(33, 2, arrival, fm),
    KEB_FIELD(34, 2, arrival, iphase),
    KEB_FIELD(35, 2, arrival, jdate),
    KEB_FIELD(36, 2, arrival, logat),
    KEB_FIELD(37, 2, arrival, per),
    KEB_FIELD(38, 2, arrival, qual),
    KEB_FIELD(39, 2, arrival, rect),
    KEB_FIELD(40, 2, arrival, slow),
    KEB_FIELD(41, 2, arrival, snr),
    KEB_FIELD(42, 2, arrival, sta),
    KEB_FIELD(43, 2, arrival, stassid),
    KEB_FIELD(44, 2, arrival, stype),
    KEB_FIELD(45, 2, arrival, time),
    KEB_FIELD(46, 2, arrival, lddate),

    KEB_FIELD(47, 3, assoc, arid),
    KEB_FIELD(48, 3, assoc, azdef),
    KEB_FIELD(49, 3, assoc, azres),
    KEB_FIELD(50, 3, assoc, belief),
    KEB_FIELD(51, 3, assoc, commid),
    KEB_FIELD(52, 3, assoc, delta),
    KEB_FIELD(53, 3, assoc, emares),
    KEB_FIELD(54, 3, assoc, esaz),
    KEB_FIELD(55, 3, assoc, orid),
    KEB_FIELD(56, 3, assoc, phase),
    KEB_FIELD(57, 3, assoc, seaz),
    KEB_FIELD(58, 3, assoc, slodef),
    KEB_FIELD(59, 3, assoc, slores),
    KEB_FIELD(60, 3, assoc, sta),
    KEB_FIELD(61, 3, assoc, timedef),
    KEB_FIELD(62, 3, assoc, timeres),
    KEB_FIELD(63, 3, assoc, vmodel),
    KEB_FIELD(64, 3, assoc, wgt),
    KEB_FIELD(65, 3, assoc, lddate),

    KEB_FIELD(66, 4, event, auth),
    KEB_FIELD(67, 4, event, commid),
    KEB_FIELD(68, 4, event, evid),
    KEB_FIELD(69, 4, event, evname),
    KEB_FIELD(70, 4, event, prefor),
    KEB_FIELD(71, 4, event, lddate),

    KEB_FIELD(72, 5, gregion, grn),
    KEB_FIELD(73, 5, gregion, grname),
    KEB_FIELD(74, 5, gregion, lddate),

    KEB_FIELD(75, 6, instrument, band),
    KEB_FIELD(76, 6, instrument, dfile),
    KEB_FIELD(77, 6, instrument, digital),
    KEB_FIELD(78, 6, instrument, dir),
    KEB_FIELD(79, 6, instrument, inid),
    KEB_FIELD(80, 6, instrument, insname),
    KEB_FIELD(81, 6, instrument, instype),
    KEB_FIELD(82, 6, instrument, ncalib),
    KEB_FIELD(83, 6, instrument, ncalper),
    KEB_FIELD(84, 6, instrument, rsptype),
    KEB_FIELD(85, 6, instrument, samprate),
    KEB_FIELD(86, 6, instrument, lddate),

    KEB_FIELD(93, 7, origerr, commid),
    KEB_FIELD(94, 7, origerr, conf),
    KEB_FIELD(95, 7, origerr, orid),
    KEB_FIELD(96, 7, origerr, sdepth),
    KEB_FIELD(97, 7, origerr, sdobs),
    KEB_FIELD(98, 7, origerr, smajax),
    KEB_FIELD(99, 7, origerr, sminax),
    KEB_FIELD(100, 7, origerr, stime),
    KEB_FIELD(101, 7, origerr, strike),
    KEB_FIELD(102, 7, origerr, stx),
    KEB_FIELD(103, 7, origerr, sty),
    KEB_FIELD(104, 7, origerr, stz),
    KEB_FIELD(105, 7, origerr, sxx),
    KEB_FIELD(106, 7, origerr, sxy),
    KEB_FIELD(107, 7, origerr, sxz),
    KEB_FIELD(108, 7, origerr, syy),
    KEB_FIELD(109, 7, origerr, syz),
    KEB_FIELD(110, 7, origerr, stt),
    KEB_FIELD(111, 7, origerr, szz),
    KEB_FIELD(112, 7, origerr, lddate),

    KEB_FIELD(113, 8, origin, algorithm),
    KEB_FIELD(114, 8, origin, auth),
    KEB_FIELD(115, 8, origin, commid),
    KEB_FIELD(116, 8, origin, depdp),
    KEB_FIELD(117, 8, origin, depth),
    KEB_FIELD(118, 8, origin, dtype),
    KEB_FIELD(119, 8, origin, etype),
    KEB_FIELD(120, 8, origin, evid),
    KEB_FIELD(121, 8, origin, grn),
    KEB_FIELD(122, 8, origin, jdate),
    KEB_FIELD(123, 8, origin, lat),
    KEB_FIELD(124, 8, origin, lon),
    KEB_FIELD(125, 8, origin, mb),
    KEB_FIELD(126, 8, origin, mbid),
    KEB_FIELD(127, 8, origin, ml),
    KEB_FIELD(128, 8, origin, mlid),
    KEB_FIELD(129, 8, origin, ms),
    KEB_FIELD(130, 8, origin, msid),
    KEB_FIELD(131, 8, origin, nass),
    KEB_FIELD(132, 8, origin, ndef),
    KEB_FIELD(133, 8, origin, ndp),
    KEB_FIELD(134, 8, origin, orid),
    KEB_FIELD(135, 8, origin, srn),
    KEB_FIELD(136, 8, origin, time),
    KEB_FIELD(137, 8, origin, lddate),

    KEB_FIELD(138, 9, remark, commid),
    KEB_FIELD(139, 9, remark, lineno),
    KEB_FIELD(140, 9, remark, remark),
    KEB_FIELD(141, 9, remark, lddate),

    KEB_FIELD(142, 10, sensor, calper),
    KEB_FIELD(143, 10, sensor, calratio),
    KEB_FIELD(144, 10, sensor, chan),
    KEB_FIELD(145, 10, sensor, chanid),
    KEB_FIELD(146, 10, sensor, endtime),
    KEB_FIELD(147, 10, sensor, inid),
    KEB_FIELD(148, 10, sensor, instant),
    KEB_FIELD(149, 10, sensor, jdate),
    KEB_FIELD(150, 10, sensor, sta),
    KEB_FIELD(151, 10, sensor, time),
    KEB_FIELD(152, 10, sensor, tshift),
    KEB_FIELD(153, 10, sensor, lddate),

    KEB_FIELD(154, 11, site, deast),
    KEB_FIELD(155, 11, site, dnorth),
    KEB_FIELD(156, 11, site, elev),
    KEB_FIELD(157, 11, site, lat),
    KEB_FIELD(158, 11, site, lon),
    KEB_FIELD(159, 11, site, offdate),
    KEB_FIELD(160, 11, site, ondate),
    KEB_FIELD(161, 11, site, refsta),
    KEB_FIELD(162, 11, site, sta),
    KEB_FIELD(163, 11, site, staname),
    KEB_FIELD(164, 11, site, statype),
    KEB_FIELD(165, 11, site, lddate),

    KEB_FIELD(166, 12, sitechan, chan),
    KEB_FIELD(167, 12, sitechan, chanid),
    KEB_FIELD(168, 12, sitechan, ctype),
    KEB_FIELD(169, 12, sitechan, descrip),
    KEB_FIELD(170, 12, sitechan, edepth),
    KEB_FIELD(171, 12, sitechan, hang),
    KEB_FIELD(172, 12, sitechan, offdate),
    KEB_FIELD(173, 12, sitechan, ondate),
    KEB_FIELD(174, 12, sitechan, sta),
    KEB_FIELD(175, 12, sitechan, vang),
    KEB_FIELD(176, 12, sitechan, lddate),

    KEB_FIELD(180, 13, stassoc, auth),
    KEB_FIELD(181, 13, stassoc, azimuth),
    KEB_FIELD(182, 13, stassoc, commid),
    KEB_FIELD(183, 13, stassoc, depth),
    KEB_FIELD(184, 13, stassoc, dist),
    KEB_FIELD(185, 13, stassoc, etype),
    KEB_FIELD(186, 13, stassoc, imb),
    KEB_FIELD(187, 13, stassoc, iml),
    KEB_FIELD(188, 13, stassoc, ims),
    KEB_FIELD(189, 13, stassoc, lat),
    KEB_FIELD(190, 13, stassoc, location),
    KEB_FIELD(191, 13, stassoc, lon),
    KEB_FIELD(192, 13, stassoc, sta),
    KEB_FIELD(193, 13, stassoc, stassid),
    KEB_FIELD(194, 13, stassoc, time),
    KEB_FIELD(195, 13, stassoc, lddate),

    KEB_FIELD(196, 15, wfdisc, calib),
    KEB_FIELD(197, 15, wfdisc, calper),
    KEB_FIELD(198, 15, wfdisc, chan),
    KEB_FIELD(199, 15, wfdisc, chanid),
    KEB_FIELD(200, 15, wfdisc, clip),
    KEB_FIELD(201, 15, wfdisc, commid),
    KEB_FIELD(202, 15, wfdisc, dattype),
    KEB_FIELD(203, 15, wfdisc, dfile),
    KEB_FIELD(204, 15, wfdisc, dir),
    KEB_FIELD(205, 15, wfdisc, endtime),
    KEB_FIELD(206, 15, wfdisc, foff),
    KEB_FIELD(207, 15, wfdisc, instype),
    KEB_FIELD(208, 15, wfdisc, jdate),
    KEB_FIELD(209, 15, wfdisc, nsamp),
    KEB_FIELD(210, 15, wfdisc, samprate),
    KEB_FIELD(211, 15, wfdisc, segtype),
    KEB_FIELD(212, 15, wfdisc, sta),
    KEB_FIELD(213, 15, wfdisc, time),
    KEB_FIELD(214, 15, wfdisc, wfid),
    KEB_FIELD(215, 15, wfdisc, lddate),
    FieldInfo{216, 15, 0, FieldKind::FirstArray, 0, "r"},
    FieldInfo{217, 15, 0, FieldKind::SecondArray, 0, "i"},
    FieldInfo{218, 15, 0, FieldKind::CmplxFlag, 0, "Cmplx"},

    KEB_FIELD(219, 16, wftag, tagname),
    KEB_FIELD(220, 16, wftag, tagid),
    KEB_FIELD(221, 16, wftag, wfid),
    KEB_FIELD(222, 16, wftag, lddate),

    KEB_FIELD(223, 17, kebdata, userdata),
    KEB_FIELD(224, 17, kebdata, synthflag),
    KEB_FIELD(225, 17, kebdata, lpspol),
    KEB_FIELD(226, 17, kebdata, iztype),
    KEB_FIELD(227, 17, kebdata, idep),
    KEB_FIELD(228, 17, kebdata, iftype),
    KEB_FIELD(229, 17, kebdata, wfid),
    KEB_FIELD(230, 17, kebdata, odelta),
    KEB_FIELD(231, 17, kebdata, evel),
    KEB_FIELD(232, 17, kebdata, iinst),
    KEB_FIELD(233, 17, kebdata, istreg),
    KEB_FIELD(234, 17, kebdata, iqual),
    KEB_FIELD(235, 17, kebdata, lovrok),
    KEB_FIELD(236, 17, kebdata, lcalda),
    KEB_FIELD(237, 17, kebdata, khole),
    KEB_FIELD(238, 17, kebdata, ko),
    KEB_FIELD(239, 17, kebdata, kdatrd),
};

#undef KEB_FIELD

// Code → entry, built once from the list above.
const std::array<const FieldInfo*, 240>& index_by_code() {
    // A local static is filled on the first call, and the language guarantees that this happens
    // once even if several threads arrive together. The stored pointers lead into kFields, which
    // lives as long as the program, so callers may keep them and must not free them.
    static const std::array<const FieldInfo*, 240> table = [] {
        // The empty braces set every slot to null, which is how codes without an entry come to be
        // reported as unknown.
        std::array<const FieldInfo*, 240> t{};
        // The subscript is not checked, so a code of 240 or more would write past the array. To go
        // beyond 239, enlarge the array type wherever it is spelled here and the limit in
        // fieldInfo together. If two entries shared a code, the later one would replace the
        // earlier without notice.
        for (const FieldInfo& f : kFields) t[static_cast<std::size_t>(f.code)] = &f;
        return t;
    }();
    return table;
}

// The position is the table number. Slot 0 is null because numbering starts at 1. Slot 14 has a
// name although it has neither fields nor a row struct, and removing it would shift wfdisc, wftag
// and kebdata to wrong numbers.
const char* const kTableNames[18] = {nullptr,    "affiliation", "arrival", "assoc",    "event",
                                     "gregion",  "instrument",  "origerr", "origin",   "remark",
                                     "sensor",   "site",        "sitechan", "stassoc", "userdata",
                                     "wfdisc",   "wftag",       "kebdata"};

// Same positions as the names, with 0 where there is no row struct (0 and 14). Each sizeof
// includes the padding of the struct, so it is the number of bytes to allocate or copy for one
// whole row, not the sum of the field widths.
const std::size_t kRowSizes[18] = {0,
                                   sizeof(affiliation),
                                   sizeof(arrival),
                                   sizeof(assoc),
                                   sizeof(event),
                                   sizeof(gregion),
                                   sizeof(instrument),
                                   sizeof(origerr),
                                   sizeof(origin),
                                   sizeof(remark),
                                   sizeof(sensor),
                                   sizeof(site),
                                   sizeof(sitechan),
                                   sizeof(stassoc),
                                   0,
                                   sizeof(wfdisc),
                                   sizeof(wftag),
                                   sizeof(kebdata)};

}  // namespace

const FieldInfo* fieldInfo(int code) {
    // Both limits are tested before the cast, since a negative code would turn into a huge
    // unsigned index. A code inside the limits can still give null: 90 falls in a gap of the list.
    // Callers have to test the result in either case.
    if (code < 0 || code >= 240) return nullptr;
    return index_by_code()[static_cast<std::size_t>(code)];
}

const char* tableName(int table) {
    // Table 14 passes and gives "userdata", so a name returned here does not prove that the table
    // has rows; rowSize answers that with a nonzero value.
    if (table < 1 || table > 17) return nullptr;
    return kTableNames[table];
}

std::size_t rowSize(int table) {
    // This test is the sole guard of the array access below, so isRowTable must refuse any number
    // outside 0 to 17. The 0 returned for a refused table means "no row", and a caller should
    // check it before allocating.
    if (!isRowTable(table)) return 0;
    return kRowSizes[table];
}

}  // namespace keb
