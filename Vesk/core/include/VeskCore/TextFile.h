// Whole files of text, written so that a failed write never leaves half a file in place.
#pragma once

#include <string>

// Writes `text` to a temporary file beside `path` and renames it into place, replacing a file of
// that name unless that file is write-protected (EACCES). False, with nothing at `path` changed
// and no temporary file left, when it cannot be written; `error`, when given, then holds the
// system's error number.
bool ReplaceFileWithText(const std::string& path, const std::string& text, int* error = nullptr);
