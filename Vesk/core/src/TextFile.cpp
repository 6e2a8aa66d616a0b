// Whole files of text through a temporary file renamed into place.
#include "VeskCore/TextFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

bool ReplaceFileWithText(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
