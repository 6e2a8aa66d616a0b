// Conversion between a stored profile and the survey definition the wizard edits.
#include "VeskCore/ProfileConversion.h"

#include <list>
#include <map>

#include "ChildArrays.h"
#include "Localization/Localization.h"
#include "platform/text.h"

namespace {

using Def = ReportTessel::VeskReportDef;

struct PageFormatEntry {
    const char* name;
    int id;
};
constexpr PageFormatEntry kPageFormats[] = {{"letter", 1}, {"tabloid", 3}, {"ledger", 4}, {"legal", 5}, {"a3", 8},
                                            {"a4", 9},     {"a5", 11},     {"b5", 13},    {"b6", 88}};

using vesk_core::AppendNew;
using vesk_core::ForEachHeld;

void ProfileToDef(CSurveyReportDef& def, const VeskDb::Profile& p)
{
    def.ProfileName = p.Name;
    def.CustomerName = p.CustomerName;
    def.CustomerAddress = p.CustomerAddress;
    def.ApplianceId = p.ApplianceId;
    def.ApplianceManufacturer = p.ApplianceManufacturer;
    def.ApplianceModel = p.ApplianceModel;
    def.ApplianceSerial = p.ApplianceSerial;
    def.ApplianceClass = p.ApplianceClass;
    def.TestSpecification = p.TestSpecification;
    def.Engineer = p.Engineer;
    def.GeneratedBy = p.GeneratedBy;
    def.InstrumentType = p.InstrumentType;
    def.CompanyName = p.CompanyName;
    def.CompanyAddress = p.CompanyAddress;
    def.CompanyInfo1 = p.CompanyInfo1;
    def.CompanyInfo2 = p.CompanyInfo2;
    def.FooterLeft = p.FooterLeft;
    def.FooterRight = p.FooterRight;
    def.AppliancePictureEnabled = p.AppliancePictureEnabled;
    def.AppliancePicture = p.AppliancePicture;
    def.PictureNote = p.PictureNote;
    def.ApplianceType = p.ApplianceType;
    def.Size1 = p.Size1;
    def.Size2 = p.Size2;
    def.Size3 = p.Size3;
    def.MonitoringThreshold = p.MonitoringTreshold;
    def.StablePeriod = p.StablePeriod;
    def.UILanguage = p.UiLanguage;
    def.ReportLanguage = p.ReportLanguage;
    def.DateFormat = p.DateFormat;
    def.TimeFormat = p.TimeFormat;
    def.TemperatureUnit = p.TemperatureUnit;
    def.PrinterName = p.PrinterName;
    def.PdfFilePath = p.PdfPath;
    def.ReportTargets = p.OutputTarget;
    def.PageFormatName = PageFormatIdToName(p.PageFormat);
    def.SampleStep = p.SampleCount >= 1 && p.SampleCount <= 10000 ? p.SampleCount : 2;
    def.UseTcCorrection = p.UseTcCorrection;
    def.UseInstrumentCorrection = p.UseInstrumentCorrection;
    def.OpenPdf = p.OpenPdf;
    def.ReportContent = p.ReportContent;
    def.FloatPrecision = p.FloatPrecision;
    def.DimensionUnit = p.DimensionUnit;
    def.BAC5621Analysis.Enabled = p.BAC5621Enabled;
    def.SetpointAV.HiHiValueColor = p.HiHiValueColor;
    def.SetpointAV.LoLoValueColor = p.LoLoValueColor;
    def.SetpointAV.UseSameHiHiValueColor = p.UseSameHiHiValueColor;
    def.ApprovalInfo = p.CompanyInfo1 + "\n" + p.CompanyInfo2;
    def.Landscape = 0;
    def.Copies = 1;

    def.ApplianceInstrumentList.clear();
    ForEachHeld(p.ApplianceInstrumentArray, [&](const VeskDb::ApplianceInstrument& r) {
        def.ApplianceInstrumentList.push_back({r.Model, r.Serial, r.Description, r.CalibrationDate});
    });
    def.ControllerOffsetList.clear();
    ForEachHeld(p.ControllerOffsetArray, [&](const VeskDb::ControllerOffset& r) {
        def.ControllerOffsetList.push_back({r.Controller, r.OffsetAsFound, r.OffsetAsLeft});
    });
    bool haveFirst = false;
    bool haveSecond = false;
    ForEachHeld(p.DataSourceArray, [&](const VeskDb::DataSource& r) {
        Def::DataSource* target = nullptr;
        if (r.Type == Def::DataSource::TYPE_DS1 && !haveFirst) {
            target = &def.DataSource1;
            haveFirst = true;
        } else if (r.Type == Def::DataSource::TYPE_DS2 && !haveSecond) {
            target = &def.DataSource2;
            haveSecond = true;
        }
        if (target == nullptr) return;
        *target = {r.Type, r.SourceType, r.UseCustomArchive, r.CustomArchive, r.Instrument, r.Group,
                   r.SmoothSampleCount, r.SteadySampleCount, r.SlopeThreshold};
    });
    def.EnergyTrendList.clear();
    def.Voltage = p.EnergyTrendArray.GetCount() > 0 && p.EnergyTrendArray.GetAt(0).Get() != nullptr
                      ? p.EnergyTrendArray.GetAt(0).Get()->Voltage
                      : 380.0;
    ForEachHeld(p.EnergyTrendArray, [&](const VeskDb::EnergyTrend& trend) {
        ForEachHeld(trend.EnergyTrendLineArray,
                [&](const VeskDb::EnergyTrendLine& line) { def.EnergyTrendList.push_back(line.DataPoint); });
    });
    def.EngineerList.clear();
    ForEachHeld(p.EngineerArray, [&](const VeskDb::Engineer& r) { def.EngineerList.push_back(r.Name); });
    def.TemperatureRangeList.clear();
    ForEachHeld(p.EquipClassArray, [&](const VeskDb::EquipClass& c) {
        ForEachHeld(c.EquipClassTemperatureRangeArray, [&](const VeskDb::EquipClassTemperatureRange& r) {
            def.TemperatureRangeList.push_back({r.From, r.To, c.Name, c.ToleranceHigh, c.ToleranceLow});
        });
    });
    def.LogoList.clear();
    ForEachHeld(p.LogoParamArray,
            [&](const VeskDb::LogoParam& r) { def.LogoList.push_back({r.Type, r.Enabled, r.Path}); });
    def.SetpointList.clear();
    ForEachHeld(p.SetpointArray, [&](const VeskDb::Setpoint& r) {
        def.SetpointList.push_back(
            {r.SequenceNumber, "SP" + std::to_string(r.SequenceNumber), r.Value, r.ToleranceHigh, r.ToleranceLow});
    });
    def.SetupNoteList.clear();
    ForEachHeld(p.SetupNoteArray, [&](const VeskDb::SetupNote& r) { def.SetupNoteList.push_back(r.Value); });
    def.TcCorrectionList.clear();
    def.InstrumentCorrectionList.clear();
    ForEachHeld(p.TcCorrectionArray, [&](const VeskDb::TcCorrection& r) {
        const Def::Correction c{r.SpSequenceNumber, r.TcSequenceNumber, r.Correction};
        if (r.Type == 0) def.TcCorrectionList.push_back(c);
        else if (r.Type == 1) def.InstrumentCorrectionList.push_back(c);
    });
    if (p.TestInstrumentArray.GetCount() > 0 && p.TestInstrumentArray.GetAt(0).Get() != nullptr) {
        const VeskDb::TestInstrument& r = *p.TestInstrumentArray.GetAt(0).Get();
        def.TestInstrument = {r.Model, r.Serial, r.CalibrationCert, r.CalibrationCertExp};
    }
    def.ThermalImageList.clear();
    ForEachHeld(p.ThermalImageArray, [&](const VeskDb::ThermalImage& r) {
        def.ThermalImageList.push_back({r.SequenceNumber, r.Enabled, r.Description, r.Path});
    });
    def.TcList.clear();
    ForEachHeld(p.ThermocoupleArray, [&](const VeskDb::Thermocouple& r) {
        def.TcList.push_back({r.Type, r.SequenceNumber, r.DataSourceType, r.Channel, r.Serial, r.PositionComment});
    });
    def.TrendLineList.clear();
    ForEachHeld(p.TrendLineArray, [&](const VeskDb::TrendLine& r) {
        def.TrendLineList.push_back({r.Enabled, r.SpSequenceNumber, r.TcSequenceNumber, r.TcType});
    });
    def.BAC5621Analysis.CompareList.clear();
    ForEachHeld(p.XTcComparisionArray, [&](const VeskDb::XTcComparision& r) {
        def.BAC5621Analysis.CompareList.push_back({r.REF_ProcessTC, r.REF_ControlTC});
    });

    def.GlobalSetupNotes.clear();
    std::list<VeskDb::GlobalSetupNote> notes;
    if (VeskDb::DbGetGlobalSetupNoteList(&notes) == 0)
        for (const VeskDb::GlobalSetupNote& note : notes) def.GlobalSetupNotes.push_back(note.Value);
}

template <class T>
void Clear(VeskDb::SharedArray<VeskDb::SharedPtr<T>>& array)
{
    VeskDb::SharedArray<VeskDb::SharedPtr<T>> empty;
    array = empty;
}

void DefToProfile(VeskDb::Profile& p, const CSurveyReportDef& def, int floatPrecision)
{
    p.CustomerName = def.CustomerName;
    p.CustomerAddress = def.CustomerAddress;
    p.ApplianceId = def.ApplianceId;
    p.ApplianceManufacturer = def.ApplianceManufacturer;
    p.ApplianceModel = def.ApplianceModel;
    p.ApplianceSerial = def.ApplianceSerial;
    p.ApplianceClass = def.ApplianceClass;
    p.TestSpecification = def.TestSpecification;
    p.Engineer = def.Engineer;
    p.GeneratedBy = def.GeneratedBy;
    p.InstrumentType = def.InstrumentType;
    p.CompanyName = def.CompanyName;
    p.CompanyAddress = def.CompanyAddress;
    p.CompanyInfo1 = def.CompanyInfo1;
    p.CompanyInfo2 = def.CompanyInfo2;
    p.FooterLeft = def.FooterLeft;
    p.FooterRight = def.FooterRight;
    p.AppliancePictureEnabled = def.AppliancePictureEnabled;
    p.AppliancePicture = def.AppliancePicture;
    p.PictureNote = def.PictureNote;
    p.ApplianceType = def.ApplianceType;
    p.Size1 = def.Size1;
    p.Size2 = def.Size2;
    p.Size3 = def.Size3;
    p.MonitoringTreshold = def.MonitoringThreshold;
    p.StablePeriod = def.StablePeriod;
    p.UiLanguage = def.UILanguage;
    p.ReportLanguage = def.ReportLanguage;
    p.DateFormat = def.DateFormat;
    p.TimeFormat = def.TimeFormat;
    p.TemperatureUnit = def.TemperatureUnit;
    p.PrinterName = def.PrinterName;
    p.PdfPath = def.PdfFilePath;
    p.OutputTarget = def.ReportTargets;
    p.PageFormat = PageFormatNameToId(def.PageFormatName);
    p.SampleCount = def.SampleStep;
    p.UseTcCorrection = def.UseTcCorrection;
    p.UseInstrumentCorrection = def.UseInstrumentCorrection;
    p.OpenPdf = def.OpenPdf;
    p.ReportContent = def.ReportContent;
    p.FloatPrecision = floatPrecision;
    p.DimensionUnit = def.DimensionUnit;
    p.BAC5621Enabled = def.BAC5621Analysis.Enabled;
    p.HiHiValueColor = def.SetpointAV.HiHiValueColor;
    p.LoLoValueColor = def.SetpointAV.LoLoValueColor;
    p.UseSameHiHiValueColor = def.SetpointAV.UseSameHiHiValueColor;

    Clear(p.ApplianceInstrumentArray);
    for (const auto& e : def.ApplianceInstrumentList)
        AppendNew(p.ApplianceInstrumentArray, [&](VeskDb::ApplianceInstrument& r) {
            r.Model = e.Model;
            r.Serial = e.Serial;
            r.Description = e.Description;
            r.CalibrationDate = e.CalibrationDate;
        });
    Clear(p.ApprovalInfoArray);
    AppendNew(p.ApprovalInfoArray, [&](VeskDb::ApprovalInfo& r) { r.Text = def.ApprovalInfo; });
    Clear(p.ControllerOffsetArray);
    for (const auto& e : def.ControllerOffsetList)
        AppendNew(p.ControllerOffsetArray, [&](VeskDb::ControllerOffset& r) {
            r.Controller = e.Controller;
            r.OffsetAsFound = e.OffsetAsFound;
            r.OffsetAsLeft = e.OffsetAsLeft;
        });
    Clear(p.DataSourceArray);
    for (const Def::DataSource* e : {&def.DataSource1, &def.DataSource2})
        AppendNew(p.DataSourceArray, [&](VeskDb::DataSource& r) {
            r.Type = e->Type;
            r.SourceType = e->SourceType;
            r.UseCustomArchive = e->UseCustomArchive;
            r.CustomArchive = e->CustomArchive;
            r.Instrument = e->InstrumentName;
            r.Group = e->GroupName;
            r.SmoothSampleCount = e->SmoothSampleCount;
            r.SteadySampleCount = e->SteadySampleCount;
            r.SlopeThreshold = e->SlopeThreshold;
        });
    Clear(p.EnergyTrendArray);
    AppendNew(p.EnergyTrendArray, [&](VeskDb::EnergyTrend& r) {
        r.Voltage = def.Voltage;
        for (const std::string& point : def.EnergyTrendList)
            AppendNew(r.EnergyTrendLineArray, [&](VeskDb::EnergyTrendLine& line) { line.DataPoint = point; });
    });
    Clear(p.EngineerArray);
    for (const std::string& name : def.EngineerList)
        AppendNew(p.EngineerArray, [&](VeskDb::Engineer& r) { r.Name = name; });
    // One class per name; the last range of a name carries the class's tolerances.
    Clear(p.EquipClassArray);
    std::map<std::string, const Def::TemperatureRange*> classes;
    for (const auto& e : def.TemperatureRangeList) classes[e.Class] = &e;
    for (const auto& entry : classes) {
        const std::string& name = entry.first;
        const Def::TemperatureRange* representative = entry.second;
        AppendNew(p.EquipClassArray, [&](VeskDb::EquipClass& c) {
            c.Name = name;
            c.ToleranceHigh = representative->ToleranceHigh;
            c.ToleranceLow = representative->ToleranceLow;
            for (const auto& e : def.TemperatureRangeList)
                if (e.Class == name)
                    AppendNew(c.EquipClassTemperatureRangeArray, [&](VeskDb::EquipClassTemperatureRange& r) {
                        r.From = e.From;
                        r.To = e.To;
                    });
        });
    }
    Clear(p.LogoParamArray);
    for (const auto& e : def.LogoList)
        AppendNew(p.LogoParamArray, [&](VeskDb::LogoParam& r) {
            r.Type = e.Type;
            r.Enabled = e.Enabled;
            r.Path = e.Path;
        });
    Clear(p.SetpointArray);
    for (const auto& e : def.SetpointList)
        AppendNew(p.SetpointArray, [&](VeskDb::Setpoint& r) {
            r.SequenceNumber = e.SequenceNumber;
            r.Value = e.Value;
            r.ToleranceHigh = e.ToleranceHigh;
            r.ToleranceLow = e.ToleranceLow;
        });
    Clear(p.SetupNoteArray);
    for (const std::string& note : def.SetupNoteList)
        AppendNew(p.SetupNoteArray, [&](VeskDb::SetupNote& r) { r.Value = note; });
    Clear(p.TcCorrectionArray);
    for (int type : {0, 1})
        for (const auto& e : type == 0 ? def.TcCorrectionList : def.InstrumentCorrectionList)
            AppendNew(p.TcCorrectionArray, [&](VeskDb::TcCorrection& r) {
                r.TcSequenceNumber = e.TcSequenceNumber;
                r.SpSequenceNumber = e.SpSequenceNumber;
                r.Type = type;
                r.Correction = e.Correction;
            });
    Clear(p.TestInstrumentArray);
    AppendNew(p.TestInstrumentArray, [&](VeskDb::TestInstrument& r) {
        r.Model = def.TestInstrument.Model;
        r.Serial = def.TestInstrument.Serial;
        r.CalibrationCert = def.TestInstrument.CalibrationCert;
        r.CalibrationCertExp = def.TestInstrument.CalibrationCertExp;
    });
    Clear(p.ThermalImageArray);
    for (const auto& e : def.ThermalImageList)
        AppendNew(p.ThermalImageArray, [&](VeskDb::ThermalImage& r) {
            r.SequenceNumber = e.SequenceNumber;
            r.Enabled = e.Enabled;
            r.Description = e.Description;
            r.Path = e.Path;
        });
    Clear(p.ThermocoupleArray);
    for (const auto& e : def.TcList)
        AppendNew(p.ThermocoupleArray, [&](VeskDb::Thermocouple& r) {
            r.Type = e.Type;
            r.SequenceNumber = e.SequenceNumber;
            r.DataSourceType = e.DataSourceType;
            r.Channel = e.Channel;
            r.Serial = e.Serial;
            r.PositionComment = e.PositionComment;
        });
    Clear(p.TrendLineArray);
    for (const auto& e : def.TrendLineList)
        AppendNew(p.TrendLineArray, [&](VeskDb::TrendLine& r) {
            r.TcSequenceNumber = e.TcSequenceNumber;
            r.TcType = e.TcType;
            r.SpSequenceNumber = e.SpSequenceNumber;
            r.Enabled = e.Enabled;
        });
    Clear(p.XTcComparisionArray);
    for (const auto& e : def.BAC5621Analysis.CompareList)
        AppendNew(p.XTcComparisionArray, [&](VeskDb::XTcComparision& r) {
            r.REF_ProcessTC = e.TcSequenceNumber;
            r.REF_ControlTC = e.CTcSequenceNumber;
        });
}

}  // namespace

