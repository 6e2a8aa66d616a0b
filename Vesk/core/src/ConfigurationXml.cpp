// The profile and report XML text: writer, reader and report files.
#include "VeskCore/ConfigurationXml.h"

#include <pugixml.hpp>

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "VeskCore/ProfileConversion.h"

namespace {

using Def = ReportTessel::VeskReportDef;
constexpr double kNoLimit = Def::TemperatureRange::NO_LIMIT;

// Other PCs and the central database cut the declaration at the first LF CR pair, so the text
// must begin exactly like this.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

// ---- writing ------------------------------------------------------------------------------------

// "%f" in the C locale: six decimals, "." whatever the user's locale, every digit written out.
std::string Real(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return "0.000000";
    return std::string(buffer, result.ptr);
}

std::string LowerBound(double value) { return value == kNoLimit ? "NO_LIMIT" : Real(value); }

void Escaped(std::string& out, const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // A raw CR would be read back as a line feed by every XML reader.
        case '\r': out += "&#13;"; break;
        default: out += *p; break;
        }
    }
}

// One element a line, four spaces a level, CR LF line ends, childless elements as " />".
void Serialise(std::string& out, const pugi::xml_node& node, int depth)
{
    const std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
    out += indent;
    out += '<';
    out += node.name();
    for (const pugi::xml_attribute& a : node.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        Escaped(out, a.value());
        out += '"';
    }
    if (!node.first_child()) {
        out += " />\r\n";
        return;
    }
    out += ">\r\n";
    for (const pugi::xml_node& child : node.children()) Serialise(out, child, depth + 1);
    out += indent;
    out += "</";
    out += node.name();
    out += ">\r\n";
}

class Element {
public:
    explicit Element(pugi::xml_node node) : node_(node) {}
    Element Add(const char* name) { return Element(node_.append_child(name)); }
    Element& Text(const char* name, const std::string& value)
    {
        node_.append_attribute(name).set_value(value.c_str());
        return *this;
    }
    Element& Int(const char* name, int value) { return Text(name, std::to_string(value)); }
    Element& Num(const char* name, double value) { return Text(name, Real(value)); }
    Element& Date(const char* name, const SYSTEMTIME& t)
    {
        Add(name)
            .Int("Year", t.wYear)
            .Int("Month", t.wMonth)
            .Int("Day", t.wDay)
            .Int("Hour", t.wHour)
            .Int("Minute", t.wMinute)
            .Int("Second", t.wSecond);
        return *this;
    }
    // Scalar fields are elements of their own with the value in "Value".
    Element& TextValue(const char* name, const std::string& value)
    {
        Add(name).Text("Value", value);
        return *this;
    }
    Element& IntValue(const char* name, int value) { return TextValue(name, std::to_string(value)); }
    Element& NumValue(const char* name, double value) { return TextValue(name, Real(value)); }

private:
    pugi::xml_node node_;
};

// ---- reading ------------------------------------------------------------------------------------

// Leading white space, optional sign, digits up to the first other character; 0 without digits.
int ReadInt(const char* text)
{
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

// As strtod in the C locale, without its locale, hexadecimal and infinity forms; 0.0 when the
// text does not begin with a number.
double ReadReal(const char* text)
{
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p)) &&
        !(*p == '.' && std::isdigit(static_cast<unsigned char>(p[1]))))
        return 0.0;
    const char* end = p;
    while (*end != '\0') ++end;
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large for a double: the largest one, as strtod gives HUGE_VAL's finite cousin here.
        value = std::numeric_limits<double>::max();
    } else if (result.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

std::string AttrText(const pugi::xml_node& node, const char* name) { return node.attribute(name).value(); }
int AttrInt(const pugi::xml_node& node, const char* name) { return ReadInt(node.attribute(name).value()); }
double AttrReal(const pugi::xml_node& node, const char* name) { return ReadReal(node.attribute(name).value()); }
double AttrLowerBound(const pugi::xml_node& node, const char* name)
{
    const pugi::xml_attribute a = node.attribute(name);
    return std::string_view(a.value()) == "NO_LIMIT" ? kNoLimit : ReadReal(a.value());
}

std::string ValueText(const pugi::xml_node& root, const char* name) { return AttrText(root.child(name), "Value"); }
int ValueInt(const pugi::xml_node& root, const char* name) { return AttrInt(root.child(name), "Value"); }
double ValueReal(const pugi::xml_node& root, const char* name) { return AttrReal(root.child(name), "Value"); }

// A date field holds 16 bits: the integer is clamped first, so "-1" is 0 and not 65535.
void ReadDateFields(const pugi::xml_node& node, SYSTEMTIME& t)
{
    const auto field = [&](const char* name, std::uint16_t& target) {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a) return;
        const int v = ReadInt(a.value());
        target = static_cast<std::uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
    };
    field("Year", t.wYear);
    field("Month", t.wMonth);
    field("Day", t.wDay);
    field("Hour", t.wHour);
    field("Minute", t.wMinute);
    field("Second", t.wSecond);
}

