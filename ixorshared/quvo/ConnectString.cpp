// Connect-string parsing of the direct history and browser plug-ins.
#include "ConnectString.h"

namespace QuvoDirect {

void ParseConnectString(std::string_view text, DirectConnectInfo& info)
{
    if (text.empty()) {
        return;
    }
    std::string rest(text);
    if (const auto p = rest.find(";P="); p != std::string::npos) {
        rest.erase(0, p + 3);
    }
    if (const auto r = rest.find("RECORDER;"); r != std::string::npos) {
        info.recorder = true;
        rest.erase(r, 9);
    } else {
        info.recorder = false;
    }
    if (const auto u = rest.find(";USR="); u != std::string::npos) {
        const auto w = rest.find(";PWD=");
        if (w != std::string::npos) {
            // The user name is only looked at, never kept; the password not even that.
            info.withUserName = w > u + 5;
        }
        rest.erase(u);
    }
    info.folderCut = false;
    if (const auto s = rest.find(';'); s != std::string::npos) {
        info.folderCut = s + 1 < rest.size();
        rest.erase(s);
    }
    info.folder = std::move(rest);
}

bool IsNetworkFolder(std::string_view folder)
{
    return folder.size() > 2 && folder[0] == '\\' && folder[1] == '\\';
}

}  // namespace QuvoDirect
