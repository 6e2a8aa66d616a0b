// A small backtracking matcher for the item browser's filter patterns, bounded in its work.
#include "VeskWizard/FilterPattern.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace VeskWizard {

// Turns what the user typed into a pattern for Parser. The characters in the first case list
// become literals, while '|', '!', braces and the backslash pass through and keep their pattern
// meaning. The result is anchored at the start but not at the end, so "a*.dat" becomes
// "^{a.+\.dat}" and also accepts "abc.data". The braces make '^' apply to each alternative of
// "a|b".
std::string FilterToPattern(const std::string& filter)
{
    std::string text;
    for (char c : filter) {
        switch (c) {
        case '.': case '^': case '$': case '+': case '?': case '[': case ']': case '(': case ')':
            text += '\\';
            text += c;
            break;
        default:
            text += c;
        }
    }
    // An empty filter accepts any name with at least one character.
    if (text.empty()) {
        text = ".+";
    } else {
        // Stars are replaced after the escaping; done earlier, the '.' and '+' of the inserted
        // ".+" would be escaped too. A star stands for one or more characters, so "a*" does not
        // accept the name "a".
        std::string starred;
        for (char c : text) {
            if (c == '*') {
                starred += ".+";
            } else {
                starred += c;
            }
        }
        text = std::move(starred);
    }
    return "^{" + text + "}";
}

namespace {

// Decoded UTF-8 with ASCII letters in lower case: one element per character.
std::u32string Lower(const std::string& text)
{
    // The lead byte alone gives the length and the first bits; each following byte adds six. The
    // bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        std::size_t len = 1;
        if (c >= 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else if (c >= 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xC0) {
            len = 2;
            cp = c & 0x1F;
        }
        // A sequence that would run past the end of the text is not decoded: its lead byte becomes
        // a character by itself. The loop so advances by at least one byte and never reads beyond
        // the text.
        if (len > 1 && i + len <= text.size()) {
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        } else {
            len = 1;
            cp = c;
        }
        if (cp >= U'A' && cp <= U'Z') cp += 32;
        out += cp;
        i += len;
    }
    return out;
}

// The comments on the fields of Node tell which kinds use them. Not and the anchors Begin and End
// consume no text; a Repeat, BackRef or Seq may consume none.
enum class Kind { Char, Any, Set, Group, Alt, Seq, Repeat, Not, Begin, End, BackRef, Quoted, LineEnd };

struct Node {
    Kind kind = Kind::Char;
    char32_t ch = 0;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // Set
    bool negated = false;                               // Set
    int group = -1;                                     // Group, BackRef
    int min = 0, max = -1;                              // Repeat (-1: no upper bound)
    bool lazy = false;                                  // Repeat
    std::vector<std::unique_ptr<Node>> children;        // Alt, Seq: all; Group, Repeat, Not: one
};

using NodePtr = std::unique_ptr<Node>;

NodePtr Make(Kind kind)
{
    auto node = std::make_unique<Node>();
    node->kind = kind;
    return node;
}

// A character that matches itself.
NodePtr CharNode(char32_t c)
{
    NodePtr node = Make(Kind::Char);
    node->ch = c;
    return node;
}

NodePtr SetOf(std::vector<std::pair<char32_t, char32_t>> ranges)
{
    NodePtr node = Make(Kind::Set);
    node->ranges = std::move(ranges);
    return node;
}

// max stays at -1, so the result is unbounded unless the caller sets it, as ParseQuantified does
// for '?'.
NodePtr Repeat(NodePtr child, int min)
{
    NodePtr node = Make(Kind::Repeat);
    node->min = min;
    node->children.push_back(std::move(child));
    return node;
}

const std::vector<std::pair<char32_t, char32_t>> kLetters{{U'a', U'z'}};  // the text is lower case
const std::vector<std::pair<char32_t, char32_t>> kDigits{{U'0', U'9'}};

// Recursive descent over the lowered pattern: ParseAlt calls ParseSeq, which calls
// ParseQuantified, which calls ParseAtom, and a '{' leads back to ParseAlt. Each method leaves
// pos_ just after what it took. The parser holds a reference to the pattern, so that string must
// outlive it.
class Parser {
public:
    explicit Parser(const std::u32string& p) : p_(p) {}

    NodePtr Parse()
    {
        NodePtr root = ParseAlt();
        // The position must be checked as well as ok_: ParseSeq stops at a '}' without an error,
        // so for "a}" the parse ends early with ok_ still true.
        if (!ok_ || pos_ != p_.size()) return nullptr;
        return root;
    }
    int Groups() const { return groups_; }

private:
    bool More() const { return pos_ < p_.size(); }

