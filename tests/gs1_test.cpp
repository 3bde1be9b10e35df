#include "results/gs1.h"

#include <gtest/gtest.h>

#include <string>

#include "results/gs1_table.h"

namespace quorvel {
namespace {

const std::string GS(1, GS1_GROUP_SEPARATOR);

struct Valid {
    std::string data;
    std::string plain;
};

TEST(Gs1, ValidDataGivesItsFieldsInPlainForm) {
    const Valid cases[] = {
        // Predefined lengths need no separator; a variable field at the end needs none.
        {"0109501101530003172612311012345", "(01)09501101530003(17)261231(10)12345"},
        // A variable field in the middle ends at its separator.
        {"0109501101530003"
         "10AB-12" +
             GS + "17261231",
         "(01)09501101530003(10)AB-12(17)261231"},
        // Day 00 of an expiry date stands for the month's end.
        {"0109501101530003"
         "17261200",
         "(01)09501101530003(17)261200"},
        // 29 February of a leap year.
        {"11280229", "(11)280229"},
        // A leading symbology identifier or FNC1 is not data.
        {"]C1"
         "00095011015300000010",
         "(00)095011015300000010"},
        {GS + "253950110153000312345", "(253)950110153000312345"},
        // Four-digit identifiers and the internal range.
        {"3103000150"
         "99internal",
         "(3103)000150(99)internal"},
        // A separator after a predefined length is superfluous but harmless.
        {"0109501101530003" + GS + "21XY", "(01)09501101530003(21)XY"},
    };
    for (const Valid& c : cases) {
        const Gs1Reading r = parse_gs1(c.data);
        EXPECT_TRUE(r.ok()) << c.plain << ": " << r.error;
        EXPECT_EQ(gs1_plain_text(r.fields), c.plain);
    }
}

TEST(Gs1, FieldsCarryNamesAndImpliedDecimals) {
    const Gs1Reading r = parse_gs1(
        "0109501101530003"
        "3102000150"
        "3200000007"
        "10LOT");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.fields.size(), 4u);
    EXPECT_EQ(r.fields[0].name, "GTIN");
    EXPECT_EQ(r.fields[0].decimal, "");
    EXPECT_EQ(r.fields[1].ai, "3102");
    EXPECT_EQ(r.fields[1].name, "NET WEIGHT (kg)");
    EXPECT_EQ(r.fields[1].decimal, "1.50");
    EXPECT_EQ(r.fields[2].decimal, "7");
    EXPECT_EQ(r.fields[3].name, "BATCH/LOT");
    EXPECT_EQ(r.fields[3].value, "LOT");
}

struct Invalid {
    std::string data;
    std::string error_part;
};

TEST(Gs1, InvalidDataSaysWhy) {
    const Invalid cases[] = {
        // Check digits of GTIN, SSCC, GDTI, GLN.
        {"0109501101530004", "(01) wrong check digit"},
        {"00095011015300000014", "(00) wrong check digit"},
        {"2539501101530004", "(253) wrong check digit"},
        {"4149501101530004", "(414) wrong check digit"},
        // A lot that runs into the next identifier: the separator was left out.
        {"10ABCDEFGHIJKLMNOPQRS"
         "17261231",
         "(10) is longer than 20 characters"},
        // A fixed length that is not predefined needs its separator before the next field.
        {"8001123456789012341"
         "10AB",
         "(8001) is not followed by a group separator"},
        // Dates: day 00 only where the identifier allows it, no 30 February, no month 13.
        {"7007261200", "(7007) not a date"},
        {"17260230", "(17) not a date"},
        {"17261301", "(17) not a date"},
        // Cut short, wrong characters, unknown identifiers.
        {"01095011015300", "(01) is too short"},
        {"10" + GS + "21AB", "(10) has no data"},
        {"3103ABCDEF", "(3103) holds a character that is not a digit"},
        {"10LOT\x7f", "(10) holds a character GS1 does not allow"},
        {"2312345", "no Application Identifier at character 1"},
        {"Hello", "no Application Identifier"},
        {"", "no data"},
    };
    for (const Invalid& c : cases) {
        const Gs1Reading r = parse_gs1(c.data);
        EXPECT_FALSE(r.ok()) << c.data;
        EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.data << ": " << r.error;
    }
}

TEST(Gs1, FieldsBeforeAnErrorAreKept) {
    const Gs1Reading r = parse_gs1(
        "0109501101530003"
        "17261301");
    EXPECT_FALSE(r.ok());
    ASSERT_EQ(r.fields.size(), 1u);
    EXPECT_EQ(r.fields[0].ai, "01");
}

TEST(Gs1, SymbologyIdentifiersOfGs1Carriers) {
    for (const char* id : {"]C1", "]d2", "]Q3", "]e0"}) EXPECT_TRUE(is_gs1_symbology_id(id)) << id;
    for (const char* id : {"]C0", "]d1", "]Q1", "]A0", "]E0", ""})
        EXPECT_FALSE(is_gs1_symbology_id(id)) << id;
}

TEST(Gs1, TableRangesAreOrderedAndOfOneLength) {
    for (const Gs1AiEntry& e : gs1_ai_table()) {
        EXPECT_EQ(e.first.size(), e.last.size()) << e.first;
        EXPECT_LE(e.first, e.last);
        EXPECT_GE(e.component_count, 1);
        // Only the last component may have a variable length.
        for (std::uint8_t i = 0; i + 1 < e.component_count; ++i)
            EXPECT_EQ(e.components[i].min_length, e.components[i].max_length) << e.first;
    }
}

}  // namespace
}  // namespace quorvel
