// The central-database connection settings, kept in the configuration database with the
// password encrypted.
#include "VeskCore/CentralDbSettings.h"

#include <cstdlib>
#include <list>

#include "VeskCore/Crypt.h"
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
    const CentralDbTexts defaults = DefaultCentralDbTexts();
    VeskDb::CentralDbInfo info;
    if (VeskDb::DbGetCentralDbInfo(&info) != 0) return defaults;
    // A text never stored (the shipped row holds NULLs, an empty table none) takes the default:
    // otherwise a fresh installation could not reach the central database at all, since the
    // page has no field for the database name.
    const auto orDefault = [](const std::string& stored, const std::string& fallback) {
        return stored.empty() ? fallback : stored;
    };
    CentralDbTexts texts;
    texts.HostAddress = orDefault(info.HostAddress, defaults.HostAddress);
    texts.User = orDefault(info.User, defaults.User);
    texts.DbName = orDefault(info.DbName, defaults.DbName);
    if (info.Pwd.empty()) {
        texts.Pwd = defaults.Pwd;
        return texts;
    }
    // A stored password that does not decrypt (another key, a damaged text) is dropped, not
    // replaced: the user sees an empty box and types it again.
    unsigned char plain[kPasswordBuffer] = {};
    int length = kPasswordBuffer;
    if (DecryptData(plain, &length, info.Pwd.data(), static_cast<int>(info.Pwd.size()), kCryptAesBase64) == 0)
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
    // A stored text is cut at 254 bytes: a longer cipher text would never decrypt again.
    if (length > 254) return kPasswordTooLong;
    info.Pwd.assign(cipher, static_cast<std::size_t>(length));
    std::list<VeskDb::CentralDbInfo> rows;
    const int rc = VeskDb::DbGetCentralDbInfoList(&rows);
    if (rc != 0) return rc;
    // An empty settings table gets its row instead of losing the settings.
    return rows.empty() ? VeskDb::DbAddCentralDbInfo(&info) : VeskDb::DbSetCentralDbInfo(&info);
}
