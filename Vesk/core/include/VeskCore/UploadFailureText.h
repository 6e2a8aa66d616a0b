// The engineer's words for why a report upload to, or a list from, the central database failed.
#pragma once

#include <string>

namespace VeskRdbm {
enum class UploadFailureCode;
struct UploadFailure;
}  // namespace VeskRdbm

// The lexicon key of a failure code's text; null for UploadFailureCode::None.
const char* UploadFailureKey(VeskRdbm::UploadFailureCode code);

// What failed and what to do about it, in the current language, followed on a line of its own by
// the failure's detail (a path, a survey number or the central database's own words) when it has
// one. Empty for a failure with the code None. GUI thread only (the lexicon).
std::string UploadFailureText(const VeskRdbm::UploadFailure& failure);
// The same for a report that is in no list of reports to update (sent as it was printed): no
// advice leads to that list.
std::string UnlistedUploadFailureText(const VeskRdbm::UploadFailure& failure);

// The same for a list the central database could not give (its lists fail with the upload's codes):
// what failed and what to do, then the detail. A code no list fails with reads as Refused.
const char* ListFailureKey(VeskRdbm::UploadFailureCode code);
std::string ListFailureText(const VeskRdbm::UploadFailure& failure);
