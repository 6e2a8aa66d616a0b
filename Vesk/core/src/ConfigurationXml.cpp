// The profile and report XML text: writer, reader and report files.
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/TextFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <utility>

#include "ProfileFields.h"
#include "VeskCore/ProfileConversion.h"
#include "platform/c_locale.h"
#include "platform/systemtime.h"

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
// text does not begin with a number, the largest double of its sign when it is too large.
double ReadReal(const char* text)
{
    const double value = platform::LeadingDecimal(text).value_or(0.0);
    return std::isinf(value) ? std::copysign(std::numeric_limits<double>::max(), value) : value;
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

// ---- table-driven writing and reading ---------------------------------------------------------

namespace fields = vesk_core::fields;

// A field as an attribute of an entry (a date as a child element of it).
template <class C, class D>
void WriteAttribute(Element& e, const C& c, const D& d)
{
    using T = typename C::Value;
    const T& value = d.*c.def;
    if constexpr (std::is_same_v<T, std::string>) e.Text(c.xml, value);
    else if constexpr (std::is_same_v<T, int>) e.Int(c.xml, value);
    else if constexpr (std::is_same_v<T, double>) e.Text(c.xml, c.form == fields::Form::LowerBound ? LowerBound(value) : Real(value));
    else e.Date(c.xml, value);
}

template <class Cols, class D>
void WriteAttributes(Element e, const D& d, const Cols& cols)
{
    std::apply([&](const auto&... c) { (WriteAttribute(e, c, d), ...); }, cols);
}

// A field as an element of its own with the value in "Value" (a date with its six fields).
template <class C, class D>
void WriteValue(Element& root, const C& c, const D& d)
{
    using T = typename C::Value;
    const T& value = d.*c.def;
    if constexpr (std::is_same_v<T, std::string>) root.TextValue(c.xml, value);
    else if constexpr (std::is_same_v<T, int>) root.IntValue(c.xml, value);
    else if constexpr (std::is_same_v<T, double>) root.NumValue(c.xml, value);
    else root.Date(c.xml, value);
}

template <class Cols, class D>
void WriteValues(Element& root, const D& d, const Cols& cols)
{
    std::apply([&](const auto&... c) { (WriteValue(root, c, d), ...); }, cols);
}

template <class Cols, class Rec>
void WriteEntries(Element list, const char* entry, const std::vector<Rec>& items, const Cols& cols)
{
    for (const Rec& e : items) WriteAttributes(list.Add(entry), e, cols);
}

template <class L>
void WriteList(Element& root, const L& list, const ReportTessel::VeskReportDef& def)
{
    WriteEntries(root.Add(list.list), list.entry, def.*list.items, list.columns);
}

template <class Row>
void WriteTexts(Element list, const fields::TextList<Row>& texts, const std::vector<std::string>& items)
{
    for (const std::string& text : items) list.Add(texts.entry).Text(texts.attribute, text);
}

template <class C, class D>
void ReadAttribute(const pugi::xml_node& e, const C& c, D& d)
{
    using T = typename C::Value;
    T& value = d.*c.def;
    if constexpr (std::is_same_v<T, std::string>) value = AttrText(e, c.xml);
    else if constexpr (std::is_same_v<T, int>) value = AttrInt(e, c.xml);
    else if constexpr (std::is_same_v<T, double>)
        value = c.form == fields::Form::LowerBound ? AttrLowerBound(e, c.xml) : AttrReal(e, c.xml);
    else value = EntryDate(e, c.xml, c.form != fields::Form::RawDate);
}

template <class Cols, class D>
void ReadAttributes(const pugi::xml_node& e, D& d, const Cols& cols)
{
    std::apply([&](const auto&... c) { (ReadAttribute(e, c, d), ...); }, cols);
}

// A missing element reads as empty or 0; a missing date keeps the value it had.
template <class C, class D>
void ReadValue(const pugi::xml_node& root, const C& c, D& d)
{
    using T = typename C::Value;
    T& value = d.*c.def;
    if constexpr (std::is_same_v<T, std::string>) value = ValueText(root, c.xml);
    else if constexpr (std::is_same_v<T, int>) value = ValueInt(root, c.xml);
    else if constexpr (std::is_same_v<T, double>) value = ValueReal(root, c.xml);
    else if (const pugi::xml_node node = root.child(c.xml)) {
        ReadDateFields(node, value);
        ClampDate(value);
    }
}

template <class Cols, class D>
void ReadValues(const pugi::xml_node& root, D& d, const Cols& cols)
{
    std::apply([&](const auto&... c) { (ReadValue(root, c, d), ...); }, cols);
}

template <class Cols, class Rec>
void ReadEntries(const pugi::xml_node& list, const char* entry, std::vector<Rec>& items, const Cols& cols)
{
    ForEntries(list, entry, [&](const pugi::xml_node& e) {
        Rec r;
        ReadAttributes(e, r, cols);
        items.push_back(r);
    });
}

template <class L>
void ReadList(const pugi::xml_node& root, const L& list, ReportTessel::VeskReportDef& def)
{
    ReadEntries(root.child(list.list), list.entry, def.*list.items, list.columns);
}

template <class Row>
void ReadTexts(const pugi::xml_node& list, const fields::TextList<Row>& texts, std::vector<std::string>& items)
{
    ForEntries(list, texts.entry, [&](const pugi::xml_node& e) { items.push_back(AttrText(e, texts.attribute)); });
}

// The two correction lists: one table's entries under two names.
constexpr std::pair<const char*, const char*> kCorrectionLists[] = {{"TcCorrectionList", "TcCorrection"},
                                                                     {"InstrumentCorrectionList", "InstrumentCorrection"}};
constexpr const char* kDataSourceNames[] = {"DataSource1", "DataSource2"};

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

// What a report prints beyond its profile and period: the due date of the next survey, a result
// picked by hand, the orientation and the copies. Each is an element of its own after the report's
// other elements, written only when it differs from what a reader without it assumes (not set,
// AUTO, portrait, one copy): readers of the form before them skip them, and a report that uses
// none of them reads as it did.
constexpr const char* kNextSurveyDue = "NextSurveyDue";
constexpr const char* kSurveyResult = "SurveyResult";
constexpr const char* kPageOrientation = "PageOrientation";
constexpr const char* kCopies = "Copies";

bool NextSurveySet(const SYSTEMTIME& t) { return !platform::IsTimeNotSet(t); }

void WriteReportSettings(Element& root, const CSurveyReportDef& def)
{
    if (NextSurveySet(def.SurveyDate)) root.Date(kNextSurveyDue, def.SurveyDate);
    if (def.Result != Def::RESULT_AUTO) root.IntValue(kSurveyResult, def.Result);
    if (def.Landscape != 0) root.IntValue(kPageOrientation, def.Landscape);
    if (def.Copies > 1) root.IntValue(kCopies, def.Copies);
}

void ReadReportSettings(const pugi::xml_node& root, CSurveyReportDef& def)
{
    if (const pugi::xml_node due = root.child(kNextSurveyDue)) {
        SYSTEMTIME t = def.SurveyDate;
        ReadDateFields(due, t);
        ClampDate(t);
        if (NextSurveySet(t)) def.SurveyDate = t;
    }
    if (root.child(kSurveyResult)) {
        const int result = ValueInt(root, kSurveyResult);
        if (result >= Def::RESULT_AUTO && result <= Def::RESULT_TO_BE_DETERMINED) def.Result = result;
    }
    if (root.child(kPageOrientation)) def.Landscape = ValueInt(root, kPageOrientation) != 0 ? 1 : 0;
    if (root.child(kCopies)) def.Copies = std::clamp(ValueInt(root, kCopies), 1, 20);
}

}  // namespace

