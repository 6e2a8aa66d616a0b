// Checking, cutting, splitting and filtering profile XML.
#include "ProfileXml.h"

#include <pugixml.hpp>

#include <cctype>
#include <stdexcept>

namespace VeskRdbm::profilexml {

// Parses and reshapes profile XML with pugixml, holding no state outside Filter. CheckWellFormed
// and Filter::Matches work on UTF-8, CutDeclaration and Pieces on UTF-16, so callers convert
// between the two. Pieces returns views into its argument, which must outlive them. A Filter
// compiles its XPath once in the constructor, and each Matches call parses its own document and
// evaluates that query on it.
std::optional<std::string> CheckWellFormed(std::string_view utf8)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    if (result && doc.document_element()) return std::nullopt;
    std::string text = result ? "No document element found" : result.description();
    return text + " (offset " + std::to_string(result.offset) + ")";
}

std::u16string CutDeclaration(std::u16string_view text)
{
    const auto lfcr = text.find(u"\n\r");
    if (lfcr != std::u16string_view::npos) {
        // Skips the pair and the line feed after it: in "<?xml?>\n\r\n<a/>" the pair is at 7, so
        // the text resumes at 10 with "<a/>".
        const std::size_t from = lfcr + 3;
        return from >= text.size() ? std::u16string() : std::u16string(text.substr(from));
    }
    if (text.substr(0, 5) == u"<?xml") {
        auto end = text.find(u"?>");
        if (end == std::u16string_view::npos) return std::u16string(text);
        end += 2;
        while (end < text.size() && (text[end] == u' ' || text[end] == u'\t' || text[end] == u'\r' || text[end] == u'\n'))
            ++end;
        return std::u16string(text.substr(end));
    }
    return std::u16string(text);
}

std::vector<std::u16string_view> Pieces(std::u16string_view text, std::size_t maxUnits)
{
    std::vector<std::u16string_view> out;
    // With a limit of 1, a high surrogate would shrink the piece to nothing and the loop would
    // never advance.
    if (maxUnits < 2) maxUnits = 2;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = std::min(maxUnits, text.size() - at);
        // Do not end on a high surrogate whose low half follows.
        if (at + n < text.size() && text[at + n - 1] >= 0xD800 && text[at + n - 1] <= 0xDBFF) --n;
        out.push_back(text.substr(at, n));
        at += n;
    }
    return out;
}

struct Filter::Compiled {
    explicit Compiled(const std::string& xpath) : query(xpath.c_str()) {}
    pugi::xpath_query query;
};

Filter::Filter(const std::string& xpath) : compiled_(nullptr)
{
    try {
        compiled_ = new Compiled(xpath);
        if (!compiled_->query.result()) {
            const std::string text = compiled_->query.result().description();
            // A throwing constructor never gets its destructor run, so the query is freed here.
            // The handler below has nothing to free, since a throw inside new releases its own
            // memory.
            delete compiled_;
            compiled_ = nullptr;
            throw std::invalid_argument("XPath: " + text);
        }
    } catch (const pugi::xpath_exception& e) {
        throw std::invalid_argument(std::string("XPath: ") + e.what());
    }
}

Filter::~Filter() { delete compiled_; }

bool Filter::Matches(std::string_view utf8Xml) const
{
    pugi::xml_document doc;
    if (!doc.load_buffer(utf8Xml.data(), utf8Xml.size(), pugi::parse_default, pugi::encoding_utf8)) return false;
    std::string value;
    try {
        value = compiled_->query.evaluate_string(doc);
    } catch (const pugi::xpath_exception&) {
        return false;
    }
    // The server took the value as varchar(5) and compared it as its collation does.
    value = value.substr(0, 5);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    // A true XPath boolean arrives as "true". After the cut, "true story" becomes "true " and
    // passes once trimmed, while "truest" becomes "trues" and fails on length.
    if (value.size() != 4) return false;
    const char* expected = "true";
    for (std::size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) != expected[i]) return false;
    return true;
}

}  // namespace VeskRdbm::profilexml
