// Row machinery: column mapping of the profile, texts, times, NULLs, bytes and missing rows.
#include "Fixture.h"

#include <cstring>
#include <variant>
#include <vector>

using namespace veskdb_test;

namespace {

using P = VeskDb::Profile;
using Field = std::variant<std::string P::*, int P::*, double P::*>;

// Every column of the profile with its record member, as the schema names it.
const std::vector<std::pair<const char*, Field>>& ProfileColumns()
{
    // Built once, on the first call, and shared by FillProfile and the round-trip test. The
    // position in the list sets the value a column gets, while the comparison goes by name, so
    // entries may change places freely. A member left out here is neither filled nor compared.
    static const std::vector<std::pair<const char*, Field>> cols{
        {"Name", &P::Name}, {"Description", &P::Description}, {"CustomerName", &P::CustomerName},
        {"CustomerAddress", &P::CustomerAddress}, {"ApplianceId", &P::ApplianceId},
        {"ApplianceManufacturer", &P::ApplianceManufacturer}, {"ApplianceModel", &P::ApplianceModel},
        {"ApplianceSerial", &P::ApplianceSerial}, {"ApplianceClass", &P::ApplianceClass},
        {"TestSpecification", &P::TestSpecification}, {"Engineer", &P::Engineer}, {"GeneratedBy", &P::GeneratedBy},
        {"InstrumentType", &P::InstrumentType}, {"CompanyName", &P::CompanyName},
        {"CompanyAddress", &P::CompanyAddress}, {"CompanyInfo1", &P::CompanyInfo1},
        {"CompanyInfo2", &P::CompanyInfo2}, {"FooterLeft", &P::FooterLeft}, {"FooterRight", &P::FooterRight},
        {"AppliancePictureEnabled", &P::AppliancePictureEnabled}, {"AppliancePicture", &P::AppliancePicture},
        {"PictureNote", &P::PictureNote}, {"ApplianceType", &P::ApplianceType}, {"Size1", &P::Size1},
        {"Size2", &P::Size2}, {"Size3", &P::Size3}, {"MonitoringTreshold", &P::MonitoringTreshold},
        {"StablePeriod", &P::StablePeriod}, {"UiLanguage", &P::UiLanguage}, {"ReportLanguage", &P::ReportLanguage},
        {"DateFormat", &P::DateFormat}, {"TimeFormat", &P::TimeFormat}, {"TemperatureUnit", &P::TemperatureUnit},
        {"ReportNameTextKey", &P::ReportNameTextKey}, {"PrinterName", &P::PrinterName}, {"PdfPath", &P::PdfPath},
        {"OutputTarget", &P::OutputTarget}, {"PageFormat", &P::PageFormat}, {"SampleCount", &P::SampleCount},
        {"UseTcCorrection", &P::UseTcCorrection}, {"UseInstrumentCorrection", &P::UseInstrumentCorrection},
        {"OpenPdf", &P::OpenPdf}, {"ReportContent", &P::ReportContent}, {"FloatPrecision", &P::FloatPrecision},
        {"DimensionUnit", &P::DimensionUnit}, {"BAC5621Enabled", &P::BAC5621Enabled},
        {"HiHiValueColor", &P::HiHiValueColor}, {"LoLoValueColor", &P::LoLoValueColor},
        {"UseSameHiHiValueColor", &P::UseSameHiHiValueColor}};
    return cols;
}

// A distinct value per column, so a column bound to the wrong member shows.
void FillProfile(P& p)
{
    // One counter runs over all kinds of column, so no two texts, ints or doubles share a number:
    // Name becomes "Name ä 1" and Description "Description ä 2".
    int n = 1;
    for (const auto& [name, field] : ProfileColumns()) {
        // The member pointer's type picks the branch at compile time. The name is captured as col
        // because lambdas could not capture a structured binding directly before C++20.
        std::visit([&, col = name](auto m) {
            using V = std::decay_t<decltype(p.*m)>;
            // The two bytes C3 A4 are one UTF-8 character, so a text re-encoded on its way to the
            // file or back would differ. The .25 of the doubles is exact in binary, which lets the
            // test compare them with plain equality.
            if constexpr (std::is_same_v<V, std::string>) p.*m = std::string(col) + " \xC3\xA4 " + std::to_string(n);
            else if constexpr (std::is_same_v<V, int>) p.*m = 1000 + n;
            else p.*m = n + 0.25;
        }, field);
        ++n;
    }
}

// Walks from lead byte to lead byte and checks the shape of each sequence, which is enough to find
// a character cut in half. An empty string passes.
bool ValidUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the sequence length: C3 gives 2, E2 gives 3 and F0
        // gives 4. A continuation byte in lead position, such as A4, matches none of the masks and
        // gives 0.
        std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // Both tests must come before the inner loop. A length of 0 would leave i where it is and
        // loop forever, and a sequence running past the end would make s[i + k] read outside the
        // text.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

// Writes one profile with every listed column set, then checks it in two ways: read back through
// the library, and column by column with plain SQL.
TEST_F(DbTest, ProfileWithAllColumnsRoundTrips)
{
    P p;
    FillProfile(p);
    ASSERT_EQ(VeskDb::DbAddProfile(&p), 0);
    // The add call puts the new row's key into the record, and the read and the SQL below both
    // depend on it.
    ASSERT_GT(p.PK_Id, 0);

    P back;
    ASSERT_EQ(VeskDb::DbGetProfile(&back, p.PK_Id), 0);
    EXPECT_EQ(back.PK_Id, p.PK_Id);
    for (const auto& [name, field] : ProfileColumns()) {
        // The two checks catch different faults. If writing and reading both swapped the same two
        // columns, the record would still come back equal, and only the query by column name would
        // show it.
        std::visit([&, col = name](auto m) {
            EXPECT_EQ(back.*m, p.*m) << col;
            // The value sits in the column of that name.
            const std::string stored = QueryText(DbFile(), std::string("select [") + col + "] from Profile where PK_Id=" +
                                                               std::to_string(p.PK_Id));
            using V = std::decay_t<decltype(p.*m)>;
            // QueryText hands every value over as text, so numbers are parsed before they are
            // compared.
            if constexpr (std::is_same_v<V, std::string>) EXPECT_EQ(stored, p.*m) << col;
            else if constexpr (std::is_same_v<V, int>) EXPECT_EQ(std::stoi(stored), p.*m) << col;
            else EXPECT_DOUBLE_EQ(std::stod(stored), p.*m) << col;
        }, field);
    }
}

// The limit counts bytes, not characters. A text over it is cut at 254 bytes or, if that falls
// inside a character, just before that character.
TEST_F(DbTest, TextsAreKeptTo254BytesWithoutSplittingACharacter)
{
    struct Case {
        const char* label;
        std::string text;
        std::size_t expectedBytes;
    };
    // Exactly at the limit, so nothing may be lost; an off-by-one in the cut would show here
    // first.
    const std::string ascii254(254, 'a');
    // 'a' then 2-byte characters: byte 254 falls in the middle of one.
    std::string odd = "a";
    while (odd.size() < 300) odd += "\xC3\xA4";
    // 3-byte characters: 254 = 84 * 3 + 2, so the cut drops the last partial character.
    std::string euro;
    while (euro.size() < 300) euro += "\xE2\x82\xAC";
    // 4-byte characters: 254 = 63 * 4 + 2, so a character is cut unless two bytes lead them.
    std::string flames;
    while (flames.size() < 300) flames += "\xF0\x9F\x94\xA5";
    // The expected sizes follow from whole characters: 1 + 126 * 2 = 253, 84 * 3 = 252 and 63 * 4
    // = 252. With "ab" in front, 2 + 63 * 4 = 254 fills the limit exactly and no character is
    // split.
    const std::vector<Case> cases{
        {"254 ascii", ascii254, 254},
        {"300 ascii", std::string(300, 'b'), 254},
        {"two-byte characters", odd, 253},
        {"three-byte characters", euro, 252},
        {"four-byte characters", flames, 252},
        {"four-byte characters ending at the limit", "ab" + flames, 254},
    };
    for (const Case& c : cases) {
        // Written through the library: cut on the way in.
        VeskDb::Engineer e;
        e.Name = c.text;
        ASSERT_EQ(VeskDb::DbAddEngineer(&e), 0) << c.label;
        VeskDb::Engineer back;
        ASSERT_EQ(VeskDb::DbGetEngineer(&back, e.PK_Id), 0);
        EXPECT_EQ(back.Name.size(), c.expectedBytes) << c.label;
        EXPECT_EQ(back.Name, c.text.substr(0, c.expectedBytes)) << c.label;
        // Does not rely on the sizes worked out by hand above: a wrong expected size that splits a
        // character would fail here.
        EXPECT_TRUE(ValidUtf8(back.Name)) << c.label;

        // Placed in the file by other means: cut on the way out.
        ExecSql(DbFile(), "insert into Engineer (FK_ProfileId, Name) values (-7, '" + c.text + "')");
        // The row just inserted has the highest key, because the table's AUTOINCREMENT key only
        // grows. The text could be pasted into the SQL as it is since none of the cases contains a
        // quote.
        const int key = static_cast<int>(QueryInt(DbFile(), "select max(PK_Id) from Engineer"));
        VeskDb::Engineer outside;
        ASSERT_EQ(VeskDb::DbGetEngineer(&outside, key), 0);
        EXPECT_EQ(outside.Name, c.text.substr(0, c.expectedBytes)) << c.label;
        EXPECT_TRUE(ValidUtf8(outside.Name)) << c.label;
    }
}

// Texts another program stored whole (Latin-1, say) come back as stored: only a text the field
// cut loses its partial last character.
TEST_F(DbTest, AWholeStoredTextEndingLikeALeadByteIsKept)
{
    // Each text ends in a byte that would open a longer UTF-8 sequence: E9 one of three bytes, DF
    // and C3 one of two, F0 one of four. All are far shorter than 254 bytes, so nothing was cut,
    // and trimming by the last byte alone would wrongly turn "caf\xE9" into "caf".
    for (const std::string text : {"caf\xE9", "Stra\xDF", "ab\xC3", "\xF0"}) {
        ExecSql(DbFile(), "insert into Engineer (FK_ProfileId, Name) values (-7, '" + text + "')");
        const int key = static_cast<int>(QueryInt(DbFile(), "select max(PK_Id) from Engineer"));
        VeskDb::Engineer outside;
        ASSERT_EQ(VeskDb::DbGetEngineer(&outside, key), 0);
        EXPECT_EQ(outside.Name, text);
    }
}

TEST_F(DbTest, EmptyTextIsStoredAsNullAndReadsBackEmpty)
{
    VeskDb::Thermocouple t;
    t.Channel = "CH1";
    ASSERT_EQ(VeskDb::DbAddThermocouple(&t), 0);
    const std::string where = " from Thermocouple where PK_Id=" + std::to_string(t.PK_Id);
    // typeof tells a real NULL from an empty string, for which it would answer "text".
    EXPECT_EQ(QueryText(DbFile(), "select typeof(Serial)" + where), "null");
    EXPECT_EQ(QueryText(DbFile(), "select typeof(PositionComment)" + where), "null");
    VeskDb::Thermocouple back;
    // Filled beforehand so that the read has to clear it; a reader that skips NULL columns would
    // leave "left over" in the record.
    back.Serial = "left over";
    ASSERT_EQ(VeskDb::DbGetThermocouple(&back, t.PK_Id), 0);
    EXPECT_EQ(back.Serial, "");
    EXPECT_EQ(back.PositionComment, "");
    EXPECT_EQ(back.Channel, "CH1");
}

// Milliseconds and the day of the week are not kept: both come back as 0, whatever was written.
TEST_F(DbTest, TimesAreKeptToTheSecond)
{
    VeskDb::TestInstrument t;
    // The fields run year, month, day of week, day, hour, minute, second, milliseconds. At
    // 23:59:59.999 on the last day of the year, rounding up instead of dropping would carry into
    // 2026.
    t.CalibrationCertExp = SYSTEMTIME{2025, 12, 3, 31, 23, 59, 59, 999};
    ASSERT_EQ(VeskDb::DbAddTestInstrument(&t), 0);
    VeskDb::TestInstrument back;
    ASSERT_EQ(VeskDb::DbGetTestInstrument(&back, t.PK_Id), 0);
    EXPECT_EQ(back.CalibrationCertExp, (SYSTEMTIME{2025, 12, 0, 31, 23, 59, 59, 0}));

    VeskDb::GeneratedReport r;
    // Three different times in one row show a mix-up between the columns, and the 500 milliseconds
    // again must not round the 9 seconds up to 10.
    r.Timestamp = SYSTEMTIME{2024, 5, 1, 6, 7, 8, 9, 500};
    r.StartTime = SYSTEMTIME{2024, 5, 1, 6, 0, 0, 1, 1};
    r.EndTime = SYSTEMTIME{2024, 5, 1, 6, 23, 0, 59, 0};
    ASSERT_EQ(VeskDb::DbAddGeneratedReport(&r), 0);
    VeskDb::GeneratedReport rb;
    ASSERT_EQ(VeskDb::DbGetGeneratedReport(&rb, r.PK_Id), 0);
    EXPECT_EQ(rb.Timestamp, (SYSTEMTIME{2024, 5, 0, 6, 7, 8, 9, 0}));
    EXPECT_EQ(rb.StartTime, (SYSTEMTIME{2024, 5, 0, 6, 0, 0, 1, 0}));
    EXPECT_EQ(rb.EndTime, (SYSTEMTIME{2024, 5, 0, 6, 23, 0, 59, 0}));
}

TEST_F(DbTest, NullColumnsReadAsTheClearedValueInEveryRow)
{
    // The columns not named in these inserts stay NULL, which is what the reads below are about.
    ExecSql(DbFile(), "insert into TestInstrument (FK_ProfileId, Model) values (41, 'a'), (41, 'b'), (41, 'c');"
                      "insert into DataSource (FK_ProfileId) values (41), (41);");
    // The same rows are read as an array and as a list, and every row is checked, so a value
    // handled properly only in the first row would be noticed.
    SharedArray<SharedPtr<VeskDb::TestInstrument>> array;
    ASSERT_EQ(VeskDb::DbGetTestInstrumentArray(&array, 41), 0);
    ASSERT_EQ(array.GetCount(), 3u);
    std::list<VeskDb::TestInstrument> list;
    ASSERT_EQ(VeskDb::DbGetTestInstrumentList(&list, 41), 0);
    ASSERT_EQ(list.size(), 3u);
    // A NULL time reads as the start of 1971, not as a SYSTEMTIME full of zeros.
    const SYSTEMTIME cleared{1971, 1, 0, 1, 0, 0, 0, 0};
    for (unsigned i = 0; i < array.GetCount(); ++i) EXPECT_EQ(array.GetAt(i).Get()->CalibrationCertExp, cleared);
    for (const auto& t : list) EXPECT_EQ(t.CalibrationCertExp, cleared);

    std::list<VeskDb::DataSource> sources;
    ASSERT_EQ(VeskDb::DbGetDataSourceList(&sources, 41), 0);
    ASSERT_EQ(sources.size(), 2u);
    // For the other kinds the cleared value is plain: 0 for numbers and an empty string for texts.
    for (const auto& s : sources) {
        EXPECT_EQ(s.Type, 0);
        EXPECT_EQ(s.SlopeThreshold, 0.0);
        EXPECT_EQ(s.Instrument, "");
    }
}

TEST_F(DbTest, ByteColumnsKeepTheirValues)
{
    VeskDb::Font f;
    f.Name = "F";
    f.Italic = 1;
    f.Charset = 0;
    f.PitchAndFamily = 34;
    // 255 is the largest value a byte holds; read through a signed byte it would come back as -1.
    f.Quality = 255;
    f.FaceName = std::string(254, 'z');
    ASSERT_EQ(VeskDb::DbAddFont(&f), 0);
    VeskDb::Font back;
    ASSERT_EQ(VeskDb::DbGetFont(&back, f.PK_Id), 0);
    EXPECT_EQ(back.Italic, 1);
    EXPECT_EQ(back.Charset, 0);
    EXPECT_EQ(back.PitchAndFamily, 34);
    EXPECT_EQ(back.Quality, 255);
    EXPECT_EQ(back.FaceName, f.FaceName);
}

// Result 8 means that no row had the key. Only updates and deletes report it; a read that finds
// nothing still returns 0.
TEST_F(DbTest, MissingRowsLeaveRecordsAloneAndFailUpdatesAndDeletes)
{
    VeskDb::Setpoint s;
    s.PK_Id = 77;
    s.Value = 850.0;
    s.ToleranceHigh = 10.0;
    s.ToleranceLow = -10.0;
    VeskDb::Setpoint before = s;
    // Since the result is 0 for a missing row too, a caller can tell only by the record, which
    // keeps its former key and values.
    EXPECT_EQ(VeskDb::DbGetSetpoint(&s, 123456), 0);
    EXPECT_EQ(s.PK_Id, before.PK_Id);
    EXPECT_EQ(s.Value, before.Value);
    // The update goes by the key inside the record, still 77 here, and no such row exists.
    EXPECT_EQ(VeskDb::DbSetSetpoint(&s), 8);
    EXPECT_EQ(VeskDb::DbDelSetpoint(123456), 8);

    // Adding replaces the 77 in the record with the key of the new row, so the calls below address
    // a real row.
    ASSERT_EQ(VeskDb::DbAddSetpoint(&s), 0);
    VeskDb::Setpoint back;
    ASSERT_EQ(VeskDb::DbGetSetpoint(&back, s.PK_Id), 0);
    EXPECT_EQ(back.Value, 850.0);
    EXPECT_EQ(back.ToleranceHigh, 10.0);
    EXPECT_EQ(back.ToleranceLow, -10.0);
    back.Value = 900.0;
    EXPECT_EQ(VeskDb::DbSetSetpoint(&back), 0);
    VeskDb::Setpoint again;
    ASSERT_EQ(VeskDb::DbGetSetpoint(&again, s.PK_Id), 0);
    EXPECT_EQ(again.Value, 900.0);
    EXPECT_EQ(VeskDb::DbDelSetpoint(s.PK_Id), 0);
    // The same call succeeded one line above; the row is gone now, so the second delete reports 8.
    EXPECT_EQ(VeskDb::DbDelSetpoint(s.PK_Id), 8);
}

// A null record, list or array is answered with 4, a code apart from 8 for a missing row. Both
// forms of the list call are covered, with and without a profile key.
TEST_F(DbTest, NullPointersGive4)
{
    EXPECT_EQ(VeskDb::DbAddEngineer(nullptr), 4);
    EXPECT_EQ(VeskDb::DbSetEngineer(nullptr), 4);
    EXPECT_EQ(VeskDb::DbGetEngineer(nullptr, 1), 4);
    EXPECT_EQ(VeskDb::DbGetEngineerList(nullptr), 4);
    EXPECT_EQ(VeskDb::DbGetEngineerList(nullptr, 1), 4);
    EXPECT_EQ(VeskDb::DbGetEngineerArray(nullptr, 1), 4);
    EXPECT_EQ(VeskDb::DbGetCentralDbInfo(nullptr), 4);
}
