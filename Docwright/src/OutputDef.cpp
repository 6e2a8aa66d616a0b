// The output definition of a report and the name of its PDF file.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <list>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "Docwright/Builders.h"
#include "platform/systemtime.h"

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

// `path`, or when anything already holds that name (the report of an earlier run in the same
// second), the first of "<name> (2).pdf", "<name> (3).pdf" ... that nothing holds. The earlier
// report may be the one a retained report or an upload row names, and must stay as it is. A name
// that cannot be looked up (a folder that cannot be searched, a name too long) is kept: writing
// the PDF then says why it cannot be written there.
std::string UnusedReportFileName(const std::string& path)
{
    const auto taken = [](const std::string& name) {
        struct stat info {};
        return ::lstat(name.c_str(), &info) == 0;
    };
    if (!taken(path)) return path;
    const std::string stem = path.substr(0, path.size() - std::string_view(".pdf").size());
    for (unsigned long number = 2;; ++number) {
        std::string numbered = stem + " (" + std::to_string(number) + ").pdf";
        if (!taken(numbered)) return numbered;
    }
}

}  // namespace

std::string ReportFileName(const std::string& folder, const std::string& reportNumber, const std::string& company,
                           const std::string& applianceId, const SYSTEMTIME& localNow)
{
    std::string path = folder;
    if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
    std::string title = "Calvane";
    if (!reportNumber.empty()) title.append(" ").append(FileNamePart(reportNumber));
    char time[64];
    std::snprintf(time, sizeof time, "%04u-%02u-%02u %02u-%02u-%02u", unsigned{localNow.wYear},
                  unsigned{localNow.wMonth}, unsigned{localNow.wDay}, unsigned{localNow.wHour},
                  unsigned{localNow.wMinute}, unsigned{localNow.wSecond});
    path.append(title).append(" ").append(FileNamePart(company)).append(" ").append(FileNamePart(applianceId));
    return path.append(" ").append(time).append(".pdf");
}

int CreateOutputDef(ReportDocument* document, VeskReportDef* definition)
{
    return CreateOutputDef(document, definition, platform::NowLocal());
}

int CreateOutputDef(ReportDocument* document, VeskReportDef* definition, const SYSTEMTIME& localNow)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    const std::string path = UnusedReportFileName(ReportFileName(definition->PdfFilePath, definition->ReportNumber,
                                                                 definition->CompanyName, definition->ApplianceId,
                                                                 localNow));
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
    definition->OutputFileName = path;
    return CALC_OK;
}

}  // namespace Docwright
