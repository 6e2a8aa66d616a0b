// History-file names: the instrument, series, group and sequence fields parsed from the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace duskel {

// The seven fields of a history-file name; letters and inst2 are -1 when absent. The one record
// of these fields: a folder listing's entry, the index's scan entry and its file attributes all
// hold it, and every reader and writer of the seven walks them through Field() in this order.
struct QuvoFileName {
    static constexpr int kFieldCount = 7;

    int32_t inst1 = -1;
    int32_t inst2 = -1;
    int32_t procr = -1;       // L=1, R=2, X=0
    int32_t redundancy = -1;  // P=1, S=2, X=0
    int32_t quvosn = 0;
    int32_t groupno = 0;
    int32_t seqno = 0;  // 24 bits

    // Field by index 0..6 (inst1, inst2, procr, redundancy, quvosn, groupno, seqno).
    int32_t Field(int index) const { return const_cast<QuvoFileName&>(*this).Field(index); }
    int32_t& Field(int index);
};

// A history file found in a folder: its name fields, its file name and the subfolder it lies in
// (empty for the folder itself). The folder listing and the index's scan both use it.
struct QuvoFileEntry : QuvoFileName {
    std::string name;
    std::string subfolder;
    // The file's status as the listing saw it, so that the index need not ask again: modification
    // time (seconds since 1970) and size (bytes, at most INT32_MAX). NotTaken for an entry made
    // otherwise; Unusable when the file was gone or no regular file by then.
    enum class Status : std::uint8_t { NotTaken, Regular, Unusable };
    Status status = Status::NotTaken;
    std::int64_t mtime = 0;
    std::int32_t size = 0;
    // The file's status folded into one number (FileIdentity): an index entry stands in for the
    // file only while it still matches. 0 when the status was not taken.
    std::int64_t identity = 0;
};

// Parses a file name without folder; the extension ".quvo" is matched without case. False when
// the name is not a history-file name.
bool ParseQuvoFileName(std::string_view name, QuvoFileName& out);

}  // namespace duskel