    NodePtr ParseAlt()
    {
        NodePtr first = ParseSeq();
        // Without a '|' the sequence is returned bare, so an Alt node has at least two children.
        if (!More() || p_[pos_] != U'|') return first;
        NodePtr alt = Make(Kind::Alt);
        alt->children.push_back(std::move(first));
        while (ok_ && More() && p_[pos_] == U'|') {
            ++pos_;
            alt->children.push_back(ParseSeq());
        }
        return alt;
    }

    NodePtr ParseSeq()
    {
        // The sequence may stay empty, as after the bar in "a|", and then matches without
        // consuming anything.
        NodePtr seq = Make(Kind::Seq);
        while (ok_ && More() && p_[pos_] != U'|' && p_[pos_] != U'}') {
            NodePtr item = ParseQuantified();
            if (!item) break;
            seq->children.push_back(std::move(item));
        }
        return seq;
    }

    // Needs a character at pos_, which ParseSeq and the check after '!' see to.
    NodePtr ParseQuantified()
    {
        if (p_[pos_] == U'!') {
            ++pos_;
            if (!More() || p_[pos_] == U'|' || p_[pos_] == U'}') return Fail();
            // The recursion makes '!' cover the next item with its quantifier and no more: "!a+"
            // negates "a+", but "!ab" negates only "a" and then wants a "b". To negate a whole
            // word takes a group, as in "!{ab}".
            NodePtr inner = ParseQuantified();
            if (!inner) return nullptr;
            NodePtr node = Make(Kind::Not);
            node->children.push_back(std::move(inner));
            return node;
        }
        NodePtr atom = ParseAtom();
        if (!atom) return nullptr;
        if (More() && (p_[pos_] == U'*' || p_[pos_] == U'+' || p_[pos_] == U'?')) {
            // An anchor consumes nothing, so repeating it is refused as a bad pattern.
            if (atom->kind == Kind::Begin || atom->kind == Kind::End) return Fail();
            const char32_t q = p_[pos_++];
            NodePtr node = Repeat(std::move(atom), q == U'+' ? 1 : 0);
            if (q == U'?') node->max = 1;
            // A '?' after a quantifier makes it lazy. Any other second quantifier, as in "a**",
            // reaches ParseAtom and fails there.
            if (More() && p_[pos_] == U'?') {
                node->lazy = true;
                ++pos_;
            }
            return node;
        }
        return atom;
    }

    NodePtr ParseAtom()
    {
        const char32_t c = p_[pos_++];
        switch (c) {
        case U'.':
            return Make(Kind::Any);
        case U'^':
            return Make(Kind::Begin);
        case U'$':
            return Make(Kind::End);
        case U'*': case U'+': case U'?':
            return Fail();
        case U'{': {
            NodePtr group = Make(Kind::Group);
            // The number is taken before the contents are parsed, so groups count by their opening
            // brace from 0: in "{a{b}}" the outer is 0 and the inner 1. In a pattern from
            // FilterToPattern the added braces are group 0, so the user's first group is \1.
            group->group = groups_++;
            group->children.push_back(ParseAlt());
            if (!ok_ || !More() || p_[pos_] != U'}') return Fail();
            ++pos_;
            return group;
        }
        case U'[':
            return ParseSet();
        case U'\\':
            return ParseEscape();
        default:
            return CharNode(c);
        }
    }

    NodePtr ParseSet()
    {
        NodePtr set = Make(Kind::Set);
        if (More() && p_[pos_] == U'^') {
            set->negated = true;
            ++pos_;
        }
        bool first = true;
        // A ']' in first place, also after '^', is a member of the set and does not close it:
        // "[]a]" holds ']' and 'a'.
        while (More() && (p_[pos_] != U']' || first)) {
            first = false;
            char32_t low = p_[pos_++];
            // Inside a set the backslash only makes the next character literal; "[\d]" holds the
            // letter d, not the digits.
            if (low == U'\\') {
                if (!More()) return Fail();
                low = p_[pos_++];
            }
            char32_t high = low;
            // A '-' right before the closing bracket is an ordinary member, so "[a-]" holds 'a'
            // and '-'.
            if (pos_ + 1 < p_.size() && p_[pos_] == U'-' && p_[pos_ + 1] != U']') {
                high = p_[pos_ + 1];
                pos_ += 2;
                if (high == U'\\') {
                    if (!More()) return Fail();
                    high = p_[pos_++];
                }
                if (high < low) return Fail();
            }
            set->ranges.emplace_back(low, high);
        }
        if (!More()) return Fail();
        ++pos_;
        return set;
    }

