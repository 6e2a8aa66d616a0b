// The configuration tables: one descriptor per table and the exported function family of each.
#include "Families.h"

#include "platform/text.h"

namespace VESKDB_NS {

// Shorthand for the column lists below, undefined again after the last one. A descriptor gives the
// record type, the name of the column holding the parent row's key (nullptr for a table without a
// parent) and the columns. Where the schemas differ, the whole descriptor stands once in each #if
// branch: from schema 200 on Setpoint has ToleranceHigh and ToleranceLow, before it a single
// Tolerance. The soundness check selects from every one of these tables, so a column listed here
// but absent from the database file makes that check report its table.
#define C(T, name) VESKDB_COLUMN(T, name)

// ---- rows of a profile and of its rows --------------------------------------------------------

VESKDB_DEFINE_DESCRIPTOR(ApplianceInstrument, "FK_ProfileId", C(ApplianceInstrument, FK_ProfileId),
                         C(ApplianceInstrument, Model), C(ApplianceInstrument, Serial),
                         C(ApplianceInstrument, Description), C(ApplianceInstrument, CalibrationDate))
VESKDB_DEFINE_DESCRIPTOR(ApprovalInfo, "FK_ProfileId", C(ApprovalInfo, FK_ProfileId), C(ApprovalInfo, Text))
#if VESKDB_SCHEMA >= 200
VESKDB_DEFINE_DESCRIPTOR(ControllerOffset, "FK_ProfileId", C(ControllerOffset, FK_ProfileId),
                         C(ControllerOffset, Controller), C(ControllerOffset, OffsetAsFound),
                         C(ControllerOffset, OffsetAsLeft))
#else
VESKDB_DEFINE_DESCRIPTOR(ControllerOffset, "FK_ProfileId", C(ControllerOffset, FK_ProfileId),
                         C(ControllerOffset, Controller), C(ControllerOffset, Offset))
#endif
VESKDB_DEFINE_DESCRIPTOR(DataSource, "FK_ProfileId", C(DataSource, FK_ProfileId), C(DataSource, Type),
                         C(DataSource, SourceType), C(DataSource, UseCustomArchive), C(DataSource, CustomArchive),
                         C(DataSource, Instrument), C(DataSource, Group), C(DataSource, SmoothSampleCount),
                         C(DataSource, SteadySampleCount), C(DataSource, SlopeThreshold))
VESKDB_DEFINE_DESCRIPTOR(EnergyTrend, "FK_ProfileId", C(EnergyTrend, FK_ProfileId), C(EnergyTrend, Voltage))
VESKDB_DEFINE_DESCRIPTOR(EnergyTrendLine, "FK_EnergyTrendId", C(EnergyTrendLine, FK_EnergyTrendId),
                         C(EnergyTrendLine, DataPoint))
VESKDB_DEFINE_DESCRIPTOR(Engineer, "FK_ProfileId", C(Engineer, FK_ProfileId), C(Engineer, Name))
#if VESKDB_SCHEMA >= 200
VESKDB_DEFINE_DESCRIPTOR(EquipClass, "FK_ProfileId", C(EquipClass, FK_ProfileId), C(EquipClass, Name),
                         C(EquipClass, ToleranceHigh), C(EquipClass, ToleranceLow))
#else
VESKDB_DEFINE_DESCRIPTOR(EquipClass, "FK_ProfileId", C(EquipClass, FK_ProfileId), C(EquipClass, Name),
                         C(EquipClass, Precision))
#endif
VESKDB_DEFINE_DESCRIPTOR(EquipClassTemperatureRange, "FK_EquipClassId",
                         C(EquipClassTemperatureRange, FK_EquipClassId), C(EquipClassTemperatureRange, From),
                         C(EquipClassTemperatureRange, To))
VESKDB_DEFINE_DESCRIPTOR(LogoParam, "FK_ProfileId", C(LogoParam, FK_ProfileId), C(LogoParam, Type),
                         C(LogoParam, Enabled), C(LogoParam, Path))
#if VESKDB_SCHEMA >= 200
VESKDB_DEFINE_DESCRIPTOR(Setpoint, "FK_ProfileId", C(Setpoint, FK_ProfileId), C(Setpoint, SequenceNumber),
                         C(Setpoint, Value), C(Setpoint, ToleranceHigh), C(Setpoint, ToleranceLow))
#else
VESKDB_DEFINE_DESCRIPTOR(Setpoint, "FK_ProfileId", C(Setpoint, FK_ProfileId), C(Setpoint, SequenceNumber),
                         C(Setpoint, Value), C(Setpoint, Tolerance))
#endif
VESKDB_DEFINE_DESCRIPTOR(SetupNote, "FK_ProfileId", C(SetupNote, FK_ProfileId), C(SetupNote, Value))
VESKDB_DEFINE_DESCRIPTOR(TcCorrection, "FK_ProfileId", C(TcCorrection, FK_ProfileId),
                         C(TcCorrection, TcSequenceNumber), C(TcCorrection, SpSequenceNumber),
                         C(TcCorrection, Type), C(TcCorrection, Correction))
VESKDB_DEFINE_DESCRIPTOR(TestInstrument, "FK_ProfileId", C(TestInstrument, FK_ProfileId),
                         C(TestInstrument, Model), C(TestInstrument, Serial), C(TestInstrument, CalibrationCert),
                         C(TestInstrument, CalibrationCertExp))
VESKDB_DEFINE_DESCRIPTOR(ThermalImage, "FK_ProfileId", C(ThermalImage, FK_ProfileId),
                         C(ThermalImage, SequenceNumber), C(ThermalImage, Enabled), C(ThermalImage, Description),
                         C(ThermalImage, Path))
VESKDB_DEFINE_DESCRIPTOR(Thermocouple, "FK_ProfileId", C(Thermocouple, FK_ProfileId), C(Thermocouple, Type),
                         C(Thermocouple, SequenceNumber), C(Thermocouple, DataSourceType), C(Thermocouple, Channel),
                         C(Thermocouple, Serial), C(Thermocouple, PositionComment))
VESKDB_DEFINE_DESCRIPTOR(TrendLine, "FK_ProfileId", C(TrendLine, FK_ProfileId), C(TrendLine, TcSequenceNumber),
                         C(TrendLine, TcType), C(TrendLine, SpSequenceNumber), C(TrendLine, Enabled))
#if VESKDB_SCHEMA >= 200
VESKDB_DEFINE_DESCRIPTOR(XTcComparision, "FK_ProfileId", C(XTcComparision, FK_ProfileId),
                         C(XTcComparision, REF_ControlTC), C(XTcComparision, REF_ProcessTC))
#endif

// ---- the profile ------------------------------------------------------------------------------

template <>
const TableDef<Profile>& Table<Profile>()
{
    using P = Profile;
    // Written out instead of using the macro because the list has an #if inside it, and a
    // preprocessor directive within macro arguments is undefined behaviour. The comma before the
    // #if is harmless in the older schema, since a braced list may end with one. PK_Id is handed
    // over as the key member and is therefore not among the columns; the nullptr after it says
    // that a profile has no parent table. The static is built on the first call, and that
    // construction is thread-safe.
    static const TableDef<P> def("Profile", &P::PK_Id, nullptr, {
        C(P, Name), C(P, Description), C(P, CustomerName), C(P, CustomerAddress), C(P, ApplianceId),
        C(P, ApplianceManufacturer), C(P, ApplianceModel), C(P, ApplianceSerial), C(P, ApplianceClass),
        C(P, TestSpecification), C(P, Engineer), C(P, GeneratedBy), C(P, InstrumentType), C(P, CompanyName),
        C(P, CompanyAddress), C(P, CompanyInfo1), C(P, CompanyInfo2), C(P, FooterLeft), C(P, FooterRight),
        C(P, AppliancePictureEnabled), C(P, AppliancePicture), C(P, PictureNote), C(P, ApplianceType),
        C(P, Size1), C(P, Size2), C(P, Size3), C(P, MonitoringTreshold), C(P, StablePeriod),
        C(P, UiLanguage), C(P, ReportLanguage), C(P, DateFormat), C(P, TimeFormat), C(P, TemperatureUnit),
        C(P, ReportNameTextKey), C(P, PrinterName), C(P, PdfPath), C(P, OutputTarget), C(P, PageFormat),
        C(P, SampleCount), C(P, UseTcCorrection), C(P, UseInstrumentCorrection), C(P, OpenPdf),
        C(P, ReportContent), C(P, FloatPrecision), C(P, DimensionUnit),
#if VESKDB_SCHEMA >= 200
        C(P, BAC5621Enabled), C(P, HiHiValueColor), C(P, LoLoValueColor), C(P, UseSameHiHiValueColor),
#endif
    });
    // The same object on every call, so callers may keep the reference.
    return def;
}

// ---- configuration, report, lookup and page tables -------------------------------------------

template <>
const TableDef<CentralDbInfo>& Table<CentralDbInfo>()
{
    // The first nullptr stands where Profile passes its key member: this table has no key, and no
    // parent either. That is why its functions are written by hand further down instead of coming
    // from a family macro, and why none of them takes an id.
    static const TableDef<CentralDbInfo> def("CentralDbInfo", nullptr, nullptr,
                                             {C(CentralDbInfo, HostAddress), C(CentralDbInfo, User),
                                              C(CentralDbInfo, Pwd), C(CentralDbInfo, DbName)});
    return def;
}

// The tables from here on have no parent, hence nullptr for the parent column. They get
// VESKDB_DEFINE_FAMILY below, while those with a parent column get VESKDB_DEFINE_CHILD_FAMILY; a
// new table needs both its descriptor and the matching family line, under the same schema
// condition. PageParam does refer to a page format, but REF_PageFormatId is listed as an ordinary
// column and not as a parent key.
VESKDB_DEFINE_DESCRIPTOR(ConfigParam, nullptr, C(ConfigParam, ModuleName), C(ConfigParam, ParamName),
                         C(ConfigParam, ParamValue))
VESKDB_DEFINE_DESCRIPTOR(DbInfo, nullptr, C(DbInfo, Version))
VESKDB_DEFINE_DESCRIPTOR(GeneratedReport, nullptr, C(GeneratedReport, ReportNumber), C(GeneratedReport, Timestamp),
                         C(GeneratedReport, Customer), C(GeneratedReport, PdfFileName),
                         C(GeneratedReport, QuvoArchiveName), C(GeneratedReport, ThermalImageArchiveName),
                         C(GeneratedReport, Voltage), C(GeneratedReport, Phase1Tag), C(GeneratedReport, Phase2Tag),
                         C(GeneratedReport, Phase3Tag), C(GeneratedReport, StartTime), C(GeneratedReport, EndTime),
                         C(GeneratedReport, Consumption))
VESKDB_DEFINE_DESCRIPTOR(GlobalSetupNote, nullptr, C(GlobalSetupNote, Value))
VESKDB_DEFINE_DESCRIPTOR(LastStartData, nullptr, C(LastStartData, Profile))
VESKDB_DEFINE_DESCRIPTOR(ReportParam, nullptr, C(ReportParam, Precision), C(ReportParam, PdfNameFormat))
VESKDB_DEFINE_DESCRIPTOR(DateFormat, nullptr, C(DateFormat, Format))
VESKDB_DEFINE_DESCRIPTOR(TimeFormat, nullptr, C(TimeFormat, Format))
VESKDB_DEFINE_DESCRIPTOR(TemperatureUnit, nullptr, C(TemperatureUnit, Value))
VESKDB_DEFINE_DESCRIPTOR(InstrumentType, nullptr, C(InstrumentType, Type))
VESKDB_DEFINE_DESCRIPTOR(PageFormat, nullptr, C(PageFormat, Name), C(PageFormat, Orientation))
VESKDB_DEFINE_DESCRIPTOR(PageParam, nullptr, C(PageParam, REF_PageFormatId), C(PageParam, Width),
                         C(PageParam, Height), C(PageParam, MarginLeft), C(PageParam, MarginRight),
                         C(PageParam, MarginTop), C(PageParam, MarginBottom), C(PageParam, HeaderHeight),
                         C(PageParam, FooterHeight), C(PageParam, HeaderBottomMargin), C(PageParam, ObjSpacing))
VESKDB_DEFINE_DESCRIPTOR(Font, nullptr, C(Font, Name), C(Font, Description), C(Font, Height), C(Font, Width),
                         C(Font, Escapement), C(Font, Orientation), C(Font, Weight), C(Font, Italic),
                         C(Font, Underline), C(Font, StrikeOut), C(Font, Charset), C(Font, OutPrecision),
                         C(Font, ClipPrecision), C(Font, Quality), C(Font, PitchAndFamily), C(Font, FaceName))

#undef C

// ---- exported families ------------------------------------------------------------------------

VESKDB_DEFINE_CHILD_FAMILY(ApplianceInstrument)
VESKDB_DEFINE_CHILD_FAMILY(ApprovalInfo)
VESKDB_DEFINE_CHILD_FAMILY(ControllerOffset)
VESKDB_DEFINE_CHILD_FAMILY(DataSource)
VESKDB_DEFINE_CHILD_FAMILY(EnergyTrend)
VESKDB_DEFINE_CHILD_FAMILY(EnergyTrendLine)
VESKDB_DEFINE_CHILD_FAMILY(Engineer)
VESKDB_DEFINE_CHILD_FAMILY(EquipClass)
VESKDB_DEFINE_CHILD_FAMILY(EquipClassTemperatureRange)
VESKDB_DEFINE_CHILD_FAMILY(LogoParam)
VESKDB_DEFINE_CHILD_FAMILY(Setpoint)
VESKDB_DEFINE_CHILD_FAMILY(SetupNote)
VESKDB_DEFINE_CHILD_FAMILY(TcCorrection)
VESKDB_DEFINE_CHILD_FAMILY(TestInstrument)
VESKDB_DEFINE_CHILD_FAMILY(ThermalImage)
VESKDB_DEFINE_CHILD_FAMILY(Thermocouple)
VESKDB_DEFINE_CHILD_FAMILY(TrendLine)
#if VESKDB_SCHEMA >= 200
VESKDB_DEFINE_CHILD_FAMILY(XTcComparision)
#endif

VESKDB_DEFINE_FAMILY(Profile)
VESKDB_DEFINE_FAMILY(ConfigParam)
VESKDB_DEFINE_FAMILY(DbInfo)
VESKDB_DEFINE_FAMILY(GeneratedReport)
VESKDB_DEFINE_FAMILY(GlobalSetupNote)
VESKDB_DEFINE_FAMILY(LastStartData)
VESKDB_DEFINE_FAMILY(ReportParam)
VESKDB_DEFINE_FAMILY(DateFormat)
VESKDB_DEFINE_FAMILY(TimeFormat)
VESKDB_DEFINE_FAMILY(TemperatureUnit)
VESKDB_DEFINE_FAMILY(InstrumentType)
VESKDB_DEFINE_FAMILY(PageFormat)
VESKDB_DEFINE_FAMILY(PageParam)
VESKDB_DEFINE_FAMILY(Font)

// The settings table without key is treated as a whole.
int DbAddCentralDbInfo(CentralDbInfo* record) { return Guarded([&] { return AddRow(record); }); }
// Needs no Guarded of its own: the plain add already runs inside one, and only its result code is
// passed on.
int DbAddExCentralDbInfo(CentralDbInfo* record) { return PassResult(DbAddCentralDbInfo(record)); }
// The record carries no key to pick a row by, so this sets the table's settings as a whole.
int DbSetCentralDbInfo(CentralDbInfo* record) { return Guarded([&] { return SetRow(record); }); }
// No id is asked for and no parameter is bound, because there is no key column to look a row up
// by.
int DbGetCentralDbInfo(CentralDbInfo* record) { return Guarded([&] { return GetRowWhere(record, "", {}); }); }
int DbGetCentralDbInfoList(std::list<CentralDbInfo>* list) { return Guarded([&] { return ListRows(list); }); }

// Takes no argument, unlike a delete by key: all connection settings go at once.
int DbDelCentralDbInfo()
{
    return Guarded([] {
        // Taken before the shared connection is fetched and held until the statement is finished.
        // Locals are destroyed in reverse order, so `st` is gone before the lock opens; swapping
        // the two lines would let another thread use the connection while the statement is still
        // being closed.
        DbLock lock(DbMutex());
        OdbcStatement st(GetDbConnection());
        // No condition is added to the statement, so it is not limited to one row. The number of
        // rows removed is not looked at: an already empty table gives 0 as well.
        st.ExecDirect(DeleteStatement<CentralDbInfo>());
        return 0;
    });
}

// ---- text helpers -----------------------------------------------------------------------------

std::size_t Utf8CompleteLength(const char* text, std::size_t length)
{
    // Walk back over continuation bytes to the lead byte of the last character; when that
    // character needs more bytes than remain, it was cut and is dropped.
    std::size_t start = length;
    // Counts the continuation bytes at the end of the text; together with the lead byte they are
    // what is present of the last character.
    int continuation = 0;
    // A valid UTF-8 character has at most three continuation bytes, so a run of four already shows
    // malformed text. Stopping there keeps the walk short however long the text is. Such text
    // comes back at its full length, since five bytes are never fewer than a character needs.
    while (start > 0 && continuation < 4) {
        const unsigned char b = static_cast<unsigned char>(text[start - 1]);
        // Continuation bytes have the form 10xxxxxx, so the top two bits tell them from ASCII and
        // from lead bytes.
        if ((b & 0xC0) != 0x80) break;
        --start;
        ++continuation;
    }
    // Either the text is empty or it holds nothing but continuation bytes. There is no lead byte
    // to measure against, so nothing is dropped; the return also keeps the read of start - 1 below
    // inside the text.
    if (start == 0) return length;
    // `start` is the index of the first continuation byte, or the length when there is none, so
    // the lead byte sits one before it.
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    std::size_t need = 1;
    // The leading one bits give the character's length in bytes: 110xxxxx starts two, 1110xxxx
    // three and 11110xxx four. Any other byte keeps the need of 1.
    if ((lead & 0xE0) == 0xC0) need = 2;
    else if ((lead & 0xF0) == 0xE0) need = 3;
    else if ((lead & 0xF8) == 0xF0) need = 4;
    // An ASCII byte, or one that cannot start a longer character, cannot have been cut, so the
    // length stays, stray continuation bytes included.
    if (need == 1) return length;
    // Take "a" and a euro sign, bytes 61 E2 82 AC, cut after three bytes: the walk passes 82, so
    // continuation is 1 and start is 2. The lead E2 needs 3 bytes but only 2 are there, and the
    // result is start - 1 = 1, which keeps just the "a". With all four bytes continuation is 2,
    // the 3 bytes needed are there, and the length 4 comes back. At most one character is ever
    // dropped.
    return static_cast<std::size_t>(continuation) + 1 < need ? start - 1 : length;
}

// Taking the array by reference makes the compiler check its size: a plain pointer or an array of
// any length other than kTextBytes + 1 does not compile. The extra byte leaves room for the
// terminating zero after kTextBytes bytes of text.
void CopyText(char (&dest)[kTextBytes + 1], const std::string& text)
{
    platform::CopyToBuffer(dest, text);
}

}  // namespace VESKDB_NS
