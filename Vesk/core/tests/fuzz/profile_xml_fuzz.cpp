// libFuzzer target: profile and report XML from other PCs, and stored password texts.
// Whatever parses must write out and read back to the same text; nothing may crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/Crypt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    CSurveyReportDef def;
    if (ParseConfigurationXml(def, text)) {
        for (bool profileOnly : {false, true}) {
            std::string written;
            WriteConfigurationXml(def, profileOnly, written);
            CSurveyReportDef again;
            if (!ParseConfigurationXml(again, written)) __builtin_trap();
            std::string rewritten;
            WriteConfigurationXml(again, profileOnly, rewritten);
            if (rewritten != written) __builtin_trap();
        }
    }
    VeskDb::Profile profile;
    ProfileFromXml(profile, text);

    unsigned char plain[64];
    int length = sizeof plain;
    DecryptData(plain, &length, text.data(), static_cast<int>(text.size()), kCryptAesBase64);
    length = sizeof plain;
    DecryptData(plain, &length, text.data(), static_cast<int>(text.size()), kCryptBase64);
    return 0;
}