    NodePtr ParseEscape()
    {
        if (!More()) return Fail();
        const char32_t c = p_[pos_++];
        // One digit is read, so "\12" is group 1 followed by the character 2. Whether the group
        // exists is left to the matcher, where an unknown number never matches.
        if (c >= U'0' && c <= U'9') {
            NodePtr node = Make(Kind::BackRef);
            node->group = static_cast<int>(c - U'0');
            return node;
        }
        switch (c) {
        case U'a':
            return SetOf({{U'a', U'z'}, {U'0', U'9'}});
        case U'b':
            return SetOf({{U' ', U' '}, {U'\t', U'\t'}});
        case U'c':
            return SetOf(kLetters);
        case U'd':
            return SetOf(kDigits);
        case U'h':
            return SetOf({{U'0', U'9'}, {U'a', U'f'}});
        case U'n':
            return Make(Kind::LineEnd);
        case U'q':
            return Make(Kind::Quoted);
        case U'w':
            // \w and \z are whole runs of one or more, unlike \c and \d, which take a single
            // character.
            return Repeat(SetOf(kLetters), 1);
        case U'z':
            return Repeat(SetOf(kDigits), 1);
        default:
            return CharNode(c);
        }
    }

    // ok_ is never set back, so one failure makes Parse return null whatever partial tree the
    // callers still hand up.
    NodePtr Fail()
    {
        ok_ = false;
        return nullptr;
    }

    const std::u32string& p_;
    std::size_t pos_ = 0;
    int groups_ = 0;
    bool ok_ = true;
};

// One match attempt; the continuation gets the position after the node and says whether the
// rest of the pattern matched from there.
class Matcher {
public:
    using Cont = std::function<bool(std::size_t)>;

    // Captures start as -1, meaning not set. The text is held by reference and must outlive the
    // matcher.
    Matcher(const std::u32string& text, int groups, std::size_t maxSteps)
        : text_(text), captures_(static_cast<std::size_t>(groups), {std::size_t(-1), std::size_t(-1)}), maxSteps_(maxSteps)
    {
    }

    // The first place from which the pattern matches; anchors decide where that may be.
    bool Search(const Node* root)
    {
        // The start may equal the text's size, so a pattern that can match nothing also succeeds
        // on an empty name. The step count is not reset between starts: the limit covers the whole
        // search, and running out gives false just like no match.
        for (std::size_t start = 0; start <= text_.size() && !exhausted_; ++start) {
            for (auto& capture : captures_) capture = {std::size_t(-1), std::size_t(-1)};
            if (Match(root, start, [](std::size_t) { return true; })) return true;
        }
        return false;
    }

private:
    bool Step()
    {
        // Once exhausted_ is set it stays set, and the calls still open unwind with false instead
        // of trying their other choices.
        if (++steps_ > maxSteps_) exhausted_ = true;
        return !exhausted_;
    }

    // Matches one node at a position and then calls k for the rest of the pattern. A false from k
    // makes the node try its next choice, which is how backtracking works here. The lambdas passed
    // as k refer to locals of the calling frames, so a continuation must not be kept after the
    // call returns.
    bool Match(const Node* n, std::size_t at, const Cont& k)
    {
        if (!Step()) return false;
        switch (n->kind) {
        case Kind::Char:
            return at < text_.size() && text_[at] == n->ch && k(at + 1);
        case Kind::Any:
            return at < text_.size() && k(at + 1);
        case Kind::Set:
            return at < text_.size() && InSet(n, text_[at]) && k(at + 1);
        case Kind::Begin:
            return at == 0 && k(at);
        case Kind::End:
            return at == text_.size() && k(at);
        case Kind::Seq:
            return MatchSeq(n, 0, at, k);
        case Kind::Alt:
            for (const NodePtr& child : n->children) {
                if (Match(child.get(), at, k)) return true;
                if (exhausted_) return false;
            }
            return false;
        case Kind::Group: {
            const auto index = static_cast<std::size_t>(n->group);
            const auto saved = captures_[index];
            if (Match(n->children[0].get(), at, [&](std::size_t end) {
                    const auto inner = captures_[index];
                    captures_[index] = {at, end};
                    if (k(end)) return true;
                    // The rest of the pattern failed for this end, so the capture is put back
                    // before the group's contents try another one.
                    captures_[index] = inner;
                    return false;
                })) {
                return true;
            }
            captures_[index] = saved;
            return false;
        }
        case Kind::Repeat:
            return MatchRepeat(n, 0, at, k);
        case Kind::Not:
            // A look ahead that leaves the position where it was. The test of exhausted_ is needed
            // because an inner match cut short by the step limit also returns false and would
            // otherwise count as "does not match".
            return !Match(n->children[0].get(), at, [](std::size_t) { return true; }) && !exhausted_ && k(at);
        case Kind::BackRef: {
            const auto index = static_cast<std::size_t>(n->group);
            // A group that has not taken part in the match makes the reference fail; one that
            // captured empty text matches empty text.
            if (index >= captures_.size() || captures_[index].first == std::size_t(-1)) return false;
            const std::size_t len = captures_[index].second - captures_[index].first;
            if (at + len > text_.size() || text_.compare(at, len, text_, captures_[index].first, len) != 0) return false;
            return k(at + len);
        }
        case Kind::LineEnd:
            if (at < text_.size() && text_[at] == U'\r') {
                // CR LF is tried as one line end first; if the rest fails after it, the CR is
                // tried alone.
                if (at + 1 < text_.size() && text_[at + 1] == U'\n' && k(at + 2)) return true;
                return !exhausted_ && k(at + 1);
            }
            return at < text_.size() && text_[at] == U'\n' && k(at + 1);
        case Kind::Quoted: {
            if (at >= text_.size() || (text_[at] != U'"' && text_[at] != U'\'')) return false;
            // The same quote character closes the text, so "it's" in double quotes runs to the
            // second double quote.
            const std::size_t close = text_.find(text_[at], at + 1);
            return close != std::u32string::npos && k(close + 1);
        }
        }
        return false;
    }