void ClampDate(SYSTEMTIME& t)
{
    if (t.wYear < 1970) t.wYear = 1970;
    if (t.wMonth == 0 || t.wMonth > 12) t.wMonth = 2;
    if (t.wDay == 0 || t.wDay > 31) t.wDay = 1;
    if (t.wHour > 23) t.wHour = 0;
    if (t.wMinute > 59) t.wMinute = 0;
    if (t.wSecond > 59) t.wSecond = 0;
}

// A date child of a list entry: 1970-02-01 00:00:00 unless the child says otherwise.
SYSTEMTIME EntryDate(const pugi::xml_node& entry, const char* name, bool clamp)
{
    SYSTEMTIME t{1970, 2, 0, 1, 0, 0, 0, 0};
    if (const pugi::xml_node child = entry.child(name)) ReadDateFields(child, t);
    if (clamp) ClampDate(t);
    return t;
}

// The entries of a list: the first child of the entry name and every element after it.
template <class F>
void ForEntries(const pugi::xml_node& list, const char* entryName, F&& f)
{
    for (pugi::xml_node e = list.child(entryName); e; e = e.next_sibling())
        if (e.type() == pugi::node_element) f(e);
}

constexpr unsigned kParseFlags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;

bool Parse(pugi::xml_document& doc, const std::string& text)
{
    // Line ends inside attribute values stay line ends (the approval text has one).
    return doc.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8).status == pugi::status_ok &&
           doc.document_element();
}

bool ReadFile(const std::string& path, std::string& text)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return false;
    text = s.str();
    return true;
}

}  // namespace

