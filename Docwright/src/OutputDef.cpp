// The output definition of a report and the name of its PDF file.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <list>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "Docwright/Builders.h"
#include "platform/systemtime.h"
#include "platform/temporary_files.h"
#include "platform/text.h"

namespace Docwright {
namespace {

// A name part that cannot leave the folder or upset a file system: separators, control
// characters and the characters Windows refuses become "_".
std::string FileNamePart(const std::string& text)
{
    std::string part = text;
    for (char& c : part) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    }
    return part;
}

// The page geometry of the report's paper: the row of the page format of that name (any case)
// and orientation, else the row with key 1. A sheet laid out for another paper would be cut off
// or left short on the page the PDF gets.
int ReadPageParam(const VeskReportDef& definition, VeskDb::PageParam* page)
{
    const int orientation = definition.Landscape != 0 ? 2 : 1;
    std::list<VeskDb::PageFormat> formats;
    std::list<VeskDb::PageParam> params;
    if (VeskDb::DbGetPageFormatList(&formats) == 0 && VeskDb::DbGetPageParamList(&params) == 0) {
        const auto same = [](const std::string& a, const std::string& b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
            });
        };
        for (const VeskDb::PageFormat& format : formats) {
            if (format.Orientation != orientation || !same(format.Name, definition.PageFormatName)) continue;
            for (const VeskDb::PageParam& param : params)
                if (param.REF_PageFormatId == format.PK_Id) return VeskDb::DbGetPageParam(page, param.PK_Id);
        }
    }
    return VeskDb::DbGetPageParam(page, 1);
}

// Cuts the longest of `parts` until together they take at most `room` bytes: a short part stays
// whole, and the long ones keep an equal share, so each still says whose report it is.
void FitParts(std::array<std::string, 3>& parts, std::size_t room)
{
    const auto total = [&parts](std::size_t share) {
        std::size_t sum = 0;
        for (const std::string& part : parts) sum += std::min(part.size(), share);
        return sum;
    };
    if (total(std::string::npos) <= room) return;
    std::size_t low = 0;
    std::size_t high = room;
    while (low < high) {
        const std::size_t share = low + (high - low + 1) / 2;
        if (total(share) <= room) low = share;
        else high = share - 1;
    }
    for (std::string& part : parts) part = std::string(platform::Utf8Prefix(part, low));
}

// The report's path with " (`number`)" before ".pdf" from 2 on. The number, company and appliance
// id are typed freely and may be long: they are cut so that the name fits what the folder's file
// system takes and the whole path fits a path's limit, numbered or not. A name the file system
// refuses would lose the report only when it is written, after the whole survey was computed.
std::string NumberedReportFileName(const std::string& folder, const std::string& reportNumber,
                                   const std::string& company, const std::string& applianceId,
                                   const SYSTEMTIME& localNow, unsigned long number)
{
    std::string path = folder;
    if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
    char time[64];
    std::snprintf(time, sizeof time, "%04u-%02u-%02u %02u-%02u-%02u", unsigned{localNow.wYear},
                  unsigned{localNow.wMonth}, unsigned{localNow.wDay}, unsigned{localNow.wHour},
                  unsigned{localNow.wMinute}, unsigned{localNow.wSecond});
    std::string end = std::string(" ") + time;
    if (number > 1) end.append(" (").append(std::to_string(number)).append(")");
    end += ".pdf";
    std::array<std::string, 3> parts{FileNamePart(reportNumber), FileNamePart(company), FileNamePart(applianceId)};
    const std::string title = "Calvane";
    // A part left empty (no report number, company or appliance id yet) takes no blank of its
    // own: "Calvane  2024-05-01 ..." read as a typing slip, and a double blank is easy to miss when
    // the file is looked for by name.
    std::size_t blanks = 0;
    for (const std::string& part : parts) blanks += part.empty() ? 0 : 1;
    const std::size_t fixed = title.size() + blanks + end.size();
    const std::size_t nameMax = platform::FileNameRoom(path);
    FitParts(parts, nameMax > fixed ? nameMax - fixed : 0);
    path.append(title);
    for (const std::string& part : parts)
        if (!part.empty()) path.append(" ").append(part);
    return path.append(end);
}

