-- The part of the central database the Vesk client reads and writes, as an SQLite file for
-- work without a server. Same tables and columns as central_pg.sql; SQLite finds names in any
-- letter case by itself. Texts compare exactly (with case), as on the PostgreSQL server.

CREATE TABLE tabRegion (
    iKey INTEGER PRIMARY KEY,
    Region varchar(100) NOT NULL
);

CREATE TABLE tabVESKCustomer (
    iKeyCustomer INTEGER PRIMARY KEY AUTOINCREMENT,
    Name varchar(200) NOT NULL,
    Address varchar(400),
    RegionID integer NOT NULL REFERENCES tabRegion (iKey),
    VESKService integer NOT NULL DEFAULT 1,
    Deleted integer DEFAULT 0
);

CREATE TABLE tabVESKSATFrequency (
    iFreqKey INTEGER PRIMARY KEY,
    Description varchar(100)
);

-- A furnace's frequency is a plain key: a furnace without a frequency row stays stored, but is
-- not listed.
CREATE TABLE tabVESKFurnace (
    iKeyFurnace INTEGER PRIMARY KEY AUTOINCREMENT,
    iKeyCustomer integer NOT NULL REFERENCES tabVESKCustomer (iKeyCustomer),
    Name varchar(200) NOT NULL,
    Type varchar(200),
    Class varchar(100),
    Manufacturer varchar(200),
    Model varchar(200),
    SerialNumber varchar(200),
    VESKFrequency integer
);

-- Status is NULL (or -1) while the survey is open.
CREATE TABLE tabVesk (
    iKeyVesk INTEGER PRIMARY KEY AUTOINCREMENT,
    VESKNumber varchar(50) NOT NULL UNIQUE,
    VESKDate timestamp,
    VESKEngineer varchar(200),
    Status integer,
    iKeyFurnace integer REFERENCES tabVESKFurnace (iKeyFurnace)
);

CREATE TABLE tabEmployee (
    iKeyEmployee INTEGER PRIMARY KEY AUTOINCREMENT,
    surname varchar(200)
);

-- One uploaded report is one row in each of the four tables below, under the survey's key.
CREATE TABLE tabVeskData (
    VeskId INTEGER PRIMARY KEY REFERENCES tabVesk (iKeyVesk),
    VeskNumber varchar(50) NOT NULL,
    PdfTimestamp timestamp,
    PdfFileName varchar(260),
    Pdf blob
);

CREATE TABLE tabVeskQuvoData (
    VeskId INTEGER PRIMARY KEY REFERENCES tabVeskData (VeskId),
    QuvoArchive blob
);

CREATE TABLE tabVeskThermalImageData (
    VeskId INTEGER PRIMARY KEY REFERENCES tabVeskData (VeskId),
    ImageArchive blob
);

CREATE TABLE tabVeskEnergyData (
    VeskId INTEGER PRIMARY KEY REFERENCES tabVeskData (VeskId),
    Voltage double,
    Phase1Tag varchar(200),
    Phase2Tag varchar(200),
    Phase3Tag varchar(200),
    StartTime timestamp,
    EndTime timestamp,
    Consumption double
);

-- The profile in its XML form, declaration line removed, as text (SQLite has no xml type).
CREATE TABLE tabVESKProfile (
    sProfileId varchar(128) PRIMARY KEY,
    sProfileXML text
);
