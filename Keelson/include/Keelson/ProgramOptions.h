// Option texts such as a command line, parsed into keys and values with typed look-ups.
#pragma once

#include <memory>
#include <string>

namespace Vemra {

// Keys are stored with their prefix character and compared without regard to ASCII letter case
// (-Port and -PORT are one key, spelled as first inserted). Numbers are read in the C locale
// whatever the process locale: leading white space skipped, conversion stopping at the first
// byte that does not fit, 0 for a text without a number.
class CProgramOptions {
public:
    CProgramOptions();
    CProgramOptions(const CProgramOptions& other);
    ~CProgramOptions();
    CProgramOptions& operator=(const CProgramOptions& other);

    // Tokens are split at `separator` outside `quote`; a token that starts with the quote loses
    // its first and last byte. A token beginning with `keyPrefix` is a key, and the next token is
    // its value unless that is a key too. An empty text keeps the previous options.
    void Parse(const std::string& text, char separator, char quote, char keyPrefix);

    unsigned GetKeyCount() const;
    bool IsKeyExists(const std::string& key) const;  // false for an empty key

    // A present key with an empty value counts as found (GetInt then gives 0).
    std::string GetStr(const std::string& key, bool& found) const;
    int GetInt(const std::string& key, bool& found) const;
    double GetDouble(const std::string& key, bool& found) const;
    std::string GetStr(const std::string& key, const std::string& defaultValue) const;
    int GetInt(const std::string& key, int defaultValue) const;
    double GetDouble(const std::string& key, double defaultValue) const;
    std::string GetStr(const std::string& key) const;
    int GetInt(const std::string& key) const;
    double GetDouble(const std::string& key) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace Vemra
