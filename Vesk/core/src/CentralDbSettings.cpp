// The central-database connection settings, kept in the configuration database with the
// password encrypted.
#include "VeskCore/CentralDbSettings.h"

#include <cstdlib>
#include <list>

#include "VeskCore/Crypt.h"
#include "VeskCore/ProfileConversion.h"
#include "Vaultry/Vaultry.h"
#include "VeskDb/VeskDb.h"

namespace {

// One capacity for both directions, so whatever could be stored can be read back.
constexpr int kPasswordBuffer = 2048;

}  // namespace

CentralDbTexts DefaultCentralDbTexts()
{
    // The central-database client owns the built-in connection defaults and their settings, so
    // the program and the client can never disagree about them.
    const VeskRdbm::ConnectionParam defaults;
    CentralDbTexts texts;
    texts.HostAddress = defaults.Server;
    texts.User = defaults.User;
    texts.Pwd = defaults.Password;
    texts.DbName = defaults.Database;
    return texts;
}

CentralDbTexts LoadCentralDbTexts()
{
    // The built-in defaults only stand in for settings that cannot be read, or a table that lost
    // its row. A stored text is taken as it is: the shipped row holds the defaults, and an empty
    // text is the user's own (an empty user and password ask for the server's own sign-in).
    std::list<VeskDb::CentralDbInfo> rows;
    if (VeskDb::DbGetCentralDbInfoList(&rows) != 0 || rows.empty()) return DefaultCentralDbTexts();
    const VeskDb::CentralDbInfo& info = rows.front();
    CentralDbTexts texts;
    texts.HostAddress = info.HostAddress;
    texts.User = info.User;
    texts.DbName = info.DbName;
    // A stored password that does not decrypt (another key, a damaged text, none at all) is
    // dropped, not replaced: the user sees an empty box and types it again.
    unsigned char plain[kPasswordBuffer] = {};
    int length = kPasswordBuffer;
    if (!info.Pwd.empty() &&
        DecryptData(plain, &length, info.Pwd.data(), static_cast<int>(info.Pwd.size()), kCryptAesBase64) == 0)
        texts.Pwd.assign(reinterpret_cast<const char*>(plain), static_cast<std::size_t>(length));
    return texts;
}

int SaveCentralDbTexts(const CentralDbTexts& texts)
{
    VeskDb::CentralDbInfo info;
    info.HostAddress = texts.HostAddress;
    info.User = texts.User;
    info.DbName = texts.DbName;
    char cipher[kPasswordBuffer] = {};
    int length = kPasswordBuffer;
    if (EncryptData(cipher, &length, reinterpret_cast<const unsigned char*>(texts.Pwd.data()),
                    static_cast<int>(texts.Pwd.size()), kCryptAesBase64) != 0)
        return kPasswordTooLong;
    // A stored text is cut at kProfileTextBytes: a longer cipher text would never decrypt again.
    if (static_cast<std::size_t>(length) > kProfileTextBytes) return kPasswordTooLong;
    info.Pwd.assign(cipher, static_cast<std::size_t>(length));
    std::list<VeskDb::CentralDbInfo> rows;
    const int rc = VeskDb::DbGetCentralDbInfoList(&rows);
    if (rc != 0) return rc;
    // An empty settings table gets its row instead of losing the settings.
    return rows.empty() ? VeskDb::DbAddCentralDbInfo(&info) : VeskDb::DbSetCentralDbInfo(&info);
}
