// History-file names: which names are history files and what their fields say.
#include "format/quvo_name.h"

#include <gtest/gtest.h>

#include <string>

using duskel::ParseQuvoFileName;
using duskel::QuvoFileName;

namespace {

// Two tables drive the checks of ParseQuvoFileName: names it must accept, with the seven fields
// each must give, and names it must refuse. Each row is parsed into a fresh QuvoFileName, so rows
// share no state.
struct NameCase {
    const char* name;
    int inst1, inst2, procr, redundancy, quvosn, groupno, seqno;
};

// Fields are counted back from the extension: 00123400A000001F splits into 001234, 00, A0 and
// 00001F, so inst1 is 4660, quvosn 0, groupno 160 and seqno 31. -1 marks a field the name does not
// have. Letters before quvosn set two fields: L or R gives procr 1 or 2, P or S gives redundancy 1
// or 2, and x gives 0.
const NameCase kGood[] = {
    {"AB_00123400A000001F.quvo", 4660, -1, -1, -1, 0, 160, 31},
    {"00123400A000001F.quvo", 4660, -1, -1, -1, 0, 160, 31},
    {"00123400A000001F.QUVO", 4660, -1, -1, -1, 0, 160, 31},
    {"x~00123400A000001F.Quvo", 4660, -1, -1, -1, 0, 160, 31},
    {"ABCDEF00123400A000001F.quvo", 0xABCDEF, 0x001234, -1, -1, 0, 160, 31},
    {"_abcdef123456LP0102FFFFFE.quvo", 0xABCDEF, 0x123456, 1, 1, 1, 2, 0xFFFFFE},
    {"_abcdefRs0102000003.quvo", 0xABCDEF, -1, 2, 2, 1, 2, 3},
    {"_abcdefxX0102000003.quvo", 0xABCDEF, -1, 0, 0, 1, 2, 3},
    {"_abcdefS0102000003.quvo", 0xABCDEF, -1, -1, 2, 1, 2, 3},
    {"_abcdefL0102000003.quvo", 0xABCDEF, -1, 1, -1, 1, 2, 3},
};

TEST(FormatName, ParsesFieldsFromTheEnd)
{
    for (const NameCase& c : kGood) {
        SCOPED_TRACE(c.name);
        QuvoFileName f;
        ASSERT_TRUE(ParseQuvoFileName(c.name, f));
        EXPECT_EQ(f.inst1, c.inst1);
        EXPECT_EQ(f.inst2, c.inst2);
        EXPECT_EQ(f.procr, c.procr);
        EXPECT_EQ(f.redundancy, c.redundancy);
        EXPECT_EQ(f.quvosn, c.quvosn);
        EXPECT_EQ(f.groupno, c.groupno);
        EXPECT_EQ(f.seqno, c.seqno);
        // Index 6 is the last column of the table and index 0 the first.
        EXPECT_EQ(f.Field(6), c.seqno);
        EXPECT_EQ(f.Field(0), c.inst1);
    }
}

TEST(FormatName, RefusesNamesThatAreNotHistoryFiles)
{
    const char* bad[] = {
        "0123400A000001F.quvo",     // 15 characters before the extension
        "00123400A000001G.quvo",    // not hexadecimal in seqno
        "00123400AZ00001F.quvo",    // not hexadecimal in groupno
        "001Z3400A000001F.quvo",    // not hexadecimal in inst1
        "00123400A000001F.quv",     // wrong extension
        "00123400A000001F",         // no extension
        "00123400A000001F.quvo.bak",
        "AB0012Q400A000001F.quvo",  // inst2 expected, not hexadecimal
        "",
    };
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        QuvoFileName f;
        EXPECT_FALSE(ParseQuvoFileName(name, f));
    }
}

}  // namespace