void ProfileToReportDef(CSurveyReportDef& def, const VeskDb::Profile& profile)
{
    ProfileToDef(def, profile);
    Localization::GetInst()->SetFloatPrecision(profile.FloatPrecision);
}

void ApplyReportFormats(const CSurveyReportDef& def)
{
    Localization* localization = Localization::GetInst();
    localization->SetLanguage(def.ReportLanguage);
    localization->SetDateFormat(def.DateFormat);
    localization->SetTimeFormat(def.TimeFormat);
    localization->SetTemperatureFormat(def.TemperatureUnit);
    localization->SetDataTemperatureFormat(def.TemperatureUnit);
}

void ReportDefToProfile(VeskDb::Profile& profile, const CSurveyReportDef& def)
{
    DefToProfile(profile, def, Localization::GetInst()->GetFloatPrecision());
}

void ProfileToReportDefDetached(CSurveyReportDef& def, const VeskDb::Profile& profile) { ProfileToDef(def, profile); }

void ReportDefToProfileDetached(VeskDb::Profile& profile, const CSurveyReportDef& def)
{
    DefToProfile(profile, def, def.FloatPrecision);
}

int PageFormatNameToId(const std::string& name)
{
    for (const PageFormatEntry& e : kPageFormats)
        if (platform::EqualsNoCase(name, e.name)) return e.id;
    return 9;
}

std::string PageFormatIdToName(int id)
{
    for (const PageFormatEntry& e : kPageFormats)
        if (e.id == id) return e.name;
    return "a4";
}
