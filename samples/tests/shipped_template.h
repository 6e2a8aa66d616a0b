// What the shipped template database "vesk.tmpl" gives a new survey.
#pragma once

#include <sqlite3.h>

namespace vesk_sample_test {

// The report content the shipped profile "default" starts a new survey with.
inline int DefaultProfileContent()
{
    sqlite3* db = nullptr;
    int content = -1;
    if (sqlite3_open_v2(VESK_BIN_DIR "/vesk.tmpl", &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT ReportContent FROM Profile WHERE Name = 'default'", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            content = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return content;
}

}  // namespace vesk_sample_test
