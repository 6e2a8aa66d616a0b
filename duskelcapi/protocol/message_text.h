// Recorder message texts: the raw parameter blocks of a message expanded into UTF-16 text, with
// the texts looked up by key in "ProgramResource.properties" beside the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskel::texts {

// Buffer sizes in UTF-16 units, terminator included: the API's message buffer and the buffer
// each parameter block is expanded into.
inline constexpr std::size_t kMessageBufferUnits = 512;
inline constexpr std::size_t kParameterBufferUnits = 256;
// Longest text a block carries and a lookup returns.
inline constexpr std::size_t kMaxTextUnits = 256;
// Parameter blocks may hold further blocks; deeper nesting than this is refused as malformed,
// so a crafted message cannot exhaust the stack.
inline constexpr int kMaxBlockDepth = 8;
// Longest line of the properties file that is looked at; the rest of a longer line is ignored.
inline constexpr std::size_t kMaxPropertiesLine = 255;

inline constexpr std::string_view kPropertiesFileName = "ProgramResource.properties";

// Block kinds of a raw message.
enum BlockKind : std::uint16_t {
    kBlockTime = 1,
    kBlockValue = 2,
    kBlockKeyedText = 3,
    kBlockText = 4,
    kBlockAlarms = 5,
    kBlockLiteralTemplate = 7,
};

// Texts by key from a properties file of "key = value" lines. The file is read on first use and
// again whenever its size or modification time changes. Thread-safe.
class PropertiesFile {
public:
    explicit PropertiesFile(std::string path);

    // The decoded value of the first line that starts with the key and one blank, at most
    // kMaxTextUnits units; empty when the file, the line or its "=" is missing.
    std::u16string Lookup(std::u16string_view key) const;
    const std::string& path() const { return path_; }

private:
    void Reload() const;

    std::string path_;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> lines_;
    mutable bool loaded_ = false;
    mutable std::time_t mtime_ = 0;
    mutable long mtimeNs_ = 0;
    mutable long long size_ = -1;
};

// "ProgramResource.properties" in the folder of the file that holds this library.
std::string LibraryPropertiesPath();
const PropertiesFile& LibraryTexts();

// A properties value with its escapes decoded: "\n" a line break, "\\" a backslash, "\uXXXX"
// that unit, a backslash before anything else that character. Cut at kMaxTextUnits units.
std::u16string DecodePropertiesValue(std::string_view value);

// Replaces "{i}" by params[i]; an index outside the parameters inserts nothing, and a "{" not
// followed by digits and "}" stays as it is.
std::u16string SubstitutePlaceholders(std::u16string_view tmpl, std::span<const std::u16string> params);

// The word of a value status byte (1 to 10); empty for any other.
std::u16string_view ValueStatusWord(std::uint8_t status);

// A value block: with a non-zero status "Bad status: " and its word; else by format (1 digital,
// 2 duration, 3 scientific, 4 time of day, 5 date, others fixed point).
std::u16string FormatValue(double value, std::uint8_t format, std::uint8_t decimals, std::uint8_t status);

// "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d.%3.3d UTC" of 1970-01-01 plus `ms`; empty when the instant
// cannot be converted.
std::u16string FormatUtcTimestamp(double ms);

enum class ExpandMode { Single, Multiple };

// Expands a raw message into `out` (at most bufferUnits - 1 units; appends that do not fit are
// cut). Single mode expands one block, multiple mode every block. A block of an unknown kind
// adds nothing and takes only its kind. False when a block is truncated or nested too deep;
// `out` then keeps what the earlier blocks gave.
bool ExpandMessage(std::span<const std::uint8_t> raw, const PropertiesFile& texts, ExpandMode mode,
                   std::size_t bufferUnits, std::u16string& out);

// The text the API stores for a message: every block, into a buffer of kMessageBufferUnits.
std::u16string ExpandMessageText(std::span<const std::uint8_t> raw, const PropertiesFile& texts);

}  // namespace duskel::texts
