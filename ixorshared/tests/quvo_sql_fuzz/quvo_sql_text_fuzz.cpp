// Fuzz entry over the history-file SQL layer's texts: connection texts, SQL with TOP, time texts.
#include "QuvoSqlInternal.h"
#include "quvosql/QuvoSql.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Connection texts come from connect strings in profiles from other PCs.
    if (const auto folder = quvosql::FolderOfConnectionText(text)) {
        if (quvosql::FolderOfConnectionText(quvosql::ConnectionText(*folder)) != folder) std::abort();
    }
    quvosql::FolderOfConnectionText(quvosql::ConnectionText(text));

    // The rewrite keeps every character outside "TOP n" and adds at most " LIMIT n".
    const std::string rewritten = quvosql::RewriteTop(text);
    if (rewritten.size() > text.size() + 8 + 20) std::abort();

    // A time text that reads back must be written back to the same instant.
    if (const auto ms = quvosql::ParseTimeText(text)) {
        if (quvosql::ParseTimeText(quvosql::TimeText(*ms)) != ms) std::abort();
    }
    return 0;
}
