// The central-database connection settings, kept in the configuration database with the
// password encrypted.
#pragma once

#include <string>

struct CentralDbTexts {
    std::string HostAddress;
    std::string User;
    std::string Pwd;  // plain text here
    std::string DbName;
};

// The settings used when the stored ones cannot be read: the central-database client's built-in
// defaults, which its settings (VESK_CENTRAL_SERVER, VESK_CENTRAL_PASSWORD, ...) override.
CentralDbTexts DefaultCentralDbTexts();

// Reads the stored settings as they are and decrypts the password (an undecryptable or missing
// one gives ""). A failed read, or a table without its row, gives the defaults; the shipped row
// holds the built-in defaults of the central-database client.
CentralDbTexts LoadCentralDbTexts();
// Stores the settings with the password encrypted; an empty table gets its row. 0, the
// database's error code, or kPasswordTooLong (nothing stored) for a password whose encrypted
// text a stored text cannot hold (more than 171 bytes).
constexpr int kPasswordTooLong = 5;
int SaveCentralDbTexts(const CentralDbTexts& texts);
