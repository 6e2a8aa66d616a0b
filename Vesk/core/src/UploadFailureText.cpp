// The texts of the reasons a report upload or a list failed, one row per reason.
#include "VeskCore/UploadFailureText.h"

#include <cstddef>
#include <utility>

#include "Vaultry/Vaultry.h"
#include "VeskCore/UiText.h"

namespace {

using Code = VeskRdbm::UploadFailureCode;

// Turns the failure code of a report upload or of a list fetch into a lexicon key or a finished
// message for the user. Constant tables pair each code with a key and an English text, and small
// lookups pick the row: uploads search the main table, reports outside the update list try a table
// of exceptions first, and lists have their own table with a catch-all row. The row then goes
// through one shared function, which translates it, fills in sizes and appends the failure's own
// detail. The code here changes no state of its own; the language comes from the shared lexicon
// instance.
struct Reason {
    Code code;
    // Handed to the lexicon with an empty section name, and also returned to callers by the key
    // functions.
    const char* key;
    const char* english;  // the shipped lexicon's text, for a lexicon that lacks the key
};

// A code without a row here gives a null key and an empty message, so a new upload code needs its
// row. Texts that say "below" rely on the failure's detail being appended under them. Only the
// OverDatabaseLimit text carries %1 and %2, and a translation of it has to keep both marks for the
// sizes to appear.
constexpr Reason kReasons[] = {
    {Code::NotConnected, "UPLOAD_WHY_NOT_CONNECTED",
     "The central database could not be reached. Check the server and the database of the central database "
     "connection and that this PC can reach the server, then upload again."},
    {Code::LoginRefused, "UPLOAD_WHY_LOGIN_REFUSED",
     "The central database refused the user name or the password. Correct them on the central database page, "
     "then upload again."},
    {Code::SurveyUnknown, "UPLOAD_WHY_SURVEY_UNKNOWN",
     "The central database has no survey with this number. Choose an open survey number on the central database "
     "page, print the report again and upload it."},
    {Code::FileMissing, "UPLOAD_WHY_FILE_MISSING",
     "A file picked for the upload is not there. Pick the history files again when you upload."},
    {Code::FileNameRepeated, "UPLOAD_WHY_FILE_NAME_REPEATED",
     "Two history files picked for the upload have the same file name, and the archive of the history files holds "
     "each under its file name alone. Pick only one of them, or give one of the files another name, then upload "
     "again."},
    {Code::PictureMissing, "UPLOAD_WHY_PICTURE_MISSING",
     "A thermal image of the survey is not there: it was moved or deleted after it was chosen. Choose it again "
     "on the Thermal images page, or untick it there, then upload again."},
    {Code::PictureNameRepeated, "UPLOAD_WHY_PICTURE_NAME_REPEATED",
     "Two thermal images have the same file name, and the archive of the report's pictures holds each under its "
     "file name alone. Give one of the files another name, choose it again on the Thermal images page, then upload "
     "again."},
    {Code::ArchiveNotWritten, "UPLOAD_WHY_ARCHIVE_NOT_WRITTEN",
     "The archive of the report's files could not be written. Check that the PDF folder can be written and has "
     "room, then upload again."},
    {Code::FileUnreadable, "UPLOAD_WHY_FILE_UNREADABLE",
     "A file of the report could not be read. Check that this user may read it, then upload again."},
    {Code::NotAFile, "UPLOAD_WHY_NOT_A_FILE",
     "A path of the report names a pipe or a device, not a file: the file is no longer where the report was "
     "written. Print the report again, then upload it."},
    {Code::TooLarge, "UPLOAD_WHY_TOO_LARGE",
     "A file of the report is too large to be uploaded. Pick fewer history files, then upload again."},
    {Code::Duplicate, "UPLOAD_WHY_DUPLICATE",
     "The central database already holds a report under this survey. Another PC may be uploading it at the "
     "same time: upload again in a moment; if this stays, ask the central database's administrator."},
    {Code::ReadOnly, "UPLOAD_WHY_READ_ONLY",
     "The central database takes no changes: its file or the user is read-only. Ask its administrator for "
     "write access, then upload again."},
    {Code::Busy, "UPLOAD_WHY_BUSY",
     "Another program holds the central database locked. Upload again in a moment."},
    {Code::Refused, "UPLOAD_WHY_REFUSED",
     "The central database refused to store the report. Give its administrator its answer below."},
    {Code::DatabaseFileGone, "UPLOAD_WHY_DATABASE_FILE_GONE",
     "The central database file below was deleted or replaced while the report was being stored, so the "
     "report did not reach it. Check that the file is there and is the right one, then upload again."},
    {Code::ReportFileMissing, "UPLOAD_WHY_REPORT_FILE_MISSING",
     "A file of the report below is not there: it was moved or deleted after the report was printed. Nothing was "
     "uploaded. Print the report again and upload it, or take the report out of the list of reports to update."},
    {Code::OverDatabaseLimit, "UPLOAD_WHY_OVER_DATABASE_LIMIT",
     "A file of the report below holds %1 bytes, more than the central database holds in one file (%2 bytes). "
     "Nothing was uploaded. Pick fewer history files or thermal images, or print fewer pages, then upload again."},
    {Code::FileChanged, "UPLOAD_WHY_FILE_CHANGED",
     "A file of the report below changed while it was being uploaded: another program was writing to it. Nothing "
     "was uploaded. Upload again once the file is written."},
};

// A report in no list of reports to update (one the printing page sends straight away) is not
// sent there to take it out of the list.
constexpr Reason kUnlistedReasons[] = {
    {Code::ReportFileMissing, "UPLOAD_WHY_PRINTED_FILE_MISSING",
     "A file of the report below is not there: it was moved or deleted after the report was printed. Nothing was "
     "uploaded. Put it back where it was written, or print the report again, then upload it."},
};

// A list is fetched again, not uploaded again: its words differ where the remedy does.
constexpr Reason kListReasons[] = {
    {Code::NotConnected, "LIST_WHY_NOT_CONNECTED",
     "The central database could not be reached, or the connection to it was lost. Check the server and the "
     "database of the central database connection and that this PC can reach the server, then try again."},
    {Code::LoginRefused, "LIST_WHY_LOGIN_REFUSED",
     "The central database refused the user name or the password. Correct them on the central database page, "
     "then try again."},
    {Code::Busy, "LIST_WHY_BUSY", "Another program holds the central database locked. Try again in a moment."},
    {Code::TooLarge, "LIST_WHY_TOO_LARGE",
     "The list is too large to be held in memory. Close other programs, then try again."},
    {Code::Refused, "LIST_WHY_REFUSED",
     "The central database could not give the list: a table may be missing or this user may not read it. "
     "Give its administrator its answer below."},
};

// The table's length is deduced from the array argument, so rows can be added without changing a
// count. The result points into a constant table and stays valid for the whole run.
template <std::size_t N>
const Reason* Find(const Reason (&reasons)[N], Code code)
{
    for (const Reason& reason : reasons)
        if (reason.code == code) return &reason;
    // Null means "no row"; each caller decides whether that leads to another table or to an empty
    // result.
    return nullptr;
}

const Reason* Find(Code code) { return Find(kReasons, code); }

// Unlike the upload lookup, this one finds a row for every code but None: Duplicate, for example,
// has no list row and gets the one of Refused.
const Reason* FindForList(Code code)
{
    // Without this test None would fall through to the Refused row, and a list that did not fail
    // would be given a failure text.
    if (code == Code::None) return nullptr;
    const Reason* reason = Find(kListReasons, code);
    return reason != nullptr ? reason : Find(kListReasons, Code::Refused);
}

// `text` with each "%1" replaced by `first` and each "%2" by `second`.
std::string Filled(std::string text, const std::string& first, const std::string& second)
{
    // The search resumes behind the inserted value, so a value that contained its own mark could
    // not loop forever. With first = "5000000", "holds %1 bytes" has its mark at 6, becomes "holds
    // 5000000 bytes", and the search goes on from 13. The %2 pass runs over the result of the %1
    // pass, which is harmless for the decimal numbers passed here.
    for (const auto& [mark, value] : {std::pair{"%1", &first}, std::pair{"%2", &second}})
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value->size()))
            text.replace(at, 2, *value);
    return text;
}

