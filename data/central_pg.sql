-- The part of the central database the Vesk client reads and writes, for PostgreSQL.
-- Names are unquoted, so the server keeps them in lower case and every spelling of a name in
-- the client's statements finds them. Run into an empty database; tables that refer to others
-- come after them.

CREATE TABLE tabRegion (
    iKey integer PRIMARY KEY,
    Region varchar(100) NOT NULL
);

CREATE TABLE tabVESKCustomer (
    iKeyCustomer serial PRIMARY KEY,
    Name varchar(200) NOT NULL,
    Address varchar(400),
    RegionID integer NOT NULL REFERENCES tabRegion (iKey),
    VESKService integer NOT NULL DEFAULT 1,
    Deleted integer DEFAULT 0
);

CREATE TABLE tabVESKSATFrequency (
    iFreqKey integer PRIMARY KEY,
    Description varchar(100)
);

-- A furnace's frequency is a plain key: a furnace without a frequency row stays stored, but is
-- not listed.
CREATE TABLE tabVESKFurnace (
    iKeyFurnace serial PRIMARY KEY,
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
    iKeyVesk serial PRIMARY KEY,
    VESKNumber varchar(50) NOT NULL UNIQUE,
    VESKDate timestamp(3),
    VESKEngineer varchar(200),
    Status integer,
    iKeyFurnace integer REFERENCES tabVESKFurnace (iKeyFurnace)
);

CREATE TABLE tabEmployee (
    iKeyEmployee serial PRIMARY KEY,
    surname varchar(200)
);

-- One uploaded report is one row in each of the four tables below, under the survey's key.
CREATE TABLE tabVeskData (
    VeskId integer PRIMARY KEY REFERENCES tabVesk (iKeyVesk),
    VeskNumber varchar(50) NOT NULL,
    PdfTimestamp timestamp(3),
    PdfFileName varchar(260),
    Pdf bytea
);

CREATE TABLE tabVeskQuvoData (
    VeskId integer PRIMARY KEY REFERENCES tabVeskData (VeskId),
    QuvoArchive bytea
);

CREATE TABLE tabVeskThermalImageData (
    VeskId integer PRIMARY KEY REFERENCES tabVeskData (VeskId),
    ImageArchive bytea
);

CREATE TABLE tabVeskEnergyData (
    VeskId integer PRIMARY KEY REFERENCES tabVeskData (VeskId),
    Voltage double precision,
    Phase1Tag varchar(200),
    Phase2Tag varchar(200),
    Phase3Tag varchar(200),
    StartTime timestamp(3),
    EndTime timestamp(3),
    Consumption double precision
);

-- Profile names compare exactly (with case), as the client's existence test does.
CREATE TABLE tabVESKProfile (
    sProfileId varchar(128) PRIMARY KEY,
    sProfileXML xml
);
