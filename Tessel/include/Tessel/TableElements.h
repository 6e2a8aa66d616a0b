// Report elements made of tables: simple tables, block tables and the lists of block tables.
#pragma once

#include "Tessel/ReportElement.h"
#include "Tessel/TableBlocks.h"

#include <vector>

namespace ReportTessel {

// Shape of every simple table: a layout and its rows.
class SimpleTableElement : public ReportElement {
public:
    // Compares the ReportElement part first, then the members in declared order, so a member added
    // here joins the comparison by itself. The concrete tables below add no data of their own,
    // which is why none of them declares an operator of its own.
    bool operator==(const SimpleTableElement&) const = default;

    TableConfig Config;
    TableData Data;

protected:
    // Protected, so the shape cannot be created by itself; a concrete table has to supply the type
    // number, which goes unchanged to ReportElement.
    explicit SimpleTableElement(int type) : ReportElement(type) {}
};

// Shape of every block table.
class BlockTableElement : public ReportElement {
public:
    bool operator==(const BlockTableElement&) const = default;

    BlockTableConfig Config;
    BlockTableData Data;

protected:
    explicit BlockTableElement(int type) : ReportElement(type) {}
};

// Shape of the lists of block tables.
class TableListElement : public ReportElement {
public:
    // Two lists are equal only if they hold equally many tables that match position by position;
    // the same tables in another order compare unequal.
    bool operator==(const TableListElement&) const = default;

    // The tables are held by value, so copying the element copies every table, and growing the
    // vector invalidates references to its elements.
    std::vector<DataValueTable> Tables;

protected:
    explicit TableListElement(int type) : ReportElement(type) {}
};

// Simple tables.
class EquipmentClass : public SimpleTableElement {
public:
    // Belongs to the class, not to an object, so it can be used in constant expressions without an
    // element at hand. The numbers in this header are all distinct; a new element needs one that
    // no other element uses.
    static constexpr int TYPE_ID = 120;
    EquipmentClass();
};

class SetupNote : public SimpleTableElement {
public:
    static constexpr int TYPE_ID = 140;
    SetupNote();
};

// Not the record VeskReportDef::TestInstrument: that one holds the engineer's input for one
// instrument, this one is a report table with layout and rows.
class TestInstrument : public SimpleTableElement {
public:
    static constexpr int TYPE_ID = 150;
    TestInstrument();
};

class ApplianceInstrumentation : public SimpleTableElement {
public:
    static constexpr int TYPE_ID = 160;
    ApplianceInstrumentation();
};

class EngineerComment : public SimpleTableElement {
public:
    static constexpr int TYPE_ID = 170;
    EngineerComment();
};

// Shares its name with the input record VeskReportDef::ControllerOffset but is a separate type, so
// qualify the name where both are in reach.
class ControllerOffset : public SimpleTableElement {
public:
    static constexpr int TYPE_ID = 180;
    ControllerOffset();
};

class SetpointTolerance : public SimpleTableElement {
public:
    static constexpr int TYPE_ID = 190;
    SetpointTolerance();
};

class TcSerial : public SimpleTableElement {
public:
    static constexpr int TYPE_ID = 200;
    TcSerial();
};

class Dimension : public SimpleTableElement {
public:
    static constexpr int TYPE_ID = 250;
    Dimension();
};

class LocationComment : public SimpleTableElement {
public:
    static constexpr int TYPE_ID = 260;
    LocationComment();
};

class Threshold : public SimpleTableElement {
public:
    static constexpr int TYPE_ID = 300;
    Threshold();
};


// Block tables.
class SummaryReading : public BlockTableElement {
public:
    // 210 lies between the simple tables' 200 and 250, so the range of a number does not tell
    // which shape an element has.
    static constexpr int TYPE_ID = 210;
    SummaryReading();
};

class TcCorrection : public BlockTableElement {
public:
    static constexpr int TYPE_ID = 220;
    TcCorrection();
};

class InstrumentCorrection : public BlockTableElement {
public:
    static constexpr int TYPE_ID = 230;
    InstrumentCorrection();
};

class TcTemperature : public BlockTableElement {
public:
    static constexpr int TYPE_ID = 270;
    TcTemperature();
};

class TcDeviation : public BlockTableElement {
public:
    static constexpr int TYPE_ID = 280;
    TcDeviation();
};

class TcMaxDiff : public BlockTableElement {
public:
    static constexpr int TYPE_ID = 290;
    TcMaxDiff();
};

class MaxOverShoot : public BlockTableElement {
public:
    static constexpr int TYPE_ID = 310;
    MaxOverShoot();
};

class RampUpTimeTable : public BlockTableElement {
public:
    static constexpr int TYPE_ID = 380;
    RampUpTimeTable();
};

class LagTimeTable : public BlockTableElement {
public:
    static constexpr int TYPE_ID = 390;
    LagTimeTable();
};

// Has the same members as TcTemperature, yet neither type converts to the other; 400 against 270
// keeps them apart.
class CTcTemperature : public BlockTableElement {
public:
    static constexpr int TYPE_ID = 400;
    CTcTemperature();
};

class CTcDeviation : public BlockTableElement {
public:
    static constexpr int TYPE_ID = 410;
    CTcDeviation();
};


// Lists of block tables: one table per setpoint; the BAC5621 list adds its comparison tables.
class DataTableList : public TableListElement {
public:
    static constexpr int TYPE_ID = 320;
    DataTableList();
};

// The comparison tables go into the same Tables vector as the setpoint tables; no member of this
// class marks where one kind ends.
class BAC5621TableList : public TableListElement {
public:
    static constexpr int TYPE_ID = 360;
    BAC5621TableList();
};

}  // namespace ReportTessel
