// Expansion of raw recorder messages, value formatting and the properties file lookup.
#include "protocol/message_text.h"

#include "platform/paths.h"
#include "platform/systemtime.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace duskel::texts {

namespace {

// Makes one UTF-16 unit of each char, which is right for ASCII only. The callers pass formatted
// numbers and fixed words; UTF-8 text has to go through platform::Utf8ToUtf16 instead.
std::u16string Widen(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// ---- Properties file -------------------------------------------------------------------------

bool ReadLines(const std::string& path, std::vector<std::string>& lines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so a CRLF line still carries its CR, which would
        // otherwise end up in the decoded text.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() > kMaxPropertiesLine) {
            line.resize(platform::Utf8Prefix(line, kMaxPropertiesLine).size());
        }
        lines.push_back(std::move(line));
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// ---- Value formatting ------------------------------------------------------------------------

std::optional<SYSTEMTIME> InstantFromUnixMillis(double ms)
{
    // Beyond this no calendar conversion succeeds anyway; the check keeps the cast defined.
    if (!std::isfinite(ms) || std::fabs(ms) > 1e15) {
        return std::nullopt;
    }
    constexpr std::int64_t kMillis1601To1970 = 11644473600000LL;
    // The fraction is dropped toward zero before the epoch is moved: Unix time 0 becomes
    // 11644473600000, the millisecond count from 1601 to 1970.
    return platform::FromMillis1601(static_cast<std::int64_t>(std::trunc(ms)) + kMillis1601To1970);
}

std::string FormatDuration(double ms)
{
    // Written as a negated range test so that NaN, which fails every comparison, also gives
    // "Overflow". The upper bound is just under 100000 hours, the most that five hour digits can
    // show.
    if (!(ms >= 0.0 && ms <= 359999999999.0)) {
        return "Overflow";
    }
    const auto seconds = static_cast<long long>(ms / 1000.0);
    std::array<char, 32> buf{};
    // Below 100 hours the text is hours, minutes and seconds; from there on the seconds are
    // dropped and the hours widen to five digits. 3661000 ms gives "01:01:01", and 360000000 ms
    // gives "00100:00".
    if (seconds < 360000) {
        std::snprintf(buf.data(), buf.size(), "%2.2lld:%2.2lld:%2.2lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(buf.data(), buf.size(), "%5.5lld:%2.2lld", seconds / 3600, seconds / 60 % 60);
    }
    return buf.data();
}

// printf's "%.*E" as the recorder's runtime prints it: always three exponent digits.
std::string ScientificThreeDigits(double v, int precision)
{
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, precision);
    const std::string_view s(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    const std::size_t e = s.find('e');
    if (e == std::string_view::npos || e + 2 > s.size()) {
        return std::string(s);
    }
    // Skips the 'e' and the sign. std::to_chars writes at least two exponent digits, so "1.23e+04"
    // is padded here to "1.23E+004".
    std::string digits(s.substr(e + 2));
    while (digits.size() < 3) {
        digits.insert(digits.begin(), '0');
    }
    return std::string(s.substr(0, e)) + "E" + s[e + 1] + digits;
}

// Formats with a three-digit exponent first, then drops its leading zero if there is one: 12345
// with 2 decimals goes from "1.23E+004" to "1.23E+04". Decimals are held to 1 to 8, and a value
// that is not finite gives an empty text.
std::string FormatScientific(double v, int decimals)
{
    if (!std::isfinite(v)) {
        return {};
    }
    const int precision = std::clamp(decimals, 1, 8);
    std::string s = ScientificThreeDigits(v, precision);
    const std::size_t firstExponentDigit = s.size() - 3;
    if (s[firstExponentDigit] == '0') {
        s.erase(firstExponentDigit, 1);
    } else if (precision > 2) {
        // A three-digit exponent costs one mantissa digit, so the text keeps its width.
        s = ScientificThreeDigits(v, precision - 1);
    }
    if (s.size() > 15) {
        s.resize(15);
    }
    if (s.size() <= 3) {
        return {};
    }
    return s;
}

std::string FormatFixed(double v, int decimals)
{
    // The negated test sends NaN to "Overflow" too, and it bounds the value before the casts to
    // long long below.
    if (!(v <= 999999999.0 && v >= -99999999.0)) {
        return "Overflow";
    }
    if (v == 0.0) {
        return "0";
    }
    int dec = std::min(decimals, 6);
    const bool negative = v < 0.0;
    double magnitude = std::fabs(v);
    const auto whole = static_cast<long long>(magnitude);
    const int digits = whole == 0 ? 1 : static_cast<int>(std::to_string(whole).size());
    // Gives up decimals until the digits and the point fit 15 characters, the sign not counted:
    // nine whole digits with 6 decimals would take 16, so 5 are kept.
    while (dec > 0 && digits + 1 + dec > 15) {
        --dec;
    }
    magnitude += 0.5 * std::pow(10.0, -dec);
    // Taken after the rounding was added, so a carry reaches the whole part: 9.97 with 1 decimal
    // becomes 10.02 and prints "10.0".
    const auto integer = static_cast<long long>(magnitude);
    double fraction = magnitude - static_cast<double>(integer);
    std::string s = negative ? "-" : "";
    s += std::to_string(integer);
    if (dec > 0) {
        s += '.';
        for (int i = 0; i < dec; ++i) {
            fraction *= 10.0;
            // The clamp keeps a floating-point residue in the fraction from producing a character
            // outside '0' to '9'.
            const int d = std::clamp(static_cast<int>(fraction), 0, 9);
            s += static_cast<char>('0' + d);
            fraction -= d;
        }
    }
    return s;
}

// ---- Expansion -------------------------------------------------------------------------------

// A bounded UTF-16 output: capacity counts the terminator, as the fixed buffers did.
class Output {
public:
    // A capacity of 0 is raised to 1, so that the `capacity_ - 1` in Append cannot wrap. Append
    // keeps the text at most one unit below the capacity, which also keeps its subtraction valid.
    explicit Output(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    // Cuts what does not fit without reporting it: with a capacity of 4, three units are kept and
    // later appends add nothing.
    void Append(std::u16string_view s)
    {
        const std::size_t room = capacity_ - 1 - text_.size();
        text_.append(s.substr(0, std::min(room, s.size())));
    }
    // Units left, the terminator's place included.
    std::size_t Room() const { return capacity_ - text_.size(); }
    const std::u16string& text() const { return text_; }
    std::u16string Take() { return std::move(text_); }

private:
    std::size_t capacity_;
    std::u16string text_;
};

// Walks the raw bytes with one cursor that nested blocks share: a parameter is expanded by a
// recursive Block call that leaves the cursor at the next parameter. False from any step means
// that the bytes ended early or the nesting went too deep, and it is passed up to end the
// expansion. The bytes and the properties file are only referenced, so both must outlive the
// object.
class Expander {
public:
    Expander(std::span<const std::uint8_t> raw, const PropertiesFile& texts) : raw_(raw), texts_(texts) {}

    bool AtEnd() const { return pos_ >= raw_.size(); }

    // Expands the block at the current position and appends its text.
    bool Block(Output& out, int depth)
    {
        std::uint16_t kind = 0;
        if (!U16(kind)) {
            return false;
        }
        switch (kind) {
        case kBlockTime: {
            double ms = 0.0;
            if (!Double(ms)) {
                return false;
            }
            // A timestamp is 27 units and needs one more for the terminator. It is appended whole
            // or not at all, while its eight bytes are consumed either way.
            if (out.Room() >= 28) {
                out.Append(FormatUtcTimestamp(ms));
            }
            return true;
        }
        case kBlockValue: {
            double value = 0.0;
            std::uint8_t format = 0;
            std::uint8_t decimals = 0;
            std::uint8_t status = 0;
            if (!Double(value) || !Byte(format) || !Byte(decimals) || !Byte(status)) {
                return false;
            }
            out.Append(FormatValue(value, format, decimals, status));
            return true;
        }
        case kBlockKeyedText:
        case kBlockLiteralTemplate:
            return TextBlock(out, depth, kind == kBlockKeyedText);
        case kBlockText:
            out.Append(ZeroEndedText());
            return true;
        case kBlockAlarms:
            return AlarmBlock(out, depth);
        default:
            // A kind this library does not know adds nothing; its two kind bytes are all it
            // takes, and expansion goes on with the bytes that follow.
            return true;
        }
    }

private:
    bool U16(std::uint16_t& v)
    {
        // The subtraction cannot wrap because pos_ only moves after a length check and so never
        // passes the end. A failed read leaves the cursor where it was.
        if (raw_.size() - pos_ < 2) {
            return false;
        }
        v = static_cast<std::uint16_t>((raw_[pos_] << 8) | raw_[pos_ + 1]);
        pos_ += 2;
        return true;
    }

    bool Byte(std::uint8_t& v)
    {
        if (pos_ >= raw_.size()) {
            return false;
        }
        v = raw_[pos_++];
        return true;
    }

    // Assembles the eight bytes most significant first, so the result does not depend on the byte
    // order of the machine.
    bool Double(double& v)
    {
        if (raw_.size() - pos_ < 8) {
            return false;
        }
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = (bits << 8) | raw_[pos_ + static_cast<std::size_t>(i)];
        }
        pos_ += 8;
        v = std::bit_cast<double>(bits);
        return true;
    }

    // Big-endian units up to a zero unit (consumed) or the end of the data; the first
    // kMaxTextUnits are kept.
    std::u16string ZeroEndedText()
    {
        std::u16string text;
        while (raw_.size() - pos_ >= 2) {
            const auto unit = static_cast<char16_t>((raw_[pos_] << 8) | raw_[pos_ + 1]);
            pos_ += 2;
            if (unit == 0) {
                break;
            }
            // Units past the limit are still read, so that the cursor ends up behind the zero unit
            // and the next field is found.
            if (text.size() < kMaxTextUnits) {
                text.push_back(unit);
            }
        }
        return text;
    }

    // Expands one block on its own into a parameter-sized buffer.
    bool Parameter(int depth, std::u16string& text)
    {
        // Bounds the recursion that nested parameters cause, since the data decides how deep they
        // go. Reaching the limit fails the whole expansion instead of leaving one parameter empty.
        if (depth >= kMaxBlockDepth) {
            return false;
        }
        Output param(kParameterBufferUnits);
        if (!Block(param, depth + 1)) {
            return false;
        }
        text = param.Take();
        return true;
    }

    // Reads the parameter count, then the key or literal template, then that many parameter
    // blocks, and fills the template with them. A key that is not found gives an empty template,
    // but its parameters are still expanded so that the cursor passes over them.
    bool TextBlock(Output& out, int depth, bool lookUp)
    {
        std::uint16_t count = 0;
        if (!U16(count)) {
            return false;
        }
        const std::u16string key = ZeroEndedText();
        // Every parameter block takes at least its two kind bytes.
        if (count > (raw_.size() - pos_) / 2) {
            return false;
        }
        const std::u16string tmpl = lookUp ? texts_.Lookup(key) : key;
        // Without parameters the template is not scanned, so a "{0}" in it stays as written; with
        // parameters, an index out of range is removed.
        if (count == 0) {
            out.Append(tmpl);
            return true;
        }
        std::vector<std::u16string> params(count);
        for (auto& p : params) {
            if (!Parameter(depth, p)) {
                return false;
            }
        }
        out.Append(SubstitutePlaceholders(tmpl, params));
        return true;
    }

    // Each entry is a point byte, an alarm byte and two blocks, whose texts go before and after
    // the alarm text. In the alarm byte the four low bits select alarms 1 to 4 and the bits above
    // pick the point type: 0x25 gives type 2, "TOTALISER_PV", and one text each for alarms 1 and
    // 3.
    bool AlarmBlock(Output& out, int depth)
    {
        static constexpr std::array<std::u16string_view, 4> kPointTypeKeys = {
            u"ANALOG_INPUT_PV", u"MATH_PV", u"TOTALISER_PV", u"COUNTER_PV"};
        std::uint16_t entries = 0;
        // Every entry takes at least its two bytes and two blocks of two kind bytes.
        if (!U16(entries) || entries > (raw_.size() - pos_) / 6) {
            return false;
        }
        const std::u16string tmpl = entries != 0 ? texts_.Lookup(u"alarmIdKey") : std::u16string{};
        for (std::uint16_t e = 0; e < entries; ++e) {
            std::uint8_t point = 0;
            std::uint8_t alarm = 0;
            if (!Byte(point) || !Byte(alarm)) {
                return false;
            }
            // Arguments of the alarm template: {0} the point type's text, {1} the point number
            // counted from 1, {2} the alarm number. From alarm byte 64 on there is no key for the
            // type, and {0} stays empty.
            std::array<std::u16string, 3> params;
            params[1] = Widen(std::to_string(point + 1));
            if (alarm < 64) {
                params[0] = texts_.Lookup(kPointTypeKeys[alarm >> 4]);
            }
            std::u16string alarmText;
            for (int bit = 0; bit < 4; ++bit) {
                if ((alarm & (1 << bit)) != 0) {
                    params[2] = Widen(std::to_string(bit + 1));
                    alarmText += SubstitutePlaceholders(tmpl, params);
                }
            }
            std::u16string first;
            std::u16string second;
            if (!Parameter(depth, first) || !Parameter(depth, second)) {
                return false;
            }
            out.Append(first);
            out.Append(alarmText);
            out.Append(second);
        }
        return true;
    }

    std::span<const std::uint8_t> raw_;
    const PropertiesFile& texts_;
    std::size_t pos_ = 0;
};

}  // namespace

// ---- Properties file -------------------------------------------------------------------------

PropertiesFile::PropertiesFile(std::string path) : path_(std::move(path)) {}

// Runs under the mutex that Lookup holds, as it replaces the cached lines. A file that cannot be
// examined empties the cache, so its old texts are no longer found.
void PropertiesFile::Reload() const
{
    struct stat st {};
    if (path_.empty() || ::stat(path_.c_str(), &st) != 0) {
        lines_.clear();
        loaded_ = false;
        return;
    }
    // The file is read again when its time or size differs, or when the last read failed. The
    // recorded values come from before the read, so a change made during the read shows as a
    // difference at the next lookup.
    if (loaded_ && st.st_mtim.tv_sec == mtime_ && st.st_mtim.tv_nsec == mtimeNs_ && st.st_size == size_) {
        return;
    }
    std::vector<std::string> lines;
    loaded_ = ReadLines(path_, lines);
    lines_ = std::move(lines);
    mtime_ = st.st_mtim.tv_sec;
    mtimeNs_ = st.st_mtim.tv_nsec;
    size_ = st.st_size;
}

std::u16string PropertiesFile::Lookup(std::u16string_view key) const
{
    std::string prefix(platform::Utf8Prefix(platform::Utf16ToUtf8(key), 255));
    // The space ends the key, so that looking up "alarmId" does not match a line for "alarmIdKey".
    prefix += ' ';
    std::lock_guard lock(mutex_);
    Reload();
    for (const std::string& line : lines_) {
        if (line.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            // Not a "key = value" line after all.
            continue;
        }
        // Skips the '=' and the character after it, so "key = text" yields "text". The limit keeps
        // substr in range when the line ends at the '='.
        const std::size_t start = std::min(eq + 2, line.size());
        return DecodePropertiesValue(std::string_view(line).substr(start));
    }
    return {};
}

std::string LibraryPropertiesPath()
{
    // Its address lies in the module that holds this code, which lets the folder be found from the
    // library and not from the host program.
    static const char anchor = 0;
    const std::string folder = platform::ModuleFolder(&anchor);
    if (folder.empty()) {
        return {};
    }
    return platform::JoinPath(folder, kPropertiesFileName);
}

const PropertiesFile& LibraryTexts()
{
    // Created once, on the first call, even when several threads arrive together. The path is
    // fixed from then on, while Lookup still picks up changes to the file.
    static const PropertiesFile texts(LibraryPropertiesPath());
    return texts;
}

std::u16string DecodePropertiesValue(std::string_view value)
{
    std::u16string out;
    std::string run;
    const auto flush = [&] {
        if (!run.empty()) {
            out += platform::Utf8ToUtf16(run);
            run.clear();
        }
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\') {
            run.push_back(c);
            continue;
        }
        if (i + 1 >= value.size()) {
            break;  // a lone backslash at the end stands for nothing
        }
        const char next = value[++i];
        if (next == 'n') {
            run.push_back('\n');
        } else if (next == 'u' && i + 4 < value.size() && HexDigit(value[i + 1]) >= 0 &&
                   HexDigit(value[i + 2]) >= 0 && HexDigit(value[i + 3]) >= 0 && HexDigit(value[i + 4]) >= 0) {
            // The bytes collected so far must be converted first, or they would end up behind the
            // escaped unit.
            flush();
            const int unit = (HexDigit(value[i + 1]) << 12) | (HexDigit(value[i + 2]) << 8) |
                             (HexDigit(value[i + 3]) << 4) | HexDigit(value[i + 4]);
            out.push_back(static_cast<char16_t>(unit));
            i += 4;
        } else {
            // The escaped character itself; the rest of a multi-byte character follows as usual.
            run.push_back(next);
        }
    }
    flush();
    if (out.size() > kMaxTextUnits) {
        out.resize(kMaxTextUnits);
    }
    return out;
}

// Works in a single pass, so braces inside an inserted parameter are not expanded again. With the
// parameters "a" and "b", "{1}-{0}{7}" gives "b-a": an index without a parameter is removed.
std::u16string SubstitutePlaceholders(std::u16string_view tmpl, std::span<const std::u16string> params)
{
    std::u16string out;
    out.reserve(tmpl.size());
    std::size_t i = 0;
    while (i < tmpl.size()) {
        if (tmpl[i] != u'{') {
            out.push_back(tmpl[i++]);
            continue;
        }
        std::size_t j = i + 1;
        std::size_t index = 0;
        bool tooLarge = false;
        while (j < tmpl.size() && tmpl[j] >= u'0' && tmpl[j] <= u'9') {
            // Stops adding digits well before the index could overflow; the rest are only skipped
            // to find the closing brace.
            if (index > 100000) {
                tooLarge = true;
            } else {
                index = index * 10 + static_cast<std::size_t>(tmpl[j] - u'0');
            }
            ++j;
        }
        // No digits or no closing brace: only the '{' is copied and scanning resumes right behind
        // it, so "{x{0}" still has its "{0}" replaced.
        if (j == i + 1 || j >= tmpl.size() || tmpl[j] != u'}') {
            out.push_back(u'{');
            ++i;
            continue;
        }
        if (!tooLarge && index < params.size()) {
            out += params[index];
        }
        i = j + 1;
    }
    return out;
}

std::u16string_view ValueStatusWord(std::uint8_t status)
{
    static constexpr std::array<std::u16string_view, 10> kWords = {
        u"Off",     u"Over range", u"Under range", u"Hardware error", u"Ranging",
        u"Overflow", u"Error",     u"Bad range",   u"No data",        u"Bad lin."};
    // Status words count from 1, so 1 is "Off" and 10 is "Bad lin."; 0 and anything above 10 give
    // an empty word.
    if (status >= 1 && status <= kWords.size()) {
        return kWords[status - 1];
    }
    return {};
}

std::u16string FormatValue(double value, std::uint8_t format, std::uint8_t decimals, std::uint8_t status)
{
    // A non-zero status replaces the value whatever the format; one without a word leaves just the
    // "Bad status: " prefix.
    if (status != 0) {
        return u"Bad status: " + std::u16string(ValueStatusWord(status));
    }
    std::array<char, 32> buf{};
    switch (format) {
    case 1:
        return value < 0.5 ? u"0" : u"1";
    case 2:
        return Widen(FormatDuration(value));
    case 3:
        return Widen(FormatScientific(value, decimals));
    case 4: {
        const auto t = InstantFromUnixMillis(value);
        if (!t) {
            return {};
        }
        std::snprintf(buf.data(), buf.size(), "%2.2d:%2.2d:%2.2d UTC", t->wHour, t->wMinute, t->wSecond);
        return Widen(buf.data());
    }
    case 5: {
        const auto t = InstantFromUnixMillis(value);
        if (!t) {
            return {};
        }
        std::snprintf(buf.data(), buf.size(), "%4.4d-%2.2d-%2.2d", t->wYear, t->wMonth, t->wDay);
        return Widen(buf.data());
    }
    // Any format number not listed above is shown as a fixed-point number.
    default:
        return Widen(FormatFixed(value, decimals));
    }
}

// The expansion of time blocks relies on the 27 characters of this layout for its room check. A
// time that has no calendar date gives an empty text.
std::u16string FormatUtcTimestamp(double ms)
{
    const auto t = InstantFromUnixMillis(ms);
    if (!t) {
        return {};
    }
    std::array<char, 48> buf{};
    std::snprintf(buf.data(), buf.size(), "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d.%3.3d UTC", t->wYear, t->wMonth, t->wDay,
                  t->wHour, t->wMinute, t->wSecond, t->wMilliseconds);
    return Widen(buf.data());
}

bool ExpandMessage(std::span<const std::uint8_t> raw, const PropertiesFile& texts, ExpandMode mode,
                   std::size_t bufferUnits, std::u16string& out)
{
    Output output(bufferUnits);
    Expander expander(raw, texts);
    bool ok = true;
    if (mode == ExpandMode::Single) {
        ok = expander.Block(output, 0);
    } else {
        // Ends for any input, since each block that succeeds consumes at least its two kind bytes.
        // Empty data is a success here, while in Single mode it fails for want of a kind.
        while (ok && !expander.AtEnd()) {
            ok = expander.Block(output, 0);
        }
    }
    // Set on failure too, with the text of whatever was expanded before the data broke off.
    out = output.Take();
    return ok;
}

std::u16string ExpandMessageText(std::span<const std::uint8_t> raw, const PropertiesFile& texts)
{
    std::u16string text;
    // The result is ignored on purpose of keeping partial text: a damaged message yields what
    // could be expanded up to the damage.
    ExpandMessage(raw, texts, ExpandMode::Multiple, kMessageBufferUnits, text);
    return text;
}

}  // namespace duskel::texts