std::string Worded(const Reason* reason, const VeskRdbm::UploadFailure& failure)
{
    // No row means no message at all: the failure's detail is dropped too.
    if (reason == nullptr) return {};
    std::string text;
    CUiLexicon::GetInstance()->Translate(text, "", reason->key, reason->english);
    // Filled after translation, so a translated text may place the two sizes in either order or
    // repeat them.
    if (failure.Code == Code::OverDatabaseLimit)
        text = Filled(text, std::to_string(failure.Size), std::to_string(failure.Limit));
    // Appended after the filling, so a "%1" inside the detail, such as in a file name, stays as it
    // is.
    if (!failure.Text.empty()) text += "\n" + failure.Text;
    return text;
}

}  // namespace

// Looks only in the main table: for ReportFileMissing it gives the listed report's key, even where
// UnlistedUploadFailureText words the failure differently. Null for None.
const char* UploadFailureKey(Code code)
{
    const Reason* reason = Find(code);
    return reason == nullptr ? nullptr : reason->key;
}

std::string UploadFailureText(const VeskRdbm::UploadFailure& failure)
{
    return Worded(Find(failure.Code), failure);
}

std::string UnlistedUploadFailureText(const VeskRdbm::UploadFailure& failure)
{
    const Reason* reason = Find(kUnlistedReasons, failure.Code);
    // The exceptions table holds just the codes whose remedy differs, so the others fall back to
    // the main table's row.
    return Worded(reason != nullptr ? reason : Find(failure.Code), failure);
}

const char* ListFailureKey(Code code)
{
    const Reason* reason = FindForList(code);
    // Null only for None; codes without a list row of their own yield "LIST_WHY_REFUSED".
    return reason == nullptr ? nullptr : reason->key;
}

std::string ListFailureText(const VeskRdbm::UploadFailure& failure)
{
    return Worded(FindForList(failure.Code), failure);
}
