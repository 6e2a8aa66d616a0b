// Fuzz entry for the recorder message texts: the input is written as a properties file, looked up
// under keys taken from its own lines and under fixed ones, and every value is decoded and has its
// placeholders filled, as a message expansion does.
#include "protocol/message_text.h"

#include "platform/fuzz_scratch.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace duskel::texts;

namespace {

// When the folder cannot be made, the file cannot be written and every input is passed over.
const std::string& PropertiesPath()
{
    static const platform::FuzzScratch scratch("duskel-properties-fuzz");
    static const std::string path = [] {
        (void)scratch.Fresh();
        return (scratch.Path() / "ProgramResource.properties").string();
    }();
    return path;
}

std::u16string Widen(std::string_view text)
{
    std::u16string out;
    for (const char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(PropertiesPath(), std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        if (!out) return 0;
    }
    // A file object per input: the reader's own cache sees each file once, whatever its time stamp.
    const PropertiesFile file(PropertiesPath());
    std::vector<std::u16string> keys = {u"", u"MSG_1", u"IDS_ALARM_ON"};
    std::size_t start = 0;
    for (int i = 0; i < 16 && start < input.size(); ++i) {
        const std::size_t end = input.find('\n', start);
        const std::string_view line = input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        keys.push_back(Widen(line.substr(0, line.find(' '))));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const std::vector<std::u16string> params = {u"one", u"two", u"{0}"};
    for (const std::u16string& key : keys) {
        const std::u16string value = file.Lookup(key);
        if (value.size() > kMaxTextUnits) __builtin_trap();
        (void)SubstitutePlaceholders(value, params);
    }
    (void)DecodePropertiesValue(input);
    return 0;
}
