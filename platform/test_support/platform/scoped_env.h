// Tests only: an environment variable set or removed for one scope, put back as it was after.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace platform {

// Not thread-safe, like the environment itself. A null value removes the variable; the time
// zone is read again on both ends so a changed TZ takes effect at once.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        Apply(value);
    }
    ~ScopedEnv() { Apply(had_ ? old_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Apply(const char* value)
    {
        if (value != nullptr)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
        tzset();
    }

    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace platform
