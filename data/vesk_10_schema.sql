-- Tables of the configuration database "vesk.data", schema version 200.
-- Profiles and their rows, settings, generated reports, lookup lists, page geometry and fonts.
-- Keys never come back after a delete (AUTOINCREMENT); names looked up without regard to case
-- compare with NOCASE.

PRAGMA foreign_keys = OFF;

CREATE TABLE Profile (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT COLLATE NOCASE,
    Description TEXT,
    CustomerName TEXT,
    CustomerAddress TEXT,
    ApplianceId TEXT,
    ApplianceManufacturer TEXT,
    ApplianceModel TEXT,
    ApplianceSerial TEXT,
    ApplianceClass TEXT,
    TestSpecification TEXT,
    Engineer TEXT,
    GeneratedBy TEXT,
    InstrumentType TEXT,
    CompanyName TEXT,
    CompanyAddress TEXT,
    CompanyInfo1 TEXT,
    CompanyInfo2 TEXT,
    FooterLeft TEXT,
    FooterRight TEXT,
    AppliancePictureEnabled INTEGER,
    AppliancePicture TEXT,
    PictureNote TEXT,
    ApplianceType INTEGER,
    Size1 DOUBLE,
    Size2 DOUBLE,
    Size3 DOUBLE,
    MonitoringTreshold DOUBLE,
    StablePeriod DOUBLE,
    UiLanguage TEXT,
    ReportLanguage TEXT,
    DateFormat TEXT,
    TimeFormat TEXT,
    TemperatureUnit TEXT,
    ReportNameTextKey TEXT,
    PrinterName TEXT,
    PdfPath TEXT,
    OutputTarget INTEGER,
    PageFormat INTEGER,
    SampleCount INTEGER,
    UseTcCorrection INTEGER,
    UseInstrumentCorrection INTEGER,
    OpenPdf INTEGER,
    ReportContent INTEGER,
    FloatPrecision INTEGER,
    DimensionUnit TEXT,
    BAC5621Enabled INTEGER,
    HiHiValueColor INTEGER,
    LoLoValueColor INTEGER,
    UseSameHiHiValueColor INTEGER
);

CREATE TABLE ApplianceInstrument (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Model TEXT,
    Serial TEXT,
    Description TEXT,
    CalibrationDate TIMESTAMP
);
CREATE INDEX IX_ApplianceInstrument_Profile ON ApplianceInstrument (FK_ProfileId);

CREATE TABLE ApprovalInfo (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Text TEXT
);
CREATE INDEX IX_ApprovalInfo_Profile ON ApprovalInfo (FK_ProfileId);

CREATE TABLE ControllerOffset (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Controller TEXT,
    OffsetAsFound DOUBLE,
    OffsetAsLeft DOUBLE
);
CREATE INDEX IX_ControllerOffset_Profile ON ControllerOffset (FK_ProfileId);

CREATE TABLE DataSource (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Type INTEGER,
    SourceType INTEGER,
    UseCustomArchive INTEGER,
    CustomArchive TEXT,
    Instrument TEXT,
    "Group" TEXT,
    SmoothSampleCount INTEGER,
    SteadySampleCount INTEGER,
    SlopeThreshold DOUBLE
);
CREATE INDEX IX_DataSource_Profile ON DataSource (FK_ProfileId);

CREATE TABLE EnergyTrend (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Voltage DOUBLE
);
CREATE INDEX IX_EnergyTrend_Profile ON EnergyTrend (FK_ProfileId);

CREATE TABLE EnergyTrendLine (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_EnergyTrendId INTEGER,
    DataPoint TEXT
);
CREATE INDEX IX_EnergyTrendLine_Trend ON EnergyTrendLine (FK_EnergyTrendId);

CREATE TABLE Engineer (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Name TEXT
);
CREATE INDEX IX_Engineer_Profile ON Engineer (FK_ProfileId);

CREATE TABLE EquipClass (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Name TEXT,
    ToleranceHigh DOUBLE,
    ToleranceLow DOUBLE
);
CREATE INDEX IX_EquipClass_Profile ON EquipClass (FK_ProfileId);

CREATE TABLE EquipClassTemperatureRange (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_EquipClassId INTEGER,
    "From" DOUBLE,
    "To" DOUBLE
);
CREATE INDEX IX_EquipClassTemperatureRange_Class ON EquipClassTemperatureRange (FK_EquipClassId);

CREATE TABLE LogoParam (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Type INTEGER,
    Enabled INTEGER,
    Path TEXT
);
CREATE INDEX IX_LogoParam_Profile ON LogoParam (FK_ProfileId);

