-- Rows of the configuration database that the system reads and never creates.
-- Schema version, last-start data, page geometry, the "Vesk" parameters, the central-database
-- settings row and the lists the user chooses from.

INSERT INTO DbInfo (PK_Id, Version) VALUES (1, 200);

INSERT INTO LastStartData (PK_Id, Profile) VALUES (1, NULL);

-- Orientation: 1 portrait, 2 landscape (the Windows DMORIENT values).
INSERT INTO PageFormat (PK_Id, Name, Orientation) VALUES
    (1, 'A4', 1),
    (2, 'A4', 2),
    (3, 'Letter', 1),
    (4, 'Letter', 2);

-- The geometry of each page format, in millimetres; the report creator uses the row with key 1.
INSERT INTO PageParam (PK_Id, REF_PageFormatId, Width, Height, MarginLeft, MarginRight, MarginTop,
                       MarginBottom, HeaderHeight, FooterHeight, HeaderBottomMargin, ObjSpacing) VALUES
    (1, 1, 210, 297, 10, 20, 5, 5, 35, 20, 5, 5),
    (2, 2, 297, 210, 10, 20, 5, 5, 35, 20, 5, 5),
    (3, 3, 215.9, 279.4, 10, 20, 5, 5, 35, 20, 5, 5),
    (4, 4, 279.4, 215.9, 10, 20, 5, 5, 35, 20, 5, 5);

-- ProfileStorePeers: the PCs (host names or addresses, separated by "," ";" or blanks) whose
-- profiles the command server stores; empty (NULL, as the program stores an empty text): no PC
-- at all, this one included (name 127.0.0.1 or localhost to let programs on this PC store).
INSERT INTO ConfigParam (ModuleName, ParamName, ParamValue) VALUES
    ('Vesk', 'PortCommandServer', '10800'),
    ('Vesk', 'MaxSurveyDuration', '3'),
    ('Vesk', 'MaxPrintEvery', '60'),
    ('Vesk', 'ProfileStorePeers', NULL);

-- The central database client's built-in connection defaults, which the settings page shows on
-- a new installation until the user stores others; the password is "palwenq" encrypted with the
-- shipped key. The program takes the stored texts as they are (an empty user and password are the
-- server's own sign-in, and empty texts are stored as NULL), so a row of NULLs would be no
-- settings at all.
INSERT INTO CentralDbInfo (HostAddress, "User", Pwd, DbName)
    VALUES ('tavo-central', 'vesk', 'u0JQsVw58LSQHTH12vs1KQ==', 'Tavo_DB');

INSERT INTO DateFormat (Format) VALUES
    ('dd/MM/yyyy'),
    ('MM/dd/yyyy'),
    ('yyyy-MM-dd'),
    ('dd.MM.yyyy');

INSERT INTO TimeFormat (Format) VALUES
    ('24H'),
    ('12h am/pm');

INSERT INTO TemperatureUnit (Value) VALUES
    ('°C'),
    ('°F');

-- The instrumentation types of a furnace as pyrometry standards (AMS2750) name them.
INSERT INTO InstrumentType (Type) VALUES
    ('Type A'),
    ('Type B'),
    ('Type C'),
    ('Type D'),
    ('Type E');

-- LOGFONT heights are negative character heights in logical units (96 per inch).
INSERT INTO Font (PK_Id, Name, Description, Height, Width, Escapement, Orientation, Weight, Italic,
                  Underline, StrikeOut, Charset, OutPrecision, ClipPrecision, Quality, PitchAndFamily,
                  FaceName) VALUES
    (1, 'Normal', 'Body text', -13, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial'),
    (2, 'Bold', 'Body text, bold', -13, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial'),
    (3, 'Small', 'Table cells and footers', -11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial'),
    (4, 'SmallBold', 'Table headers', -11, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial'),
    (5, 'Heading', 'Section headings', -16, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial'),
    (6, 'Title', 'Front-page title', -27, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial'),
    (7, 'Serif', 'Declarations and notes', -13, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 18, 'Times New Roman'),
    (8, 'Italic', 'Picture notes', -13, 0, 0, 0, 400, 1, 0, 0, 0, 0, 0, 0, 34, 'Arial');
