// The fields of a survey as the definition, the profile's tables and the profile XML hold them:
// one row a field, from which the conversion both ways, the XML both ways and the migration of
// the previous schema are derived.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ChildArrays.h"
#include "VeskCore/ProfileConversion.h"
#include "VeskCore/SurveyData.h"
#include "VeskDb/VeskDb.h"

namespace vesk_core::fields {

using Def = ReportTessel::VeskReportDef;

// How a value is written in the XML beyond what its type says.
enum class Form {
    Plain,       // text, integer, or a real with six decimals
    LowerBound,  // a real, or "NO_LIMIT" for Def::TemperatureRange::NO_LIMIT
    Date,        // a child element with the six date fields, out-of-range fields clamped on reading
    RawDate,     // the same, read without clamping (a delay keeps minutes beyond 59 there)
};

// The owner of a field that no table row stores.
struct NoRow {};

// One field: its name in the XML, its member in the definition record, and the column of the
// row that stores it (none: it travels in the XML only). `toDef`/`toRow` convert where the two
// hold it differently; without them the value is copied as it is.
template <class DefOwner, class T, class RowOwner = NoRow, class RowT = T>
struct Column {
    using Value = T;
    using Row = RowOwner;
    using RowValue = RowT;

    const char* xml;
    T DefOwner::*def;
    RowT RowOwner::*row = nullptr;
    Form form = Form::Plain;
    T (*toDef)(const RowT&) = nullptr;
    RowT (*toRow)(const T&) = nullptr;
};

// Clang 14 deduces no aggregate's arguments: the columns are made through these.
template <class D, class T>
constexpr Column<D, T> Col(const char* xml, T D::*def, Form form = Form::Plain)
{
    return {xml, def, nullptr, form};
}
template <class D, class T, class R>
constexpr Column<D, T, R> Col(const char* xml, T D::*def, T R::*row, Form form = Form::Plain)
{
    return {xml, def, row, form};
}
template <class D, class T, class R, class RT>
constexpr Column<D, T, R, RT> Col(const char* xml, T D::*def, RT R::*row, T (*toDef)(const RT&), RT (*toRow)(const T&))
{
    return {xml, def, row, Form::Plain, toDef, toRow};
}

// ---- the conversions a table gives --------------------------------------------------------------

template <class C, class D, class R>
void CopyToRow(const C& c, const D& d, R& r)
{
    if constexpr (std::is_same_v<typename C::Row, NoRow>) return;
    else if constexpr (!std::is_same_v<typename C::Value, typename C::RowValue>) r.*c.row = c.toRow(d.*c.def);
    else if (c.toRow != nullptr) r.*c.row = c.toRow(d.*c.def);
    else r.*c.row = d.*c.def;
}

template <class C, class R, class D>
void CopyToDef(const C& c, const R& r, D& d)
{
    if constexpr (std::is_same_v<typename C::Row, NoRow>) return;
    else if constexpr (!std::is_same_v<typename C::Value, typename C::RowValue>) d.*c.def = c.toDef(r.*c.row);
    else if (c.toDef != nullptr) d.*c.def = c.toDef(r.*c.row);
    else d.*c.def = r.*c.row;
}

// Every stored field of `d` into the row `r`.
template <class Cols, class D, class R>
void ToRow(const Cols& cols, const D& d, R& r)
{
    std::apply([&](const auto&... c) { (CopyToRow(c, d, r), ...); }, cols);
}

// Every stored field of the row `r` into `d`.
template <class Cols, class R, class D>
void ToDef(const Cols& cols, const R& r, D& d)
{
    std::apply([&](const auto&... c) { (CopyToDef(c, r, d), ...); }, cols);
}

// The rows of a child array rebuilt from a list of the definition.
template <class Cols, class Rec, class Row>
void RowsFromList(const Cols& cols, const std::vector<Rec>& list, SharedArray<SharedPtr<Row>>& rows)
{
    rows = SharedArray<SharedPtr<Row>>();
    for (const Rec& e : list) AppendNew(rows, [&](Row& r) { ToRow(cols, e, r); });
}

// A list of the definition rebuilt from a child array.
template <class Cols, class Row, class Rec>
void ListFromRows(const Cols& cols, const SharedArray<SharedPtr<Row>>& rows, std::vector<Rec>& list)
{
    list.clear();
    ForEachHeld(rows, [&](const Row& r) {
        Rec e;
        ToDef(cols, r, e);
        list.push_back(e);
    });
}

// ---- the tables ---------------------------------------------------------------------------------
// The XML writes a record's attributes in its table's order; the tables are templates over the
// row type so that the migration reads the previous schema's rows through the same columns.

inline std::string PageFormatName(const int& id) { return PageFormatIdToName(id); }
inline int PageFormatId(const std::string& name) { return PageFormatNameToId(name); }
// A sample step outside 1..10000 is no step the creator can take: 2, as a new profile has.
inline int SampleStepOf(const int& count) { return count >= 1 && count <= 10000 ? count : 2; }
inline int SampleCountOf(const int& step) { return step; }

// The profile's own columns, written as "<Name Value=..."/> elements in this order at the top of
// the XML. "Description" is the survey's and not the profile's description column. The float
// precision is copied as it is here; the GUI's conversion then sets the process-wide one.
template <class P>
constexpr auto ProfileScalars()
{
    using S = CSurveyReportDef;
    return std::tuple{
        Col("Description", &S::Description),
        Col("CustomerName", &Def::CustomerName, &P::CustomerName),
        Col("CustomerAddress", &Def::CustomerAddress, &P::CustomerAddress),
        Col("AplianceId", &Def::ApplianceId, &P::ApplianceId),
        Col("ApplianceManufacturer", &Def::ApplianceManufacturer, &P::ApplianceManufacturer),
        Col("ApplianceModel", &Def::ApplianceModel, &P::ApplianceModel),
        Col("ApplianceSerial", &Def::ApplianceSerial, &P::ApplianceSerial),
        Col("ApplianceClass", &Def::ApplianceClass, &P::ApplianceClass),
        Col("TestSpecification", &Def::TestSpecification, &P::TestSpecification),
        Col("Engineer", &Def::Engineer, &P::Engineer),
        Col("GeneratedBy", &Def::GeneratedBy, &P::GeneratedBy),
        Col("InstrumentType", &Def::InstrumentType, &P::InstrumentType),
        Col("CompanyName", &Def::CompanyName, &P::CompanyName),
        Col("CompanyAddress", &Def::CompanyAddress, &P::CompanyAddress),
        Col("CompanyInfo1", &Def::CompanyInfo1, &P::CompanyInfo1),
        Col("CompanyInfo2", &Def::CompanyInfo2, &P::CompanyInfo2),
        Col("FooterLeft", &Def::FooterLeft, &P::FooterLeft),
        Col("FooterRight", &Def::FooterRight, &P::FooterRight),
        Col("AppliancePictureEnabled", &Def::AppliancePictureEnabled, &P::AppliancePictureEnabled),
        Col("AppliancePicture", &Def::AppliancePicture, &P::AppliancePicture),
        Col("PictureNote", &Def::PictureNote, &P::PictureNote),
        Col("ApplianceType", &Def::ApplianceType, &P::ApplianceType),
        Col("Size1", &Def::Size1, &P::Size1),
        Col("Size2", &Def::Size2, &P::Size2),
        Col("Size3", &Def::Size3, &P::Size3),
        Col("DimensionUnit", &Def::DimensionUnit, &P::DimensionUnit),
        Col("MonitoringThreshold", &Def::MonitoringThreshold, &P::MonitoringTreshold),
        Col("StablePeriod", &Def::StablePeriod, &P::StablePeriod),
        Col("ReportLanguage", &Def::ReportLanguage, &P::ReportLanguage),
        Col("UILanguage", &S::UILanguage, &P::UiLanguage),
        Col("DateFormat", &Def::DateFormat, &P::DateFormat),
        Col("TimeFormat", &Def::TimeFormat, &P::TimeFormat),
        Col("TemperatureUnit", &Def::TemperatureUnit, &P::TemperatureUnit),
        Col("PrinterName", &Def::PrinterName, &P::PrinterName),
        Col("PdfFilePath", &Def::PdfFilePath, &P::PdfPath),
        Col("ReportTargets", &Def::ReportTargets, &P::OutputTarget),
        Col("ReportContent", &Def::ReportContent, &P::ReportContent),
        Col("OpenPdf", &Def::OpenPdf, &P::OpenPdf),
        Col("PageFormatName", &Def::PageFormatName, &P::PageFormat, &PageFormatName, &PageFormatId),
        Col("SampleStep", &Def::SampleStep, &P::SampleCount, &SampleStepOf, &SampleCountOf),
        Col("UseTcCorrection", &Def::UseTcCorrection, &P::UseTcCorrection),
        Col("UseInstrumentCorrection", &Def::UseInstrumentCorrection, &P::UseInstrumentCorrection),
        Col("FloatPrecision", &Def::FloatPrecision, &P::FloatPrecision),
    };
}

// What only a report file carries, written after the profile's lists.
constexpr auto ReportScalars()
{
    using S = CSurveyReportDef;
    return std::tuple{
        Col("ReportNumber", &Def::ReportNumber),
        Col("ReportStart", &Def::ReportStart, Form::Date),
        Col("ReportEnd", &Def::ReportEnd, Form::Date),
        Col("BatchID", &Def::BatchID),
        Col("DataSourceType", &S::DataSourceType),
        Col("IsDataByBatch", &S::IsDataByBatch),
    };
}

// The value colours of the setpoint page: attributes of "SetpointAV", columns of the profile.
template <class P>
constexpr auto SetpointColours()
{
    using A = Def::SetpointAdvancedVisualization;
    return std::tuple{
        Col("HiHiValueColor", &A::HiHiValueColor, &P::HiHiValueColor),
        Col("LoLoValueColor", &A::LoLoValueColor, &P::LoLoValueColor),
        Col("UseSameHiHiValueColor", &A::UseSameHiHiValueColor, &P::UseSameHiHiValueColor),
    };
}

// The BAC5621 switch: an attribute of "BAC5621Analysis", a column of the profile.
template <class P>
constexpr auto Bac5621Switch()
{
    return std::tuple{Col("Enabled", &Def::BAC5621AnalysisRecord::Enabled, &P::BAC5621Enabled)};
}

template <class R>
constexpr auto ApplianceInstrumentColumns()
{
    using E = Def::ApplianceInstrument;
    return std::tuple{
        Col("Model", &E::Model, &R::Model),
        Col("Serial", &E::Serial, &R::Serial),
        Col("Description", &E::Description, &R::Description),
        Col("CalibrationDate", &E::CalibrationDate, &R::CalibrationDate, Form::Date),
    };
}

template <class R>
constexpr auto ControllerOffsetColumns()
{
    using E = Def::ControllerOffset;
    return std::tuple{
        Col("Controller", &E::Controller, &R::Controller),
        Col("OffsetAsFound", &E::OffsetAsFound, &R::OffsetAsFound),
        Col("OffsetAsLeft", &E::OffsetAsLeft, &R::OffsetAsLeft),
    };
}

template <class R>
constexpr auto DataSourceColumns()
{
    using E = Def::DataSource;
    return std::tuple{
        Col("CustomArchive", &E::CustomArchive, &R::CustomArchive),
        Col("GroupName", &E::GroupName, &R::Group),
        Col("InstrumentName", &E::InstrumentName, &R::Instrument),
        Col("SourceType", &E::SourceType, &R::SourceType),
        Col("Type", &E::Type, &R::Type),
        Col("UseCustomArchive", &E::UseCustomArchive, &R::UseCustomArchive),
        Col("SmoothSampleCount", &E::SmoothSampleCount, &R::SmoothSampleCount),
        Col("SteadySampleCount", &E::SteadySampleCount, &R::SteadySampleCount),
        Col("SlopeThreshold", &E::SlopeThreshold, &R::SlopeThreshold),
    };
}

template <class R>
constexpr auto LogoColumns()
{
    using E = Def::LogoParam;
    return std::tuple{
        Col("Enabled", &E::Enabled, &R::Enabled),
        Col("Type", &E::Type, &R::Type),
        Col("Path", &E::Path, &R::Path),
    };
}

// The profile keeps classes with their ranges; the definition one entry per range (see the
// conversion), so no row stores a range as such.
constexpr auto TemperatureRangeColumns()
{
    using E = Def::TemperatureRange;
    return std::tuple{
        Col("From", &E::From, Form::LowerBound),
        Col("To", &E::To),
        Col("Class", &E::Class),
        Col("ToleranceLow", &E::ToleranceLow, Form::LowerBound),
        Col("ToleranceHigh", &E::ToleranceHigh),
    };
}

template <class R>
constexpr auto SetpointColumns()
{
    using E = Def::Setpoint;
    return std::tuple{
        Col("Value", &E::Value, &R::Value),
        Col("SequenceNumber", &E::SequenceNumber, &R::SequenceNumber),
        Col("ToleranceLow", &E::ToleranceLow, &R::ToleranceLow),
        Col("ToleranceHigh", &E::ToleranceHigh, &R::ToleranceHigh),
    };
}

// Thermocouple and instrument corrections share one table, told apart by its Type column.
template <class R>
constexpr auto CorrectionColumns()
{
    using E = Def::Correction;
    return std::tuple{
        Col("SpSequenceNumber", &E::SpSequenceNumber, &R::SpSequenceNumber),
        Col("TcSequenceNumber", &E::TcSequenceNumber, &R::TcSequenceNumber),
        Col("Correction", &E::Correction, &R::Correction),
    };
}

template <class R>
constexpr auto TestInstrumentColumns()
{
    using E = Def::TestInstrumentRecord;
    return std::tuple{
        Col("CalibrationCert", &E::CalibrationCert, &R::CalibrationCert),
        Col("Model", &E::Model, &R::Model),
        Col("Serial", &E::Serial, &R::Serial),
        Col("CalibrationCertExp", &E::CalibrationCertExp, &R::CalibrationCertExp, Form::Date),
    };
}

template <class R>
constexpr auto ThermalImageColumns()
{
    using E = Def::ThermalImage;
    return std::tuple{
        Col("Enabled", &E::Enabled, &R::Enabled),
        Col("Description", &E::Description, &R::Description),
        Col("SequenceNumber", &E::SequenceNumber, &R::SequenceNumber),
        Col("Path", &E::Path, &R::Path),
    };
}

template <class R>
constexpr auto ThermocoupleColumns()
{
    using E = Def::Thermocouple;
    return std::tuple{
        Col("Type", &E::Type, &R::Type),
        Col("SequenceNumber", &E::SequenceNumber, &R::SequenceNumber),
        Col("DataSourceType", &E::DataSourceType, &R::DataSourceType),
        Col("Channel", &E::Channel, &R::Channel),
        Col("Serial", &E::Serial, &R::Serial),
        Col("PositionComment", &E::PositionComment, &R::PositionComment),
    };
}

template <class R>
constexpr auto TrendLineColumns()
{
    using E = Def::TrendLine;
    return std::tuple{
        Col("Enabled", &E::Enabled, &R::Enabled),
        Col("SpSequenceNumber", &E::SpSequenceNumber, &R::SpSequenceNumber),
        Col("TcSequenceNumber", &E::TcSequenceNumber, &R::TcSequenceNumber),
        Col("TcType", &E::TcType, &R::TcType),
    };
}

template <class R>
constexpr auto Bac5621PairColumns()
{
    using E = Def::BAC5621Compare;
    return std::tuple{
        Col("TcSequenceNumber", &E::TcSequenceNumber, &R::REF_ProcessTC),
        Col("CTcSequenceNumber", &E::CTcSequenceNumber, &R::REF_ControlTC),
    };
}

constexpr auto StabilityStartColumns()
{
    using E = Def::StabilityStartDef;
    return std::tuple{
        Col("CriteriaType", &E::CriteriaType),
        Col("SpNumber", &E::SpNumber),
        Col("Start", &E::Start, Form::RawDate),
    };
}

// A list of texts: its XML list and entry names, the entry's attribute, and the row column.
template <class Row>
struct TextList {
    const char* list;
    const char* entry;
    const char* attribute;
    std::string Row::*row;
};

template <class R>
constexpr TextList<R> EngineerNames()
{
    return {"EngineerList", "Engineer", "Name", &R::Name};
}
template <class R>
constexpr TextList<R> SetupNotes()
{
    return {"SetupNoteList", "SetupNote", "Text", &R::Value};
}
template <class R>
constexpr TextList<R> EnergyTrendPoints()
{
    return {"EnergyTrendList", "EnergyTrend", "DataPoint", &R::DataPoint};
}
constexpr TextList<NoRow> EngineerComments() { return {"EngineerCommentList", "EngineerComment", "Text", nullptr}; }

// The lists of records that travel alike everywhere: list and entry names in the XML, the list
// of the definition, the child array of the profile and the columns of an entry.
template <class Rec, class Row, class Cols>
struct RecordList {
    const char* list;
    const char* entry;
    std::vector<Rec> Def::*items;
    SharedArray<SharedPtr<Row>> VeskDb::Profile::*rows;
    Cols columns;
};

template <class Rec, class Row, class Cols>
constexpr RecordList<Rec, Row, Cols> List(const char* list, const char* entry, std::vector<Rec> Def::*items,
                                          SharedArray<SharedPtr<Row>> VeskDb::Profile::*rows, Cols columns)
{
    return {list, entry, items, rows, columns};
}

constexpr auto kApplianceInstruments =
    List("ApplianceInstrumentList", "Instrument", &Def::ApplianceInstrumentList,
         &VeskDb::Profile::ApplianceInstrumentArray, ApplianceInstrumentColumns<VeskDb::ApplianceInstrument>());
constexpr auto kControllerOffsets =
    List("ControllerOffsetList", "ControllerOffset", &Def::ControllerOffsetList,
         &VeskDb::Profile::ControllerOffsetArray, ControllerOffsetColumns<VeskDb::ControllerOffset>());
constexpr auto kLogos =
    List("LogoList", "Logo", &Def::LogoList, &VeskDb::Profile::LogoParamArray, LogoColumns<VeskDb::LogoParam>());
constexpr auto kSetpoints = List("SetpointList", "Setpoint", &Def::SetpointList, &VeskDb::Profile::SetpointArray,
                                 SetpointColumns<VeskDb::Setpoint>());
constexpr auto kThermalImages = List("ThermalImageList", "ThermalImage", &Def::ThermalImageList,
                                     &VeskDb::Profile::ThermalImageArray, ThermalImageColumns<VeskDb::ThermalImage>());
constexpr auto kThermocouples = List("TcList", "Tc", &Def::TcList, &VeskDb::Profile::ThermocoupleArray,
                                     ThermocoupleColumns<VeskDb::Thermocouple>());
constexpr auto kTrendLines = List("TrendLineList", "TrendLine", &Def::TrendLineList, &VeskDb::Profile::TrendLineArray,
                                  TrendLineColumns<VeskDb::TrendLine>());

// Every record list the profile converts alike, in the order the definition is filled.
constexpr auto kRecordLists =
    std::tuple{kApplianceInstruments, kControllerOffsets, kLogos, kSetpoints, kThermalImages, kThermocouples, kTrendLines};

// ---- the migration's copy -----------------------------------------------------------------------
// The same table made over the previous schema's row and over the current one gives the columns
// both share, pair by pair; columns that changed are not in such a table and are moved by hand.

template <class OldColumn, class NewColumn, class OldRow, class NewRow>
void CopyRowColumn(const OldColumn& oldColumn, const NewColumn& newColumn, const OldRow& o, NewRow& n)
{
    if constexpr (!std::is_same_v<typename NewColumn::Row, NoRow>) n.*newColumn.row = o.*oldColumn.row;
}

// Every stored column of the old row into the new one.
template <class OldCols, class NewCols, class OldRow, class NewRow>
void RowToRow(const OldCols& oldCols, const NewCols& newCols, const OldRow& o, NewRow& n)
{
    static_assert(std::tuple_size_v<OldCols> == std::tuple_size_v<NewCols>);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (CopyRowColumn(std::get<I>(oldCols), std::get<I>(newCols), o, n), ...);
    }(std::make_index_sequence<std::tuple_size_v<NewCols>>{});
}

// The rows of an old child array appended to a new one, column by shared column.
template <class OldCols, class NewCols, class OldRow, class NewRow>
void RowsToRows(const OldCols& oldCols, const NewCols& newCols, const SharedArray<SharedPtr<OldRow>>& from,
                SharedArray<SharedPtr<NewRow>>& to)
{
    ForEachHeld(from, [&](const OldRow& o) { AppendNew(to, [&](NewRow& n) { RowToRow(oldCols, newCols, o, n); }); });
}

template <class OldRow, class NewRow>
void RowsToRows(const TextList<OldRow>& oldList, const TextList<NewRow>& newList,
                const SharedArray<SharedPtr<OldRow>>& from, SharedArray<SharedPtr<NewRow>>& to)
{
    ForEachHeld(from, [&](const OldRow& o) { AppendNew(to, [&](NewRow& n) { n.*newList.row = o.*oldList.row; }); });
}

}  // namespace vesk_core::fields
