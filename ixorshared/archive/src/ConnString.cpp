// Connect strings of the archive plug-ins: "T=<type>;P=<path>;" items, or a plain "path;rest".
#include "brauvik/ConnString.h"

#include "platform/text.h"

#include <cctype>

namespace brauvik {
namespace {

// A C decimal conversion as atoi does it (leading blanks, sign, digits up to the first
// non-digit; none give 0), saturating instead of overflowing.
int DecimalPrefix(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    // Digits past the limit are still consumed, but value stops growing once it exceeds
    // 2147483648. It peaks at 21474836489, far inside long long.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i)
        if (value <= 2147483648LL) value = value * 10 + (text[i] - '0');
    // The sign goes on before the clamps, so "-2147483648" comes through exactly instead of being
    // cut to the positive limit first.
    if (negative) value = -value;
    if (value > 2147483647LL) return 2147483647;
    if (value < -2147483648LL) return -2147483647 - 1;
    return static_cast<int>(value);
}

}  // namespace

// Returns 0 for whatever text it gets. Null, empty and "null" texts leave m_param as it was, and
// so does an item missing from the keyed form.
int CConnString::Parse(const char* text)
{
    m_strText = text != nullptr ? text : "";
    if (m_strText.empty() || platform::EqualsNoCase(m_strText, "null")) return 0;
    if (m_strText.find("T=") != std::string::npos || m_strText.find("E=") != std::string::npos) {
        std::string value;
        if (GetItemValue("P=", value) == 0) m_param.m_strPath = value;
        if (GetItemValue("T=", value) == 0) m_param.m_nType = DecimalPrefix(value);
        return 0;
    }
    const std::size_t semicolon = m_strText.find(';');
    // Without a semicolon the whole text becomes the rest and the path is cleared; "data;x" gives
    // path "data" and rest "x".
    if (semicolon == std::string::npos) {
        m_param.m_strPath.clear();
        m_param.m_strRest = m_strText;
    } else {
        m_param.m_strPath = m_strText.substr(0, semicolon);
        m_param.m_strRest = m_strText.substr(semicolon + 1);
    }
    return 0;
}

// In "T=1;P=/d;" the item "P=" is found at 4 and its semicolon at 8, so two characters from 6 give
// "/d". An empty or unterminated value returns 2 and leaves value untouched. The fixed offset of 2
// requires two-character item names.
int CConnString::GetItemValue(const char* item, std::string& value) const
{
    if (item == nullptr || *item == '\0') return 2;
    const std::size_t p = m_strText.find(item);
    if (p == std::string::npos) return 2;
    const std::size_t q = m_strText.find(';', p);
    if (q == std::string::npos || q - p < 3) return 2;
    value = m_strText.substr(p + 2, q - p - 2);
    return 0;
}

}  // namespace brauvik