void WriteConfigurationXml(const CSurveyReportDef& def, bool profileOnly, std::string& text)
{
    pugi::xml_document doc;
    Element root(doc.append_child("Configuration"));
    root.Add("Version").Int("Number", 1);
    root.TextValue("Description", def.Description)
        .TextValue("CustomerName", def.CustomerName)
        .TextValue("CustomerAddress", def.CustomerAddress)
        .TextValue("AplianceId", def.ApplianceId)
        .TextValue("ApplianceManufacturer", def.ApplianceManufacturer)
        .TextValue("ApplianceModel", def.ApplianceModel)
        .TextValue("ApplianceSerial", def.ApplianceSerial)
        .TextValue("ApplianceClass", def.ApplianceClass)
        .TextValue("TestSpecification", def.TestSpecification)
        .TextValue("Engineer", def.Engineer)
        .TextValue("GeneratedBy", def.GeneratedBy)
        .TextValue("InstrumentType", def.InstrumentType)
        .TextValue("CompanyName", def.CompanyName)
        .TextValue("CompanyAddress", def.CompanyAddress)
        .TextValue("CompanyInfo1", def.CompanyInfo1)
        .TextValue("CompanyInfo2", def.CompanyInfo2)
        .TextValue("FooterLeft", def.FooterLeft)
        .TextValue("FooterRight", def.FooterRight)
        .IntValue("AppliancePictureEnabled", def.AppliancePictureEnabled)
        .TextValue("AppliancePicture", def.AppliancePicture)
        .TextValue("PictureNote", def.PictureNote)
        .IntValue("ApplianceType", def.ApplianceType)
        .NumValue("Size1", def.Size1)
        .NumValue("Size2", def.Size2)
        .NumValue("Size3", def.Size3)
        .TextValue("DimensionUnit", def.DimensionUnit)
        .NumValue("MonitoringThreshold", def.MonitoringThreshold)
        .NumValue("StablePeriod", def.StablePeriod)
        .TextValue("ReportLanguage", def.ReportLanguage)
        .TextValue("UILanguage", def.UILanguage)
        .TextValue("DateFormat", def.DateFormat)
        .TextValue("TimeFormat", def.TimeFormat)
        .TextValue("TemperatureUnit", def.TemperatureUnit)
        .TextValue("PrinterName", def.PrinterName)
        .TextValue("PdfFilePath", def.PdfFilePath)
        .IntValue("ReportTargets", def.ReportTargets)
        .IntValue("ReportContent", def.ReportContent)
        .IntValue("OpenPdf", def.OpenPdf)
        .TextValue("PageFormatName", def.PageFormatName)
        .IntValue("SampleStep", def.SampleStep)
        .IntValue("UseTcCorrection", def.UseTcCorrection)
        .IntValue("UseInstrumentCorrection", def.UseInstrumentCorrection)
        .IntValue("FloatPrecision", def.FloatPrecision);

    Element instruments = root.Add("ApplianceInstrumentList");
    for (const auto& e : def.ApplianceInstrumentList)
        instruments.Add("Instrument")
            .Text("Model", e.Model)
            .Text("Serial", e.Serial)
            .Text("Description", e.Description)
            .Date("CalibrationDate", e.CalibrationDate);
    root.TextValue("ApprovalInfo", def.ApprovalInfo);
    Element offsets = root.Add("ControllerOffsetList");
    for (const auto& e : def.ControllerOffsetList)
        offsets.Add("ControllerOffset")
            .Text("Controller", e.Controller)
            .Num("OffsetAsFound", e.OffsetAsFound)
            .Num("OffsetAsLeft", e.OffsetAsLeft);
    Element sources = root.Add("DataSourceList");
    for (const auto& [name, e] : {std::pair{"DataSource1", &def.DataSource1}, std::pair{"DataSource2", &def.DataSource2}})
        sources.Add(name)
            .Text("CustomArchive", e->CustomArchive)
            .Text("GroupName", e->GroupName)
            .Text("InstrumentName", e->InstrumentName)
            .Int("SourceType", e->SourceType)
            .Int("Type", e->Type)
            .Int("UseCustomArchive", e->UseCustomArchive)
            .Int("SmoothSampleCount", e->SmoothSampleCount)
            .Int("SteadySampleCount", e->SteadySampleCount)
            .Num("SlopeThreshold", e->SlopeThreshold);
    Element energy = root.Add("EnergyTrendList");
    energy.Num("Voltage", def.Voltage);
    for (const std::string& point : def.EnergyTrendList) energy.Add("EnergyTrend").Text("DataPoint", point);
    Element engineers = root.Add("EngineerList");
    for (const std::string& name : def.EngineerList) engineers.Add("Engineer").Text("Name", name);
    Element logos = root.Add("LogoList");
    for (const auto& e : def.LogoList) logos.Add("Logo").Int("Enabled", e.Enabled).Int("Type", e.Type).Text("Path", e.Path);
    Element ranges = root.Add("TemperatureRangeList");
    for (const auto& e : def.TemperatureRangeList)
        ranges.Add("TemperatureRange")
            .Text("From", LowerBound(e.From))
            .Num("To", e.To)
            .Text("Class", e.Class)
            .Text("ToleranceLow", LowerBound(e.ToleranceLow))
            .Num("ToleranceHigh", e.ToleranceHigh);
    Element setpoints = root.Add("SetpointList");
    for (const auto& e : def.SetpointList)
        setpoints.Add("Setpoint")
            .Num("Value", e.Value)
            .Int("SequenceNumber", e.SequenceNumber)
            .Num("ToleranceLow", e.ToleranceLow)
            .Num("ToleranceHigh", e.ToleranceHigh);
    for (const auto& [listName, entryName, list] :
         {std::tuple{"TcCorrectionList", "TcCorrection", &def.TcCorrectionList},
          std::tuple{"InstrumentCorrectionList", "InstrumentCorrection", &def.InstrumentCorrectionList}}) {
        Element corrections = root.Add(listName);
        for (const auto& e : *list)
            corrections.Add(entryName)
                .Int("SpSequenceNumber", e.SpSequenceNumber)
                .Int("TcSequenceNumber", e.TcSequenceNumber)
                .Num("Correction", e.Correction);
    }
    Element notes = root.Add("SetupNoteList");
    for (const std::string& note : def.SetupNoteList) notes.Add("SetupNote").Text("Text", note);
    root.Add("TestInstrumentList")
        .Add("TestInstrument")
        .Text("CalibrationCert", def.TestInstrument.CalibrationCert)
        .Text("Model", def.TestInstrument.Model)
        .Text("Serial", def.TestInstrument.Serial)
        .Date("CalibrationCertExp", def.TestInstrument.CalibrationCertExp);
    Element images = root.Add("ThermalImageList");
    for (const auto& e : def.ThermalImageList)
        images.Add("ThermalImage")
            .Int("Enabled", e.Enabled)
            .Text("Description", e.Description)
            .Int("SequenceNumber", e.SequenceNumber)
            .Text("Path", e.Path);
    Element tcs = root.Add("TcList");
    for (const auto& e : def.TcList)
        tcs.Add("Tc")
            .Int("Type", e.Type)
            .Int("SequenceNumber", e.SequenceNumber)
            .Int("DataSourceType", e.DataSourceType)
            .Text("Channel", e.Channel)
            .Text("Serial", e.Serial)
            .Text("PositionComment", e.PositionComment);
    Element trends = root.Add("TrendLineList");
    for (const auto& e : def.TrendLineList)
        trends.Add("TrendLine")
            .Int("Enabled", e.Enabled)
            .Int("SpSequenceNumber", e.SpSequenceNumber)
            .Int("TcSequenceNumber", e.TcSequenceNumber)
            .Int("TcType", e.TcType);
    Element bac = root.Add("BAC5621Analysis");
    bac.Int("Enabled", def.BAC5621Analysis.Enabled);
    for (const auto& e : def.BAC5621Analysis.CompareList)
        bac.Add("Compare").Int("TcSequenceNumber", e.TcSequenceNumber).Int("CTcSequenceNumber", e.CTcSequenceNumber);
    root.Add("SetpointAV")
        .Int("HiHiValueColor", def.SetpointAV.HiHiValueColor)
        .Int("LoLoValueColor", def.SetpointAV.LoLoValueColor)
        .Int("UseSameHiHiValueColor", def.SetpointAV.UseSameHiHiValueColor);

    if (!profileOnly) {
        root.TextValue("ReportNumber", def.ReportNumber)
            .Date("ReportStart", def.ReportStart)
            .Date("ReportEnd", def.ReportEnd)
            .TextValue("BatchID", def.BatchID)
            .IntValue("DataSourceType", def.DataSourceType)
            .IntValue("IsDataByBatch", def.IsDataByBatch);
        Element comments = root.Add("EngineerCommentList");
        for (const std::string& comment : def.EngineerCommentList) comments.Add("EngineerComment").Text("Text", comment);
        Element starts = root.Add("StabilityStartDefList");
        for (const auto& e : def.StabilityStartDefList)
            starts.Add("StabilityStartDef").Int("CriteriaType", e.CriteriaType).Int("SpNumber", e.SpNumber).Date("Start", e.Start);
    }

    std::string out = kDeclaration;
    out += "\r\n";
    Serialise(out, doc.document_element(), 0);
    text = std::move(out);
}