    bool MatchSeq(const Node* seq, std::size_t index, std::size_t at, const Cont& k)
    {
        if (index == seq->children.size()) return k(at);
        return Match(seq->children[index].get(), at, [&](std::size_t next) { return MatchSeq(seq, index + 1, next, k); });
    }

    // `count` repetitions done so far; a repetition that consumed nothing ends the loop.
    bool MatchRepeat(const Node* n, int count, std::size_t at, const Cont& k)
    {
        if (!Step()) return false;
        const bool mayStop = count >= n->min;
        const bool mayGo = n->max < 0 || count < n->max;
        auto more = [&] {
            // The test next != at stops a child that can match nothing, as in "{a|}*", from
            // repeating at one place until the steps run out.
            return mayGo && Match(n->children[0].get(), at, [&](std::size_t next) {
                       return next != at && MatchRepeat(n, count + 1, next, k);
                   });
        };
        if (n->lazy) {
            if (mayStop && k(at)) return true;
            return !exhausted_ && more();
        }
        // Greedy: for "a*" on "aa" the rest is tried at 2 first, then at 1, then at 0. The lazy
        // branch above goes the other way, from 0 upwards.
        if (more()) return true;
        return !exhausted_ && mayStop && k(at);
    }

    static bool InSet(const Node* n, char32_t c)
    {
        bool in = false;
        for (const auto& [low, high] : n->ranges) {
            if (c >= low && c <= high) in = true;
        }
        return in != n->negated;
    }

    const std::u32string& text_;
    std::vector<std::pair<std::size_t, std::size_t>> captures_;
    std::size_t steps_ = 0;
    std::size_t maxSteps_;
    bool exhausted_ = false;
};

}  // namespace

// The parsed filter, owned by FilterMatcher. A null root marks a filter that could not be parsed;
// maxSteps applies to each name anew, since MatchCompiled makes a fresh Matcher.
struct FilterMatcher::Compiled {
    NodePtr root;
    int groups = 0;
    std::size_t maxSteps = 200000;
};

namespace {

// Needs a root that is not null. The name is lowered here as the pattern was before parsing, which
// is what makes matching ignore the case of ASCII letters.
bool MatchCompiled(const Node* root, int groups, const std::string& name, std::size_t maxSteps)
{
    const std::u32string text = Lower(name);
    Matcher matcher(text, groups, maxSteps);
    return matcher.Search(root);
}

}  // namespace

FilterMatcher::FilterMatcher(const std::string& filter) : compiled_(new Compiled)
{
    const std::u32string pattern = Lower(FilterToPattern(filter));
    Parser parser(pattern);
    compiled_->root = parser.Parse();
    compiled_->groups = parser.Groups();
}

FilterMatcher::~FilterMatcher() { delete compiled_; }

// Half-typed filters can be invalid: "{" becomes "^{{}", whose outer group is never closed.
// Matches then gives false for every name.
bool FilterMatcher::IsValid() const { return compiled_->root != nullptr; }

bool FilterMatcher::Matches(const std::string& name) const
{
    return compiled_->root && MatchCompiled(compiled_->root.get(), compiled_->groups, name, compiled_->maxSteps);
}

// Takes the pattern as written, without FilterToPattern: it is not anchored, and '*' repeats the
// item before it. A bad pattern, no match and running out of steps all give false.
bool PatternMatches(const std::string& pattern, const std::string& name, std::size_t maxSteps)
{
    const std::u32string lowered = Lower(pattern);
    Parser parser(lowered);
    const NodePtr root = parser.Parse();
    return root && MatchCompiled(root.get(), parser.Groups(), name, maxSteps);
}

}  // namespace VeskWizard