// ReportFileName's path, or when anything already holds that name (the report of an earlier run
// in the same second), the first of "<name> (2).pdf", "<name> (3).pdf" ... that nothing holds. The
// earlier report may be the one a retained report or an upload row names, and must stay as it is.
// A name that cannot be looked up (a folder that cannot be searched) is kept: writing the PDF then
// says why it cannot be written there.
// `number` gets the name's number.
std::string UnusedReportFileName(const VeskReportDef& definition, const SYSTEMTIME& localNow, unsigned long& number)
{
    const auto taken = [](const std::string& name) {
        struct stat info {};
        return ::lstat(name.c_str(), &info) == 0;
    };
    for (number = 1;; ++number) {
        std::string name = NumberedReportFileName(definition.PdfFilePath, definition.ReportNumber,
                                                  definition.CompanyName, definition.ApplianceId, localNow, number);
        if (!taken(name)) return name;
    }
}

}  // namespace

std::string ReportFileName(const std::string& folder, const std::string& reportNumber, const std::string& company,
                           const std::string& applianceId, const SYSTEMTIME& localNow)
{
    return NumberedReportFileName(folder, reportNumber, company, applianceId, localNow, 1);
}

int CreateOutputDef(ReportDocument* document, VeskReportDef* definition)
{
    return CreateOutputDef(document, definition, platform::NowLocal());
}

int CreateOutputDef(ReportDocument* document, VeskReportDef* definition, const SYSTEMTIME& localNow)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    unsigned long number = 1;
    const std::string path = UnusedReportFileName(*definition, localNow, number);
    VeskDb::PageParam page;
    if (const int rc = ReadPageParam(*definition, &page); rc != CALC_OK) return rc;

    ReportTessel::OutputDef out;
    out.PageFormatName = definition->PageFormatName;
    out.Landscape = definition->Landscape;
    out.Width = page.Width;
    out.Height = page.Height;
    // A landscape report turns the sheet, whichever way its row describes it.
    if (definition->Landscape != 0) {
        out.Width = std::max(page.Width, page.Height);
        out.Height = std::min(page.Width, page.Height);
    }
    out.MarginLeft = page.MarginLeft;
    out.MarginRight = page.MarginRight;
    out.MarginTop = page.MarginTop;
    out.MarginBottom = page.MarginBottom;
    out.HeaderHeight = page.HeaderHeight;
    out.HeaderBottomMargin = page.HeaderBottomMargin;
    out.FooterHeight = page.FooterHeight;
    out.ReportLanguage = definition->ReportLanguage;
    out.DateFormat = definition->DateFormat;
    out.TimeFormat = definition->TimeFormat;
    out.TemperatureUnit = definition->TemperatureUnit;
    out.PdfPath = path;
    out.PrinterName = definition->PrinterName;
    out.Copies = definition->Copies;
    out.ReportTargets = definition->ReportTargets;
    out.ReportContent = definition->ReportContent;
    out.ObjSpacing = page.ObjSpacing;
    document->SetOutputDef(&out);
    // Another run (another program, or another PC on a shared folder) may take the same free name
    // before this one's PDF is complete: the PDF then takes the next number, never its file.
    document->SetPdfNameWhenTaken([folder = definition->PdfFilePath, reportNumber = definition->ReportNumber,
                                   company = definition->CompanyName, applianceId = definition->ApplianceId,
                                   localNow, number]() mutable {
        return NumberedReportFileName(folder, reportNumber, company, applianceId, localNow, ++number);
    });
    definition->OutputFileName = path;
    return CALC_OK;
}

}  // namespace Docwright
