// What a page tells the user, as lexicon keys and their arguments: the rules decide the message,
// the page only shows it.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace VeskWizard {

// A piece of a message in the user's language. Ui: the text of `key` in the user-interface
// lexicon (`text` when it has none), whose "%1", "%2" ... (or "%s" when `percentS`) stand for the
// arguments in order; Message: the message catalogue's text of `key`; Literal: `text` as it stands,
// followed by the arguments one after another.
struct Phrase {
    enum class Kind { Literal, Ui, Message };
    Kind kind = Kind::Literal;
    std::string key;
    std::string text;
    std::vector<Phrase> args;
    bool percentS = false;     // the one argument stands for the first "%s"
    bool dropMnemonic = false; // a caption named in a message: its "&" left out
    bool operator==(const Phrase&) const = default;
};
// Pieces shown one after another.
using Text = std::vector<Phrase>;

Phrase Literal(std::string text);
Phrase Ui(const char* key, const char* english, std::vector<Phrase> args = {});
Phrase Catalogued(std::string id);
// A number as the messages name a setpoint or a limit: with the digits it has, up to ten ("399.99").
Phrase Number(double value);
// A local time as the program's date format shows it.
Phrase DateTime(const SYSTEMTIME& time);

// The text of the phrases in the current user-interface language. GUI thread only (the lexicon).
std::string Render(const Phrase& phrase);
std::string Render(const Text& text);

// How a notice is shown.
enum class NoticeIcon { Information, Warning, Critical };

// One message box: `id` is the message's key (what a scripted answer names), `text` all it says.
// A question is asked with Yes and No; its run goes on only on Yes.
struct Notice {
    std::string id;
    NoticeIcon icon = NoticeIcon::Warning;
    Text text;
    bool question = false;
};
// The catalogue's message `id` followed by `detail`.
Notice Said(const char* id, NoticeIcon icon, Text detail = {});

}  // namespace VeskWizard
