// The engineer's words for why a report upload to the central database failed.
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