void ProfileToXml(const VeskDb::Profile& profile, std::string& text)
{
    CSurveyReportDef def;
    ProfileToReportDefDetached(def, profile);
    WriteConfigurationXml(def, true, text);
}

void ReadConfigurationXml(CSurveyReportDef& def, const pugi::xml_node& root)
{
    def.Reset();
    // The format version is read by nobody: every version reads alike.

    def.Description = ValueText(root, "Description");
    def.CustomerName = ValueText(root, "CustomerName");
    def.CustomerAddress = ValueText(root, "CustomerAddress");
    def.ApplianceId = ValueText(root, "AplianceId");
    def.ApplianceManufacturer = ValueText(root, "ApplianceManufacturer");
    def.ApplianceModel = ValueText(root, "ApplianceModel");
    def.ApplianceSerial = ValueText(root, "ApplianceSerial");
    def.ApplianceClass = ValueText(root, "ApplianceClass");
    def.TestSpecification = ValueText(root, "TestSpecification");
    def.Engineer = ValueText(root, "Engineer");
    def.GeneratedBy = ValueText(root, "GeneratedBy");
    def.InstrumentType = ValueText(root, "InstrumentType");
    def.CompanyName = ValueText(root, "CompanyName");
    def.CompanyAddress = ValueText(root, "CompanyAddress");
    def.CompanyInfo1 = ValueText(root, "CompanyInfo1");
    def.CompanyInfo2 = ValueText(root, "CompanyInfo2");
    def.FooterLeft = ValueText(root, "FooterLeft");
    def.FooterRight = ValueText(root, "FooterRight");
    def.AppliancePictureEnabled = ValueInt(root, "AppliancePictureEnabled");
    def.AppliancePicture = ValueText(root, "AppliancePicture");
    def.PictureNote = ValueText(root, "PictureNote");
    def.ApplianceType = ValueInt(root, "ApplianceType");
    def.Size1 = ValueReal(root, "Size1");
    def.Size2 = ValueReal(root, "Size2");
    def.Size3 = ValueReal(root, "Size3");
    def.DimensionUnit = ValueText(root, "DimensionUnit");
    def.MonitoringThreshold = ValueReal(root, "MonitoringThreshold");
    def.StablePeriod = ValueReal(root, "StablePeriod");
    def.ReportLanguage = ValueText(root, "ReportLanguage");
    def.UILanguage = ValueText(root, "UILanguage");
    def.DateFormat = ValueText(root, "DateFormat");
    def.TimeFormat = ValueText(root, "TimeFormat");
    def.TemperatureUnit = ValueText(root, "TemperatureUnit");
    def.PrinterName = ValueText(root, "PrinterName");
    def.PdfFilePath = ValueText(root, "PdfFilePath");
    def.ReportTargets = ValueInt(root, "ReportTargets");
    def.ReportContent = ValueInt(root, "ReportContent");
    def.OpenPdf = ValueInt(root, "OpenPdf");
    def.PageFormatName = ValueText(root, "PageFormatName");
    def.SampleStep = ValueInt(root, "SampleStep");
    def.UseTcCorrection = ValueInt(root, "UseTcCorrection");
    def.UseInstrumentCorrection = ValueInt(root, "UseInstrumentCorrection");
    def.FloatPrecision = ValueInt(root, "FloatPrecision");
    def.ApprovalInfo = ValueText(root, "ApprovalInfo");
    def.ReportNumber = ValueText(root, "ReportNumber");
    def.BatchID = ValueText(root, "BatchID");
    def.DataSourceType = ValueInt(root, "DataSourceType");
    def.IsDataByBatch = ValueInt(root, "IsDataByBatch");
    for (const auto& [name, field] : {std::pair{"ReportStart", &def.ReportStart}, std::pair{"ReportEnd", &def.ReportEnd}}) {
        if (const pugi::xml_node node = root.child(name)) {
            ReadDateFields(node, *field);
            ClampDate(*field);
        }
    }

    ForEntries(root.child("ApplianceInstrumentList"), "Instrument", [&](const pugi::xml_node& e) {
        def.ApplianceInstrumentList.push_back({AttrText(e, "Model"), AttrText(e, "Serial"), AttrText(e, "Description"),
                                               EntryDate(e, "CalibrationDate", true)});
    });
    ForEntries(root.child("ControllerOffsetList"), "ControllerOffset", [&](const pugi::xml_node& e) {
        def.ControllerOffsetList.push_back(
            {AttrText(e, "Controller"), AttrReal(e, "OffsetAsFound"), AttrReal(e, "OffsetAsLeft")});
    });
    if (const pugi::xml_node sources = root.child("DataSourceList")) {
        for (const auto& [name, field] :
             {std::pair{"DataSource1", &def.DataSource1}, std::pair{"DataSource2", &def.DataSource2}}) {
            const pugi::xml_node e = sources.child(name);
            if (!e) continue;
            *field = {AttrInt(e, "Type"),           AttrInt(e, "SourceType"),        AttrInt(e, "UseCustomArchive"),
                      AttrText(e, "CustomArchive"), AttrText(e, "InstrumentName"),   AttrText(e, "GroupName"),
                      AttrInt(e, "SmoothSampleCount"), AttrInt(e, "SteadySampleCount"), AttrReal(e, "SlopeThreshold")};
        }
    }
    if (const pugi::xml_node energy = root.child("EnergyTrendList")) {
        def.Voltage = AttrReal(energy, "Voltage");
        ForEntries(energy, "EnergyTrend",
                   [&](const pugi::xml_node& e) { def.EnergyTrendList.push_back(AttrText(e, "DataPoint")); });
    }
    ForEntries(root.child("EngineerList"), "Engineer",
               [&](const pugi::xml_node& e) { def.EngineerList.push_back(AttrText(e, "Name")); });
    ForEntries(root.child("LogoList"), "Logo", [&](const pugi::xml_node& e) {
        def.LogoList.push_back({AttrInt(e, "Type"), AttrInt(e, "Enabled"), AttrText(e, "Path")});
    });
    ForEntries(root.child("TemperatureRangeList"), "TemperatureRange", [&](const pugi::xml_node& e) {
        def.TemperatureRangeList.push_back({AttrLowerBound(e, "From"), AttrReal(e, "To"), AttrText(e, "Class"),
                                            AttrReal(e, "ToleranceHigh"), AttrLowerBound(e, "ToleranceLow")});
    });
    ForEntries(root.child("SetpointList"), "Setpoint", [&](const pugi::xml_node& e) {
        Def::Setpoint sp;
        sp.SequenceNumber = AttrInt(e, "SequenceNumber");
        sp.Value = AttrReal(e, "Value");
        sp.ToleranceHigh = AttrReal(e, "ToleranceHigh");
        sp.ToleranceLow = AttrReal(e, "ToleranceLow");
        def.SetpointList.push_back(sp);
    });
    for (const auto& [listName, entryName, list] :
         {std::tuple{"TcCorrectionList", "TcCorrection", &def.TcCorrectionList},
          std::tuple{"InstrumentCorrectionList", "InstrumentCorrection", &def.InstrumentCorrectionList}}) {
        std::vector<Def::Correction>* target = list;  // a lambda may not capture a binding everywhere
        ForEntries(root.child(listName), entryName, [&](const pugi::xml_node& e) {
            target->push_back({AttrInt(e, "SpSequenceNumber"), AttrInt(e, "TcSequenceNumber"), AttrReal(e, "Correction")});
        });
    }
    ForEntries(root.child("SetupNoteList"), "SetupNote",
               [&](const pugi::xml_node& e) { def.SetupNoteList.push_back(AttrText(e, "Text")); });
    if (const pugi::xml_node e = root.child("TestInstrumentList").child("TestInstrument")) {
        def.TestInstrument = {AttrText(e, "Model"), AttrText(e, "Serial"), AttrText(e, "CalibrationCert"),
                              EntryDate(e, "CalibrationCertExp", true)};
    }
    ForEntries(root.child("ThermalImageList"), "ThermalImage", [&](const pugi::xml_node& e) {
        def.ThermalImageList.push_back(
            {AttrInt(e, "SequenceNumber"), AttrInt(e, "Enabled"), AttrText(e, "Description"), AttrText(e, "Path")});
    });
    ForEntries(root.child("TcList"), "Tc", [&](const pugi::xml_node& e) {
        def.TcList.push_back({AttrInt(e, "Type"), AttrInt(e, "SequenceNumber"), AttrInt(e, "DataSourceType"),
                              AttrText(e, "Channel"), AttrText(e, "Serial"), AttrText(e, "PositionComment")});
    });
    ForEntries(root.child("TrendLineList"), "TrendLine", [&](const pugi::xml_node& e) {
        def.TrendLineList.push_back({AttrInt(e, "Enabled"), AttrInt(e, "SpSequenceNumber"),
                                     AttrInt(e, "TcSequenceNumber"), AttrInt(e, "TcType")});
    });
    if (const pugi::xml_node bac = root.child("BAC5621Analysis")) {
        def.BAC5621Analysis.Enabled = AttrInt(bac, "Enabled");
        ForEntries(bac, "Compare", [&](const pugi::xml_node& e) {
            def.BAC5621Analysis.CompareList.push_back({AttrInt(e, "TcSequenceNumber"), AttrInt(e, "CTcSequenceNumber")});
        });
    }
    if (const pugi::xml_node av = root.child("SetpointAV")) {
        def.SetpointAV = {AttrInt(av, "HiHiValueColor"), AttrInt(av, "LoLoValueColor"),
                          AttrInt(av, "UseSameHiHiValueColor")};
    }
    ForEntries(root.child("EngineerCommentList"), "EngineerComment",
               [&](const pugi::xml_node& e) { def.EngineerCommentList.push_back(AttrText(e, "Text")); });
    ForEntries(root.child("StabilityStartDefList"), "StabilityStartDef", [&](const pugi::xml_node& e) {
        // The start is not clamped: for a delay its minute field holds minutes beyond 59.
        def.StabilityStartDefList.push_back(
            {AttrInt(e, "SpNumber"), AttrInt(e, "CriteriaType"), EntryDate(e, "Start", false)});
    });
}

