// How a value read ends on each answer of the library: only the end of the data (or a group that
// never had any) ends it as a complete read; every failure fails it, so nothing partial is kept.
#include "DirectSamples.h"
#include "duskelcapi.h"

#include <gtest/gtest.h>

TEST(DirectReadEnd, OnlyTheEndOfTheDataEndsAReadAsComplete)
{
    struct Case {
        int rc;
        bool firstItem;
        int expected;
    };
    const Case cases[] = {
        {QUVO_ERR_END_FORWARD, false, 0},
        {QUVO_ERR_END_FORWARD, true, 0},
        {QUVO_ERR_NOT_POSITIONED, true, 0},  // a group without data
        {QUVO_ERR_NOT_POSITIONED, false, HDA_DATA_UNREADABLE},  // the position was lost mid-read
        {QUVO_ERR_MALFORMED, false, HDA_DATA_DAMAGED},
        {QUVO_ERR_MALFORMED, true, HDA_DATA_DAMAGED},
        {QUVO_ERR_END_BACKWARD, false, HDA_DATA_UNREADABLE},  // the library's "cannot read" code
        // Memory, not the file: told as such rather than as a file to make readable.
        {QUVO_ERR_NO_MEMORY, false, HDA_DATA_NO_MEMORY},
        {QUVO_ERR_NO_MEMORY, true, HDA_DATA_NO_MEMORY},
        {QUVO_ERR_CONNECTION_LOST, false, HDA_DATA_UNREADABLE},
        {QUVO_ERR_UNKNOWN_HANDLE, true, HDA_DATA_UNREADABLE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuvoDirect::ReadEndCode(c.rc, c.firstItem), c.expected) << c.rc << " first " << c.firstItem;
    }
}
