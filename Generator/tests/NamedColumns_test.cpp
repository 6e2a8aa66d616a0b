// Cells joined to their column headers by name: a simple table's cells go under the header of
// their column's name whatever their order, and a cell or header without its partner is an error
// that names the table and the column.
#include "Generator/StepTable.h"
#include "Generator/TableConfig.h"
#include "Generator/VeskException.h"
#include "LayoutTesting.h"
#include "Tessel/TableBlocks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Generator;

namespace {

// A layout of three named columns as the layout rows give them.
ReportTessel::TableConfig Layout()
{
    // The title also serves as the table's name in the error texts: the failure cases below look
    // for "Instruments" in quotes.
    ReportTessel::TableConfig config;
    ReportTessel::TableTitle title;
    title.Text = "Instruments";
    config.Titles.push_back(title);
    for (const char* name : {"Inst.Model", "Inst.Serial", "Inst.Expires"}) {
        ReportTessel::TableCell header;
        header.Text = std::string("caption of ") + name;
        // Caption and column name differ, so a join that compared cells with the caption would
        // find no partner.
        header.Column = name;
        config.ColumnHeaders.push_back(header);
    }
    return config;
}

// Cells go into one flat list, row after row, and only RowCount tells how many rows they make.
// Rows of unequal length are not marked as such: three cells and then two arrive as 5 cells for 2
// rows.
ReportTessel::TableData Rows(const std::vector<std::vector<std::pair<const char*, const char*>>>& rows)
{
    ReportTessel::TableData data;
    for (const auto& row : rows) {
        for (const auto& [column, text] : row) {
            ReportTessel::TableCell cell;
            cell.Text = text;
            cell.Column = column;
            data.Cells.push_back(cell);
        }
        ++data.RowCount;
    }
    return data;
}

// Row 0 is the header row, so the first data row is grid row 1. The three columns are those of
// Layout().
std::vector<std::string> GridRow(const CVertStepTable& table, int row)
{
    std::vector<std::string> texts;
    for (int column = 0; column < 3; ++column) {
        std::string text;
        table.GetGrid().GetCellText(column, row, text);
        texts.push_back(text);
    }
    return texts;
}

class NamedColumnsTest : public GeneratorTest::PageDocumentTest {
protected:
    // The cells are matched against the configured columns, so ApplyConfig has to come before
    // FillStepTableRows.
    CVertStepTable& Fill(const ReportTessel::TableData& data)
    {
        StepTableCfg cfg;
        ConvertToStepTableCfg(Layout(), cfg);
        table.ApplyConfig(cfg);
        table.SetPage(0);
        table.SetRect(10, 40, 150, 5);
        FillStepTableRows(table, data);
        return table;
    }

    CVertStepTable table;
};

TEST_F(NamedColumnsTest, CellsGoUnderTheHeaderOfTheirNameInWhateverOrder)
{
    // The two rows use different orders: an order worked out from the first row alone would put
    // "E2" under Inst.Serial.
    Fill(Rows({{{"Inst.Serial", "S1"}, {"Inst.Expires", "E1"}, {"Inst.Model", "M1"}},
               {{"Inst.Expires", "E2"}, {"Inst.Model", "M2"}, {"Inst.Serial", "S2"}}}));
    EXPECT_EQ(GridRow(table, 0),
              (std::vector<std::string>{"caption of Inst.Model", "caption of Inst.Serial", "caption of Inst.Expires"}));
    EXPECT_EQ(GridRow(table, 1), (std::vector<std::string>{"M1", "S1", "E1"}));
    EXPECT_EQ(GridRow(table, 2), (std::vector<std::string>{"M2", "S2", "E2"}));
}

TEST_F(NamedColumnsTest, UnnamedCellsStillFillTheColumnsInOrder)
{
    // The headers keep their names here; cells with empty names are placed by position all the
    // same.
    ReportTessel::TableData data = Rows({{{"", "a"}, {"", "b"}, {"", "c"}}});
    Fill(data);
    EXPECT_EQ(GridRow(table, 1), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(NamedColumnsTest, ACellOrAHeaderWithoutItsPartnerNamesTheTableAndTheColumn)
{
    // The duplicate and the nameless case each hold three cells for three columns, so a check of
    // the cell count alone would let them through; the names have to be checked too. In the last
    // case the count gives it away: 3 + 2 = 5 cells do not make 2 rows of 3.
    const struct {
        const char* name;
        ReportTessel::TableData data;
        const char* fault;
    } cases[] = {
        {"a cell of a column the layout lacks",
         Rows({{{"Inst.Model", "M"}, {"Inst.Serial", "S"}, {"Inst.Expires", "E"}, {"Inst.Range", "R"}}}),
         "has no column \"Inst.Range\""},
        {"a column the creator gives no cell",
         Rows({{{"Inst.Model", "M"}, {"Inst.Serial", "S"}}}), "has no cell for its column \"Inst.Expires\""},
        {"two cells for one column", Rows({{{"Inst.Model", "M"}, {"Inst.Model", "S"}, {"Inst.Expires", "E"}}}),
         "two cells in a row for the column \"Inst.Model\""},
        {"a nameless cell among named ones", Rows({{{"Inst.Model", "M"}, {"", "S"}, {"Inst.Expires", "E"}}}),
         "without a column name"},
        {"rows of different lengths",
         Rows({{{"Inst.Model", "M"}, {"Inst.Serial", "S"}, {"Inst.Expires", "E"}},
               {{"Inst.Model", "M"}, {"Inst.Serial", "S"}}}),
         "5 cells for 2 rows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CVertStepTable fresh;
            StepTableCfg cfg;
            ConvertToStepTableCfg(Layout(), cfg);
            fresh.ApplyConfig(cfg);
            FillStepTableRows(fresh, c.data);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test through GoogleTest.
            ADD_FAILURE() << "no error";
        } catch (const VeskError::VeskException& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.fault), std::string::npos) << what;
            EXPECT_NE(what.find("\"Instruments\""), std::string::npos) << what;
        }
    }
}

}  // namespace