bool ParseConfigurationXml(CSurveyReportDef& def, const std::string& text)
{
    pugi::xml_document doc;
    if (!Parse(doc, text)) return false;
    ReadConfigurationXml(def, doc.document_element());
    return true;
}

namespace {

// The elements every profile text carries, whoever wrote it: the writer puts each of them there,
// empty or not. A text without them is some other XML, and reading it would give an empty profile.
constexpr const char* kProfileElements[] = {"Version", "Description", "CustomerName", "DataSourceList",
                                            "SetpointList", "TcList"};

bool IsProfileDocument(const pugi::xml_document& doc)
{
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "Configuration") != 0) return false;
    if (!root.child("Version").attribute("Number")) return false;
    for (const char* name : kProfileElements)
        if (!root.child(name)) return false;
    return true;
}

}  // namespace

bool IsProfileXml(const std::string& text)
{
    pugi::xml_document doc;
    return Parse(doc, text) && IsProfileDocument(doc);
}

bool ProfileFromXml(VeskDb::Profile& profile, const std::string& text)
{
    pugi::xml_document doc;
    if (!Parse(doc, text) || !IsProfileDocument(doc)) return false;
    CSurveyReportDef def;
    ReadConfigurationXml(def, doc.document_element());
    ReportDefToProfileDetached(profile, def);
    return true;
}

bool SaveReportFile(const CSurveyReportDef& def, const std::string& path)
{
    std::string text;
    WriteConfigurationXml(def, false, text);
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool LoadReportFile(CSurveyReportDef& def, const std::string& path)
{
    std::string text;
    if (!ReadFile(path, text)) return false;
    pugi::xml_document doc;
    if (!Parse(doc, text)) return false;
    // The notes belong to the database, not to the report: a later profile save must not lose them.
    std::vector<std::string> notes = std::move(def.GlobalSetupNotes);
    ReadConfigurationXml(def, doc.document_element());
    def.GlobalSetupNotes = std::move(notes);
    return true;
}

void ReadReportDescription(const std::string& path, std::string& description)
{
    description.clear();
    std::string text;
    pugi::xml_document doc;
    if (ReadFile(path, text) && Parse(doc, text)) description = ValueText(doc.document_element(), "Description");
}
