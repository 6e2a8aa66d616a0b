-- Takes a database built from the vesk_<number>_*.sql texts back to the previous schema (100).
-- That is the layout of an old "vesk.data.v1": Profile without its last four columns,
-- ControllerOffset with one Offset, EquipClass with one Precision, Setpoint with one Tolerance,
-- and neither XTcComparision nor VeFooterRightText. Every other table is the same in both schemas.
-- The build does not use it; tests make their previous-schema files with it.

DROP TABLE XTcComparision;
DROP TABLE VeFooterRightText;

ALTER TABLE Profile DROP COLUMN BAC5621Enabled;
ALTER TABLE Profile DROP COLUMN HiHiValueColor;
ALTER TABLE Profile DROP COLUMN LoLoValueColor;
ALTER TABLE Profile DROP COLUMN UseSameHiHiValueColor;

DROP TABLE ControllerOffset;
CREATE TABLE ControllerOffset (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Controller TEXT,
    Offset DOUBLE
);
CREATE INDEX IX_ControllerOffset_Profile ON ControllerOffset (FK_ProfileId);

DROP TABLE EquipClass;
CREATE TABLE EquipClass (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Name TEXT,
    Precision DOUBLE
);
CREATE INDEX IX_EquipClass_Profile ON EquipClass (FK_ProfileId);

DROP TABLE Setpoint;
CREATE TABLE Setpoint (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    SequenceNumber INTEGER,
    Value DOUBLE,
    Tolerance DOUBLE
);
CREATE INDEX IX_Setpoint_Profile ON Setpoint (FK_ProfileId);

UPDATE DbInfo SET Version = 100;