CREATE TABLE Setpoint (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    SequenceNumber INTEGER,
    Value DOUBLE,
    ToleranceHigh DOUBLE,
    ToleranceLow DOUBLE
);
CREATE INDEX IX_Setpoint_Profile ON Setpoint (FK_ProfileId);

CREATE TABLE SetupNote (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Value TEXT
);
CREATE INDEX IX_SetupNote_Profile ON SetupNote (FK_ProfileId);

CREATE TABLE TcCorrection (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    TcSequenceNumber INTEGER,
    SpSequenceNumber INTEGER,
    Type INTEGER,
    Correction DOUBLE
);
CREATE INDEX IX_TcCorrection_Profile ON TcCorrection (FK_ProfileId);

CREATE TABLE TestInstrument (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Model TEXT,
    Serial TEXT,
    CalibrationCert TEXT,
    CalibrationCertExp TIMESTAMP
);
CREATE INDEX IX_TestInstrument_Profile ON TestInstrument (FK_ProfileId);

CREATE TABLE ThermalImage (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    SequenceNumber INTEGER,
    Enabled INTEGER,
    Description TEXT,
    Path TEXT
);
CREATE INDEX IX_ThermalImage_Profile ON ThermalImage (FK_ProfileId);

CREATE TABLE Thermocouple (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    Type INTEGER,
    SequenceNumber INTEGER,
    DataSourceType INTEGER,
    Channel TEXT,
    Serial TEXT,
    PositionComment TEXT
);
CREATE INDEX IX_Thermocouple_Profile ON Thermocouple (FK_ProfileId);

CREATE TABLE TrendLine (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    TcSequenceNumber INTEGER,
    TcType INTEGER,
    SpSequenceNumber INTEGER,
    Enabled INTEGER
);
CREATE INDEX IX_TrendLine_Profile ON TrendLine (FK_ProfileId);

CREATE TABLE XTcComparision (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_ProfileId INTEGER,
    REF_ControlTC INTEGER,
    REF_ProcessTC INTEGER
);
CREATE INDEX IX_XTcComparision_Profile ON XTcComparision (FK_ProfileId);

-- Settings of the central database; no key, treated as a whole.
CREATE TABLE CentralDbInfo (
    HostAddress TEXT,
    "User" TEXT,
    Pwd TEXT,
    DbName TEXT
);

CREATE TABLE ConfigParam (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    ModuleName TEXT,
    ParamName TEXT,
    ParamValue TEXT
);

CREATE TABLE DbInfo (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Version INTEGER
);

CREATE TABLE GeneratedReport (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    ReportNumber TEXT,
    Timestamp TIMESTAMP,
    Customer TEXT,
    PdfFileName TEXT,
    QuvoArchiveName TEXT,
    ThermalImageArchiveName TEXT,
    Voltage DOUBLE,
    Phase1Tag TEXT,
    Phase2Tag TEXT,
    Phase3Tag TEXT,
    StartTime TIMESTAMP,
    EndTime TIMESTAMP,
    Consumption DOUBLE
);

CREATE TABLE GlobalSetupNote (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Value TEXT
);

CREATE TABLE LastStartData (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Profile TEXT
);

CREATE TABLE ReportParam (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Precision INTEGER,
    PdfNameFormat TEXT
);

CREATE TABLE DateFormat (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Format TEXT
);

CREATE TABLE TimeFormat (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Format TEXT
);

CREATE TABLE TemperatureUnit (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Value TEXT
);

CREATE TABLE InstrumentType (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Type TEXT
);

CREATE TABLE PageFormat (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT,
    Orientation INTEGER
);

-- Page geometry in millimetres; the report creator uses the row with key 1.
CREATE TABLE PageParam (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    REF_PageFormatId INTEGER,
    Width DOUBLE,
    Height DOUBLE,
    MarginLeft DOUBLE,
    MarginRight DOUBLE,
    MarginTop DOUBLE,
    MarginBottom DOUBLE,
    HeaderHeight DOUBLE,
    FooterHeight DOUBLE,
    HeaderBottomMargin DOUBLE,
    ObjSpacing DOUBLE
);

-- Fonts of the report layout: a name and description, then the fields of a LOGFONT.
CREATE TABLE Font (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT,
    Description TEXT,
    Height INTEGER,
    Width INTEGER,
    Escapement INTEGER,
    Orientation INTEGER,
    Weight INTEGER,
    Italic INTEGER,
    Underline INTEGER,
    StrikeOut INTEGER,
    Charset INTEGER,
    OutPrecision INTEGER,
    ClipPrecision INTEGER,
    Quality INTEGER,
    PitchAndFamily INTEGER,
    FaceName TEXT
);
