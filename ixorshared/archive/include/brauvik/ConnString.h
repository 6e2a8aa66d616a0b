// Connect strings of the archive plug-ins: "T=<type>;P=<path>;" items, or a plain "path;rest".
#pragma once

#include <string>

namespace brauvik {

// Takes a connect string apart. A parse overwrites only the fields it finds; the others keep
// their values from construction or an earlier parse.
class CConnString {
public:
    struct ConnectParam {
        int m_nType = 0;         // source type: 0 archive database, 1 folder of history files
        std::string m_strPath;   // archive database file or history-file folder
        std::string m_strRest;   // plain form: the text after the first ";"
    };

    virtual ~CConnString() = default;

    // Always 0. An empty text or "null" (any letter case) changes nothing but the raw text. A text
    // holding "T=" or "E=" is read as items; any other text as the plain form. A ";" inside a
    // path cannot be told from the end of its item: the path ends at the first ";".
    int Parse(const char* text);

    // The value of a two-character item such as "P=" up to the next ";": 0, or 2 (value
    // unchanged) when the item, its ";" or any character between them is missing. An item is
    // found wherever its two characters occur, also inside a longer word or another value.
    int GetItemValue(const char* item, std::string& value) const;

    ConnectParam m_param;
    std::string m_strText;  // the raw text of the last parse
};

}  // namespace brauvik
