// The process locale switched for one scope, put back as it was when the scope ends.
#pragma once

#include <clocale>
#include <string>

namespace platform {

// Not thread-safe, like the locale itself. Ok() tells whether the locale could be set.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name)
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        saved_ = current != nullptr ? current : "C";
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool Ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

}  // namespace platform
