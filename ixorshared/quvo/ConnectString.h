// Reading the connect string of the direct history and browser plug-ins.
#pragma once

#include <string>
#include <string_view>

namespace QuvoDirect {

// What a connect string holds for a folder of history files. User names and passwords are
// recognised but never kept: only whether a user name was given.
struct DirectConnectInfo {
    bool recorder = false;    // "RECORDER;": no folder is opened
    std::string folder;
    bool withUserName = false;  // ";USR=" and ";PWD=" were given, with a non-empty user name
    // Text followed the ";" that ended the folder: the folder's own name held a ";", which the
    // connect string cannot carry, so `folder` is only the part before it.
    bool folderCut = false;
};

// "T=<type>;P=<folder>;" and its variants: the type before ";P=" is not read; "RECORDER;" sets
// the recorder flag (cleared otherwise); ";USR=<user>;PWD=<password>" is cut off (the flag is
// updated only when both markers are there); the folder ends at the next ";" (anything after
// it sets `folderCut`). An empty text changes nothing.
void ParseConnectString(std::string_view text, DirectConnectInfo& info);

// A folder named "\\server\share..." (longer than two characters).
bool IsNetworkFolder(std::string_view folder);

}  // namespace QuvoDirect