void WriteConfigurationXml(const CSurveyReportDef& def, bool profileOnly, std::string& text)
{
    using VeskDb::Profile;
    pugi::xml_document doc;
    Element root(doc.append_child("Configuration"));
    root.Add("Version").Int("Number", 1);
    WriteValues(root, def, fields::ProfileScalars<Profile>());
    WriteList(root, fields::kApplianceInstruments, def);
    root.TextValue("ApprovalInfo", def.ApprovalInfo);
    WriteList(root, fields::kControllerOffsets, def);
    Element sources = root.Add("DataSourceList");
    WriteAttributes(sources.Add(kDataSourceNames[0]), def.DataSource1, fields::DataSourceColumns<VeskDb::DataSource>());
    WriteAttributes(sources.Add(kDataSourceNames[1]), def.DataSource2, fields::DataSourceColumns<VeskDb::DataSource>());
    const auto energyPoints = fields::EnergyTrendPoints<VeskDb::EnergyTrendLine>();
    Element energy = root.Add(energyPoints.list);
    energy.Num("Voltage", def.Voltage);
    WriteTexts(energy, energyPoints, def.EnergyTrendList);
    const auto engineers = fields::EngineerNames<VeskDb::Engineer>();
    WriteTexts(root.Add(engineers.list), engineers, def.EngineerList);
    WriteList(root, fields::kLogos, def);
    WriteEntries(root.Add("TemperatureRangeList"), "TemperatureRange", def.TemperatureRangeList,
                 fields::TemperatureRangeColumns());
    WriteList(root, fields::kSetpoints, def);
    for (const auto& [listName, entryName] : kCorrectionLists)
        WriteEntries(root.Add(listName), entryName,
                     listName == kCorrectionLists[0].first ? def.TcCorrectionList : def.InstrumentCorrectionList,
                     fields::CorrectionColumns<VeskDb::TcCorrection>());
    const auto notes = fields::SetupNotes<VeskDb::SetupNote>();
    WriteTexts(root.Add(notes.list), notes, def.SetupNoteList);
    WriteAttributes(root.Add("TestInstrumentList").Add("TestInstrument"), def.TestInstrument,
                    fields::TestInstrumentColumns<VeskDb::TestInstrument>());
    WriteList(root, fields::kThermalImages, def);
    WriteList(root, fields::kThermocouples, def);
    WriteList(root, fields::kTrendLines, def);
    Element bac = root.Add("BAC5621Analysis");
    WriteAttributes(bac, def.BAC5621Analysis, fields::Bac5621Switch<Profile>());
    WriteEntries(bac, "Compare", def.BAC5621Analysis.CompareList, fields::Bac5621PairColumns<VeskDb::XTcComparision>());
    WriteAttributes(root.Add("SetpointAV"), def.SetpointAV, fields::SetpointColours<Profile>());

    if (!profileOnly) {
        WriteValues(root, def, fields::ReportScalars());
        WriteTexts(root.Add(fields::EngineerComments().list), fields::EngineerComments(), def.EngineerCommentList);
        WriteEntries(root.Add("StabilityStartDefList"), "StabilityStartDef", def.StabilityStartDefList,
                     fields::StabilityStartColumns());
        WriteReportSettings(root, def);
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
    using VeskDb::Profile;
    def.Reset();
    // The format version is read by nobody: every version reads alike.

    ReadValues(root, def, fields::ProfileScalars<Profile>());
    def.ApprovalInfo = ValueText(root, "ApprovalInfo");
    ReadValues(root, def, fields::ReportScalars());

    ReadList(root, fields::kApplianceInstruments, def);
    ReadList(root, fields::kControllerOffsets, def);
    if (const pugi::xml_node sources = root.child("DataSourceList")) {
        for (Def::DataSource* slot : {&def.DataSource1, &def.DataSource2}) {
            const pugi::xml_node e = sources.child(kDataSourceNames[slot == &def.DataSource1 ? 0 : 1]);
            if (!e) continue;
            Def::DataSource source;
            ReadAttributes(e, source, fields::DataSourceColumns<VeskDb::DataSource>());
            *slot = source;
        }
    }
    const auto energyPoints = fields::EnergyTrendPoints<VeskDb::EnergyTrendLine>();
    if (const pugi::xml_node energy = root.child(energyPoints.list)) {
        def.Voltage = AttrReal(energy, "Voltage");
        ReadTexts(energy, energyPoints, def.EnergyTrendList);
    }
    const auto engineers = fields::EngineerNames<VeskDb::Engineer>();
    ReadTexts(root.child(engineers.list), engineers, def.EngineerList);
    ReadList(root, fields::kLogos, def);
    ReadEntries(root.child("TemperatureRangeList"), "TemperatureRange", def.TemperatureRangeList,
                fields::TemperatureRangeColumns());
    ReadList(root, fields::kSetpoints, def);
    for (const auto& [listName, entryName] : kCorrectionLists)
        ReadEntries(root.child(listName), entryName,
                    listName == kCorrectionLists[0].first ? def.TcCorrectionList : def.InstrumentCorrectionList,
                    fields::CorrectionColumns<VeskDb::TcCorrection>());
    const auto notes = fields::SetupNotes<VeskDb::SetupNote>();
    ReadTexts(root.child(notes.list), notes, def.SetupNoteList);
    if (const pugi::xml_node e = root.child("TestInstrumentList").child("TestInstrument")) {
        Def::TestInstrumentRecord instrument;
        ReadAttributes(e, instrument, fields::TestInstrumentColumns<VeskDb::TestInstrument>());
        def.TestInstrument = instrument;
    }
    ReadList(root, fields::kThermalImages, def);
    ReadList(root, fields::kThermocouples, def);
    ReadList(root, fields::kTrendLines, def);
    if (const pugi::xml_node bac = root.child("BAC5621Analysis")) {
        ReadAttributes(bac, def.BAC5621Analysis, fields::Bac5621Switch<Profile>());
        ReadEntries(bac, "Compare", def.BAC5621Analysis.CompareList, fields::Bac5621PairColumns<VeskDb::XTcComparision>());
    }
    if (const pugi::xml_node av = root.child("SetpointAV")) ReadAttributes(av, def.SetpointAV, fields::SetpointColours<Profile>());
    ReadTexts(root.child(fields::EngineerComments().list), fields::EngineerComments(), def.EngineerCommentList);
    ReadEntries(root.child("StabilityStartDefList"), "StabilityStartDef", def.StabilityStartDefList,
                fields::StabilityStartColumns());
    ReadReportSettings(root, def);
}

bool ParseConfigurationXml(CSurveyReportDef& def, const std::string& text)
{
    pugi::xml_document doc;
    if (!Parse(doc, text)) return false;
    ReadConfigurationXml(def, doc.document_element());
    return true;
}

namespace {

// The elements every profile and report text carries, whoever wrote it: the writer puts each of
// them there, empty or not. A text without them is some other XML, and reading it would give an
// empty profile or survey. "Version" is not one of them: nobody reads its number, and a document
// without it reads the same.
constexpr const char* kConfigurationElements[] = {"Description", "CustomerName", "DataSourceList", "SetpointList",
                                                  "TcList"};

bool IsConfigurationDocument(const pugi::xml_document& doc)
{
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "Configuration") != 0) return false;
    for (const char* name : kConfigurationElements)
        if (!root.child(name)) return false;
    return true;
}

}  // namespace

bool IsProfileXml(const std::string& text)
{
    pugi::xml_document doc;
    return Parse(doc, text) && IsConfigurationDocument(doc);
}

bool ProfileFromXml(VeskDb::Profile& profile, const std::string& text)
{
    pugi::xml_document doc;
    if (!Parse(doc, text) || !IsConfigurationDocument(doc)) return false;
    CSurveyReportDef def;
    ReadConfigurationXml(def, doc.document_element());
    ReportDefToProfileDetached(profile, def);
    return true;
}

bool SaveReportFile(const CSurveyReportDef& def, const std::string& path, int* error)
{
    std::string text;
    WriteConfigurationXml(def, false, text);
    return ReplaceFileWithText(path, text, error);
}

bool LoadReportFile(CSurveyReportDef& def, const std::string& path)
{
    std::string text;
    if (!ReadFile(path, text)) return false;
    pugi::xml_document doc;
    if (!Parse(doc, text) || !IsConfigurationDocument(doc)) return false;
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
