// Result codes shared by every layer that reads history files (values of ENUM_QuvoMsg_Err).
#pragma once

namespace duskel {

// 0 is success; the others are the library's own codes. 17 doubles as "no more data backward"
// for the readers, 18 as "no more data forward".
enum QuvoCode : int {
    kQuvoOk = 0,
    kQuvoNoMemory = 8,
    kQuvoNoRead = 16,
    kQuvoFileError = 17,
    kQuvoAtStart = 17,
    kQuvoEndOfData = 18,
    kQuvoMalformed = 19,
};

// Record types (256 + tag byte; 508 is the one-byte sample marker).
enum QuvoRecordType : int {
    kRecStartHeader = 256,
    kRecEndHeader = 257,
    kRecHistoryHeader = 258,
    kRecSegmentHeader = 259,
    kRecPointHeaderFirst = 260,
    kRecPointHeaderLast = 263,
    kRecIntervalIncrease = 272,
    kRecIntervalDecrease = 273,
    kRecReading = 274,
    kRecMessage = 280,
    kRecBreak = 281,
    kRecBatchStart = 282,
    kRecBatchEnd = 283,
    kRecBatchRecord = 284,
    kRecMessagePointer = 285,
    kRecBatchPhase = 286,
    kRecSample = 508,
};

// Sets of record types for backward marker searches: bit (type - 256) of the mask.
using QuvoTypeMask = unsigned long long;
constexpr QuvoTypeMask QuvoMask(int type) { return 1ULL << (type - 256); }
constexpr QuvoTypeMask kMaskEndOrReading = QuvoMask(kRecEndHeader) | QuvoMask(kRecReading);
constexpr QuvoTypeMask kMaskMessages = QuvoMask(kRecMessage) | QuvoMask(kRecMessagePointer);
constexpr QuvoTypeMask kMaskBatches = QuvoMask(kRecBatchStart) | QuvoMask(kRecBatchEnd) |
                                      QuvoMask(kRecBatchRecord) | QuvoMask(kRecBatchPhase);

// Times are tick counts carried as doubles; these mark a start or an end not yet known.
constexpr double kTicksUnsetStart = 2.2250738585072014e-308;
constexpr double kTicksUnsetEnd = 1.7976931348623157e308;

// True for a time that is neither mark.
constexpr bool IsSetTime(double t)
{
    return t != kTicksUnsetStart && t != kTicksUnsetEnd;
}

}  // namespace duskel
