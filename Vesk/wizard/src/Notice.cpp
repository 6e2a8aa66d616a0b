// Messages as lexicon keys and arguments, and their text in the user's language.
#include "VeskWizard/Notice.h"

#include <cstdio>

#include "Localization/Localization.h"
#include "VeskCore/MessageCatalog.h"
#include "VeskCore/UiText.h"

namespace VeskWizard {

// Builds messages as small trees of phrases and turns them into text late. Numbers and times are
// formatted when their phrase is built, while lexicon and catalogue texts are looked up only when
// Render walks the tree. Arguments are phrases themselves, so Render calls itself on them before
// Substitute puts the results into the pattern. A notice is a catalogued message followed by its
// detail phrases, rendered one after another without separators.
Phrase Literal(std::string text)
{
    Phrase phrase;
    phrase.text = std::move(text);
    return phrase;
}

Phrase Ui(const char* key, const char* english, std::vector<Phrase> args)
{
    Phrase phrase;
    phrase.kind = Phrase::Kind::Ui;
    phrase.key = key;
    phrase.text = english;
    phrase.args = std::move(args);
    return phrase;
}

Phrase Catalogued(std::string id)
{
    Phrase phrase;
    phrase.kind = Phrase::Kind::Message;
    phrase.key = std::move(id);
    return phrase;
}

Phrase Number(double value)
{
    char text[64];
    // Ten significant digits hide binary rounding: 0.1 + 0.2 gives "0.3". From 1e10 on the text
    // turns to exponent form, "1e+10".
    std::snprintf(text, sizeof text, "%.10g", value);
    return Literal(text);
}

Phrase DateTime(const SYSTEMTIME& time)
{
    std::string text;
    Localization::GetInst()->DateTimeToString(text, time);
    return Literal(std::move(text));
}

namespace {

// `pattern` with "%1" ... "%99" replaced by the arguments of those numbers in one pass: an argument
// that holds "%2" stays as it is. A marker without its argument stays too.
std::string Substitute(const std::string& pattern, const std::vector<std::string>& args)
{
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto digit = [&](std::size_t at) { return at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9'; };
        if (pattern[i] != '%' || !digit(i + 1)) {
            out += pattern[i];
            continue;
        }
        std::size_t number = static_cast<std::size_t>(pattern[i + 1] - '0');
        std::size_t length = 2;
        if (digit(i + 2)) {
            number = number * 10 + static_cast<std::size_t>(pattern[i + 2] - '0');
            length = 3;
        }
        // Two digits are read as one number: with three arguments "%12" is marker 12, not "%1" and
        // a "2", so it stays as written, as does "%0".
        if (number >= 1 && number <= args.size()) {
            out += args[number - 1];
            // The loop's own ++i steps over the marker's last character.
            i += length - 1;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace

std::string Render(const Phrase& phrase)
{
    std::string text;
    switch (phrase.kind) {
    case Phrase::Kind::Literal:
        // Joined phrases follow the text.
        text = phrase.text;
        for (const Phrase& part : phrase.args) text += Render(part);
        return text;
    case Phrase::Kind::Message:
        return CMessageCatalog::GetInstance()->GetMessage(text, phrase.key);
    case Phrase::Kind::Ui:
        CUiLexicon::GetInstance()->Translate(text, "", phrase.key.c_str(), phrase.text.c_str());
        break;
    }
    // Done before the arguments go in, so an ampersand inside an argument survives.
    if (phrase.dropMnemonic) std::erase(text, '&');
    std::vector<std::string> args;
    for (const Phrase& arg : phrase.args) args.push_back(Render(arg));
    if (!phrase.percentS) return Substitute(text, args);
    // Only the first "%s" is filled, from the first argument; further arguments are ignored.
    if (const std::size_t mark = text.find("%s"); mark != std::string::npos && !args.empty())
        text.replace(mark, 2, args.front());
    return text;
}

std::string Render(const Text& text)
{
    std::string out;
    for (const Phrase& phrase : text) out += Render(phrase);
    return out;
}

Notice Said(const char* id, NoticeIcon icon, Text detail)
{
    Notice notice{id, icon, {Catalogued(id)}, false};
    notice.text.insert(notice.text.end(), detail.begin(), detail.end());
    return notice;
}

}  // namespace VeskWizard
