// Row types, field codes, null rows and the validity tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "workset/css_null.h"
#include "workset/css_rows.h"
#include "workset/dbltree.h"
#include "workset_fixture.h"

namespace keb {
namespace {

using testing::WorksetTest;
using testing::add;

// Checks that four views of a row agree: the row's members, the field table, the lookup of a field
// by code, and the validity tests with their null values. One test walks the codes over new rows
// of each table in kRowTables, so a disagreement between null value and validity test shows up
// whichever field it is in. The others fix what the walk cannot show: values close to a null,
// codes that belong to no field, and the room a text field has.
class Rows : public WorksetTest {};

// Every field of a fresh row holds its null value, seen through its code
// and judged by the validity test of its kind: the row, the field table
// and the null lookups must agree. The one value is a wfdisc's nsamp,
// which a new row starts at 0.
TEST_F(Rows, FreshRowsHoldTheNullValueOfEveryCodedField) {
    DBlist tree = dblNewTree();
    int checked = 0;
    for (int table : kRowTables) {
        DBelement row = dblCreateTableInstance(tree, table);
        ASSERT_NE(row, nullptr) << table;
        // The range also covers gaps and the fields of other tables; the filter below drops both,
        // so each row is tested only with its own codes.
        for (int code = 18; code <= 239; ++code) {
            const FieldInfo* f = fieldInfo(code);
            if (f == nullptr || f->table != table) continue;
            const void* p = dblGetTableObject(row, code);
            // Neither 0 nor 1, so a kind that set no result could not pass for an answer.
            int valid = -1;
            switch (f->kind) {
                case FieldKind::Text: valid = isValidString(table, code, static_cast<const char*>(p)); break;
                case FieldKind::Int: valid = isValidInt(table, code, *static_cast<const int32_t*>(p)); break;
                case FieldKind::Double: valid = isValidFloat(table, code, *static_cast<const double*>(p)); break;
                case FieldKind::Float:
                    // The float is widened before the test, so the null must still be recognised
                    // after its trip through single precision.
                    valid = isValidFloat(table, code, static_cast<double>(*static_cast<const float*>(p)));
                    break;
                default: continue;  // the samples and the user values
            }
            ++checked;
            EXPECT_EQ(valid, code == dbl_WFDIS_NSAMP ? 1 : 0) << "code " << code << " (" << f->name << ")";
        }
    }
    // Guards against a hollow pass: if the filter dropped nearly everything, no expectation above
    // would fail.
    EXPECT_GT(checked, 200);
    dblDeleteTree(tree);
}

TEST_F(Rows, ValidityTestsAtTheEdges) {
    struct Case {
        int table, field;
        double value;
        int valid;
    } reals[] = {
        {dbl_LIST_ASSOC, dbl_ASSOC_SLORES, -999.0, 1},          // its null is -99999.0
        {dbl_LIST_ASSOC, dbl_ASSOC_SLORES, -99999.0, 0},
        {dbl_LIST_SITE, dbl_SITE_DNORTH, 0.0, 0},               // a zero offset counts as none
        {dbl_LIST_WFDISC, dbl_WFDIS_SAMPRATE, -1.0, 0},
        {dbl_LIST_WFDISC, dbl_WFDIS_CALIB, 1.0, 0},
        {dbl_LIST_WFDISC, dbl_WFDIS_CALIB, 0.0, 1},
        {dbl_LIST_ORIGIN, dbl_ORIGI_TIME, -9999999999.999, 0},
        {dbl_LIST_ORIGIN, dbl_ORIGI_TIME, -9999999999.998, 1},
        {dbl_LIST_SENSOR, dbl_SENS_ENDTIME, 9999999999.999, 0},
        {dbl_LIST_SITECHAN, dbl_SITEC_HANG, -9999999999.999, 0},
        {dbl_LIST_KEBDATA, dbl_KEBD_EVEL, -12345.0, 0},
        {dbl_LIST_KEBDATA, dbl_KEBD_EVEL, 0.0, 1},
    };
    // Nulls differ by field, and neighbours matter: a time of -9999999999.999 is null while
    // -9999999999.998, only 0.001 away, is a value. For calib it is 1.0 that counts as null, and
    // 0.0 is valid.
    for (const Case& c : reals) EXPECT_EQ(isValidFloat(c.table, c.field, c.value), c.valid) << c.field << " " << c.value;

    struct ICase {
        int table, field;
        int32_t value;
        int valid;
    } ints[] = {
        {dbl_LIST_KEBDATA, dbl_KEBD_WFID, 0, 0},
        {dbl_LIST_KEBDATA, dbl_KEBD_WFID, -12345, 0},
        {dbl_LIST_KEBDATA, dbl_KEBD_SYNTHFLG, 0, 1},
        {dbl_LIST_WFDISC, dbl_WFDIS_NSAMP, -1, 0},
        {dbl_LIST_WFDISC, dbl_WFDIS_NSAMP, 0, 1},
        {dbl_LIST_ORIGIN, dbl_ORIGI_ORID, -1, 0},
    };
    // Zero is judged by field as well: it is no value for a wfid, which also rejects -12345, but a
    // real one for synthflg and nsamp.
    for (const ICase& c : ints) EXPECT_EQ(isValidInt(c.table, c.field, c.value), c.valid) << c.field << " " << c.value;

    struct SCase {
        int table, field;
        const char* text;
        int valid;
    } texts[] = {
        {dbl_LIST_WFDISC, dbl_WFDIS_STA, "", 1},  // the empty text is not "-"
        {dbl_LIST_WFDISC, dbl_WFDIS_STA, "-", 0},
        {dbl_LIST_WFDISC, dbl_WFDIS_STA, "- ", 1},
        {dbl_LIST_WFDISC, dbl_WFDIS_DIR, ".", 0},
        {dbl_LIST_WFDISC, dbl_WFDIS_DIR, "-", 1},
        {dbl_LIST_KEBDATA, dbl_KEBD_KO, "-12345xyz", 0},
        {dbl_LIST_KEBDATA, dbl_KEBD_KO, "-1234", 1},
    };
    // Most of these texts are compared whole, so "- " is a value though "-" is null. For ko the
    // start decides: "-12345xyz" counts as null, while "-1234" is too short to match.
    for (const SCase& c : texts) EXPECT_EQ(isValidString(c.table, c.field, c.text), c.valid) << c.field << " '" << c.text << "'";
}

TEST_F(Rows, CodesThatAddressNoField) {
    DBlist tree = dblNewTree();
    DBelement row = dblCreateTableInstance(tree, dbl_LIST_ORIGIN);
    // Takes in codes below the first field, gaps inside the range, the code just past its end and
    // a negative one. Callers get null for these and must test for it before reading.
    for (int code : {0, 5, 17, 87, 88, 89, 90, 91, 92, 177, 178, 179, 240, -3}) {
        EXPECT_EQ(fieldInfo(code), nullptr) << code;
        EXPECT_EQ(dblGetTableObject(row, code), nullptr) << code;
    }
    // Null lookups answer only for a field of the table named.
    EXPECT_EQ(findNullForField(dbl_LIST_SITE, dbl_ORIGI_LAT), nullptr);
    EXPECT_EQ(findNullForField(dbl_LIST_USERDATA, dbl_SITE_LAT), nullptr);
    // The table matches here, yet the answer is null: not every code has a null value to look up.
    EXPECT_EQ(findNullForField(dbl_LIST_KEBDATA, dbl_KEBD_IDEP), nullptr);
    EXPECT_EQ(findNullForWfdiscField(dbl_WFDIS_REAL_TRC), nullptr);
    ASSERT_NE(findNullForSiteField(dbl_SITE_LAT), nullptr);
    // The lookup returns an untyped pointer, so the caller must cast it to the field's own type,
    // double for a latitude and char for a text.
    EXPECT_EQ(*static_cast<const double*>(findNullForSiteField(dbl_SITE_LAT)), -999.0);
    EXPECT_STREQ(static_cast<const char*>(findNullForWfdiscField(dbl_WFDIS_DIR)), ".");
    dblDeleteTree(tree);
}

TEST_F(Rows, FieldCodesAddressTheirFieldsAtTheirWidths) {
    DBlist tree = dblNewTree();
    auto* w = add<15>(tree);
    auto* s = add<11>(tree);
    auto* r = add<9>(tree);
    EXPECT_EQ(dblGetTableObject(w, dbl_WFDIS_NSAMP), &w->element->nsamp);
    EXPECT_EQ(dblGetTableObject(w, dbl_WFDIS_DATATYPE), w->element->dattype);
    // This code leads into the row's trace, not its element, so the row needs a trace for the
    // address to exist.
    EXPECT_EQ(dblGetTableObject(w, dbl_WFDIS_COMPLEX), &w->seis->Cmplx);
    // The width counts characters without the terminator, and the same kind of text can differ by
    // table: sta has 7 here and 6 in the next two.
    EXPECT_EQ(fieldInfo(dbl_WFDIS_STA)->width, 7);
    EXPECT_EQ(fieldInfo(dbl_SITE_STA)->width, 6);
    EXPECT_EQ(fieldInfo(dbl_ARRIV_STA)->width, 6);
    EXPECT_EQ(fieldInfo(dbl_REMA_REMARK)->width, 80);
    // A text of the field's width fits with its terminator.
    const std::string seven = "ABCDEFG";
    std::snprintf(w->element->sta, sizeof w->element->sta, "%s", seven.c_str());
    EXPECT_STREQ(static_cast<const char*>(dblGetTableObject(w, dbl_WFDIS_STA)), "ABCDEFG");
    // With width 6 the array has 7 bytes, so snprintf keeps six letters and the terminator and
    // drops the G.
    std::snprintf(s->element->sta, sizeof s->element->sta, "%s", seven.c_str());
    EXPECT_STREQ(s->element->sta, "ABCDEF");
    std::string eighty(80, 'r');
    std::snprintf(r->element->remark, sizeof r->element->remark, "%s", (eighty + "xx").c_str());
    EXPECT_EQ(std::string(static_cast<const char*>(dblGetTableObject(r, dbl_REMA_REMARK))), eighty);
    dblDeleteTree(tree);
}

}  // namespace
}  // namespace keb
