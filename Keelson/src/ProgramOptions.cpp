// Program options: tokenising with quotes, key/value pairing, C-locale number look-ups.
#include "Keelson/ProgramOptions.h"

#include "NoCase.h"
#include "platform/c_locale.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

namespace Vemra {
namespace {

// Keys compare by their case-folded bytes; a key that is a prefix of another sorts first.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return detail::FoldCase(a) < detail::FoldCase(b);
    }
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// atoi over the C locale: optional sign and decimal digits; saturates instead of overflowing.
int ToInt(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

// atof over the C locale, whatever the process's locale: overflow gives +-HUGE_VAL, and
// hexadecimal, "inf" and "nan" read as the run-time's atof reads them.
double ToDouble(const std::string& text)
{
    const locale_t c = platform::CLocale();
    return c != locale_t{} ? strtod_l(text.c_str(), nullptr, c) : 0.0;
}

}  // namespace

struct CProgramOptions::Impl {
    std::map<std::string, std::string, NoCaseLess> options;
};

CProgramOptions::CProgramOptions() : d_(std::make_unique<Impl>()) {}
CProgramOptions::CProgramOptions(const CProgramOptions& other) : d_(std::make_unique<Impl>(*other.d_)) {}
CProgramOptions::~CProgramOptions() = default;

CProgramOptions& CProgramOptions::operator=(const CProgramOptions& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

void CProgramOptions::Parse(const std::string& input, char separator, char quote, char keyPrefix)
{
    if (input.empty()) return;
    d_->options.clear();
    // The options are a C string: a zero byte ends them.
    const std::string_view text(input.c_str());

    // Tokens: a separator outside quotes ends a token; separators met before any other byte of
    // a token join it as leading separators (a whole run of them, so that extra separators
    // never end an empty token and swallow the value after them), stripped again when pairing.
    std::vector<std::string> tokens;
    std::size_t start = 0;
    std::size_t length = 0;
    bool onlySeparators = true;
    bool inQuote = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        if (!atEnd && text[i] == quote) inQuote = !inQuote;
        const bool ends = atEnd ? length > 0 : (text[i] == separator && length > 0 && !onlySeparators);
        if (!atEnd && text[i] != separator) onlySeparators = false;
        if (ends && !inQuote) {
            std::string token(text.substr(start, length));
            if (token.front() == quote) {
                if (token.size() > 2) tokens.push_back(token.substr(1, token.size() - 2));
            } else {
                tokens.push_back(std::move(token));
            }
            start = i + 1;
            length = 0;
            onlySeparators = true;
        } else if (!atEnd) {
            ++length;
        }
    }

    auto stripped = [&](const std::string& token) {
        std::size_t n = 0;
        while (n < token.size() && token[n] == separator) ++n;
        return token.substr(n);
    };
    auto isKey = [&](const std::string& token) { return !token.empty() && token.front() == keyPrefix; };
    auto store = [&](const std::string& key, const std::string& value) {
        auto it = d_->options.find(key);
        if (it != d_->options.end())
            it->second = value;  // the key keeps the spelling of its first insertion
        else
            d_->options.emplace(key, value);
    };
    for (std::size_t i = 0; i < tokens.size();) {
        const std::string key = stripped(tokens[i]);
        if (!isKey(key)) {
            ++i;
            continue;
        }
        if (i + 1 == tokens.size()) {
            store(key, std::string());
            break;
        }
        const std::string next = stripped(tokens[i + 1]);
        if (isKey(next)) {
            store(key, std::string());
            ++i;
        } else {
            store(key, next);
            i += 2;
        }
    }
}

unsigned CProgramOptions::GetKeyCount() const { return static_cast<unsigned>(d_->options.size()); }

bool CProgramOptions::IsKeyExists(const std::string& key) const
{
    return !key.empty() && d_->options.count(key) != 0;
}

std::string CProgramOptions::GetStr(const std::string& key, bool& found) const
{
    found = false;
    if (key.empty()) return std::string();
    const auto it = d_->options.find(key);
    if (it == d_->options.end()) return std::string();
    found = true;
    return it->second;
}

int CProgramOptions::GetInt(const std::string& key, bool& found) const
{
    const std::string value = GetStr(key, found);
    return found ? ToInt(value) : 0;
}

double CProgramOptions::GetDouble(const std::string& key, bool& found) const
{
    const std::string value = GetStr(key, found);
    return found ? ToDouble(value) : 0.0;
}

std::string CProgramOptions::GetStr(const std::string& key, const std::string& defaultValue) const
{
    bool found = false;
    std::string value = GetStr(key, found);
    return found ? value : defaultValue;
}

int CProgramOptions::GetInt(const std::string& key, int defaultValue) const
{
    bool found = false;
    const int value = GetInt(key, found);
    return found ? value : defaultValue;
}

double CProgramOptions::GetDouble(const std::string& key, double defaultValue) const
{
    bool found = false;
    const double value = GetDouble(key, found);
    return found ? value : defaultValue;
}

std::string CProgramOptions::GetStr(const std::string& key) const
{
    bool found = false;
    return GetStr(key, found);
}

int CProgramOptions::GetInt(const std::string& key) const
{
    bool found = false;
    return GetInt(key, found);
}

double CProgramOptions::GetDouble(const std::string& key) const
{
    bool found = false;
    return GetDouble(key, found);
}

}  // namespace Vemra
