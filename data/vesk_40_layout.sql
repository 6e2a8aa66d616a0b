-- The shipped survey-report layout: one row set per report element, the text styles they use, the
-- profile "default" a new data folder starts on and the sample survey's profile, so that a new
-- "vesk.data" makes a complete report at once.
-- Lengths are millimetres: an A4 portrait page leaves 180 mm between the margins, Letter 185.9,
-- so every table below fits the narrower of the two; fonts are the template's rows 1 to 8.

INSERT INTO VeReportElement (PK_Id, ElementId, Description) VALUES
    (1, 0, 'FrontPageLogo'), (2, 10, 'FrontPageTitleList'), (3, 20, 'PageHeader'), (4, 30, 'PageFooterLeft'),
    (5, 40, 'PageFooterCenter'), (6, 50, 'PageFooterRight'), (7, 60, 'FrontPageReportName'),
    (8, 70, 'FrontPageInfo'), (9, 80, 'Result'), (10, 90, 'ApprovalInfo'), (11, 100, 'Approval'),
    (12, 110, 'PageNumber'), (13, 120, 'EquipmentClass'), (14, 130, 'Declaration'), (15, 140, 'SetupNote'),
    (16, 150, 'TestInstrument'), (17, 160, 'ApplianceInstrumentation'), (18, 170, 'EngineerComment'),
    (19, 180, 'ControllerOffset'), (20, 190, 'SetpointTolerance'), (21, 200, 'TcSerial'),
    (22, 210, 'SummaryReading'), (23, 220, 'TcCorrection'), (24, 230, 'InstrumentCorrection'),
    (25, 240, 'AppliancePicture'), (26, 250, 'Dimension'), (27, 260, 'LocationComment'),
    (28, 270, 'TcTemperature'), (29, 280, 'TcDeviation'), (30, 290, 'TcMaxDiff'), (31, 300, 'Threshold'),
    (32, 310, 'MaxOverShoot'), (33, 320, 'DataTableList'), (34, 330, 'TrendList'), (35, 340, 'EnergyTrend'),
    (36, 350, 'ThermalImageList'), (37, 360, 'BAC5621TableList'), (38, 380, 'RampUpTimeTable'),
    (39, 390, 'LagTimeTable'), (40, 400, 'CTcTemperature'), (41, 410, 'CTcDeviation');

-- The report's own fonts. Their heights are positive: point sizes, which the report generator
-- draws as they stand (the negative logical heights of rows 1 to 8 go through a cell-height
-- conversion instead).
INSERT INTO Font (PK_Id, Name, Description, Height, Width, Escapement, Orientation, Weight, Italic,
                  Underline, StrikeOut, Charset, OutPrecision, ClipPrecision, Quality, PitchAndFamily,
                  FaceName) VALUES
    (9, 'Report', 'Report body text, 9 pt', 9, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial'),
    (10, 'ReportBold', 'Report names, 9 pt bold', 9, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial'),
    (11, 'ReportCell', 'Report table cells, 8 pt', 8, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial'),
    (12, 'ReportCellBold', 'Report table headers, 8 pt bold', 8, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial'),
    (13, 'ReportHeading', 'Report section titles, 11 pt bold', 11, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial'),
    (14, 'ReportTitle', 'Report front-page title, 20 pt bold', 20, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial'),
    (15, 'ReportSerif', 'Report declarations, 9 pt', 9, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 18, 'Times New Roman'),
    (16, 'ReportSmall', 'Report footers, 7 pt', 7, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 34, 'Arial');

-- Text styles. Align: 0 left, 1 centre, 2 right. The five named styles 7 to 11 are looked up by
-- their descriptions. Cells and titles are filled white: a title or setpoint cell that spans
-- several grid cells then hides the grid lines inside it.
INSERT INTO VeTextParam (PK_Id, Description, REF_FontId, UseBgColor, BgColor, FgColor, Align, UseWordBreak) VALUES
    (1, 'Cell', 11, 1, '255.255.255', '0.0.0', 1, 1),
    (2, 'Header', 12, 1, '220.226.235', '0.0.0', 1, 1),
    (3, 'Title', 13, 1, '255.255.255', '0.45.100', 0, 0),
    (4, 'Result pass', 10, 1, '215.240.215', '0.110.0', 1, 0),
    (5, 'Result fail', 10, 1, '250.220.220', '190.0.0', 1, 0),
    (6, 'Result to be determined', 10, 1, '255.240.200', '140.90.0', 1, 0),
    (7, 'Data table cell (unstable)', 11, 0, '255.255.255', '130.130.130', 1, 0),
    (8, 'Data table cell (stable)', 11, 0, '255.255.255', '0.0.0', 1, 0),
    (9, 'Data table cell (time)', 12, 1, '235.238.243', '0.0.64', 1, 0),
    (10, 'BAC5621 table cell', 11, 0, '255.255.255', '0.0.0', 1, 0),
    (11, 'BAC5621 table cell thermocouple pair', 12, 1, '235.238.243', '0.0.64', 1, 0),
    (12, 'Name', 10, 0, '255.255.255', '0.0.0', 0, 0),
    (13, 'Value', 9, 0, '255.255.255', '0.0.0', 0, 1),
    (14, 'Small', 16, 0, '255.255.255', '60.60.60', 0, 0),
    (15, 'Front-page title', 14, 0, '255.255.255', '0.45.100', 1, 0),
    (16, 'Front-page line', 9, 0, '255.255.255', '0.0.0', 1, 0),
    (17, 'Text', 15, 0, '255.255.255', '0.0.0', 0, 1),
    (18, 'Cell left', 11, 0, '255.255.255', '0.0.0', 0, 1),
    (19, 'Chart title', 12, 0, '255.255.255', '0.45.100', 1, 0),
    (20, 'Page header name', 13, 0, '255.255.255', '0.45.100', 0, 0),
    (21, 'Front-page heading', 13, 0, '255.255.255', '0.45.100', 1, 0);

-- Simple tables.
INSERT INTO VeTable (PK_Id, REF_ReportElementId, "Desc", REF_RowHeaderTextParamId, REF_CellTextParamId,
                     LineMinHeight, HeaderHeight) VALUES
    (1, 13, 'Equipment classes', 2, 1, 5.0, 6.0),
    (2, 15, 'Setup notes', 2, 18, 5.0, 0.0),
    (3, 16, 'Test instrument', 2, 1, 5.0, 6.0),
    (4, 17, 'Appliance instrumentation', 2, 1, 5.0, 6.0),
    (5, 18, 'Engineer comments', 2, 18, 5.0, 0.0),
    (6, 19, 'Controller offsets', 2, 1, 5.0, 6.0),
    (7, 20, 'Setpoints and tolerances', 2, 1, 5.0, 6.0),
    (8, 21, 'Thermocouple serial numbers', 2, 1, 5.0, 6.0),
    (9, 26, 'Dimensions', 2, 1, 5.0, 0.0),
    (10, 27, 'Location comments', 2, 18, 5.0, 6.0),
    (11, 31, 'Monitoring threshold', 2, 1, 5.0, 0.0);
INSERT INTO VeTableTitle (PK_Id, FK_TableId, SequenceNumber, REF_TextParamId, Height, TextKey) VALUES
    (1, 1, 0, 3, 8.0, 'EquipClass.Title'), (2, 2, 0, 3, 8.0, 'SetupNote.Title'),
    (3, 3, 0, 3, 8.0, 'TestInstrument.Title'), (4, 4, 0, 3, 8.0, 'ApplianceInstrument.Title'),
    (5, 5, 0, 3, 8.0, 'EngineerComment.Title'), (6, 6, 0, 3, 8.0, 'ControllerOffset.Title'),
    (7, 7, 0, 3, 8.0, 'Setpoints.Title'), (8, 8, 0, 3, 8.0, 'TcSerial.Title'), (9, 9, 0, 3, 8.0, 'Dimension.Title'),
    (10, 10, 0, 3, 8.0, 'LocationComment.Title'), (11, 11, 0, 3, 8.0, 'Threshold.Title'),
    -- Titles of the declaration and the appliance picture (no table of their own).
    (12, 0, 0, 3, 9.0, 'Declaration.Title'), (13, 0, 0, 3, 8.0, 'Picture.Title');
INSERT INTO VeTableColHeader (PK_Id, FK_TableId, SequenceNumber, REF_TextParamId, TextKey) VALUES
    (1, 1, 0, 2, 'EquipClass.Class'), (2, 1, 1, 2, 'EquipClass.From'), (3, 1, 2, 2, 'EquipClass.To'),
    (4, 1, 3, 2, 'EquipClass.ToleranceLow'), (5, 1, 4, 2, 'EquipClass.ToleranceHigh'),
    (6, 3, 0, 2, 'TestInstrument.Recorder'), (7, 3, 1, 2, 'TestInstrument.Model'),
    (8, 3, 2, 2, 'TestInstrument.Serial'), (9, 3, 3, 2, 'TestInstrument.Certificate'),
    (10, 3, 4, 2, 'TestInstrument.Expires'),
    (11, 4, 0, 2, 'ApplianceInstrument.Model'), (12, 4, 1, 2, 'ApplianceInstrument.Serial'),
    (13, 4, 2, 2, 'ApplianceInstrument.Function'), (14, 4, 3, 2, 'ApplianceInstrument.Calibrated'),
    (15, 6, 0, 2, 'ControllerOffset.Controller'), (16, 6, 1, 2, 'ControllerOffset.AsFound'),
    (17, 6, 2, 2, 'ControllerOffset.AsLeft'),
    (18, 7, 0, 2, 'Setpoints.Number'), (19, 7, 1, 2, 'Setpoints.Value'), (20, 7, 2, 2, 'Setpoints.ToleranceLow'),
    (21, 7, 3, 2, 'Setpoints.ToleranceHigh'),
    (22, 8, 0, 2, 'TcSerial.Thermocouple'), (23, 8, 1, 2, 'TcSerial.Number'),
    (24, 10, 0, 2, 'LocationComment.Thermocouple'), (25, 10, 1, 2, 'LocationComment.Comment');

-- Block tables: the creator writes the setpoint into the first header row and the row labels;
-- the layout gives the second header row's names and joins the setpoint cells.
INSERT INTO VeBlockTable (PK_Id, REF_ReportElementId, "Desc", ColumnCount, HeaderRowCount, HeaderColumnCount,
                          REF_CellTextParamId, REF_RowHeaderTextParamId, LineHeight) VALUES
    (1, 22, 'Summary of readings', 3, 2, 1, 1, 2, 5.0),
    (2, 23, 'TC corrections', 2, 1, 1, 1, 2, 5.0),
    (3, 24, 'Instrument corrections', 2, 1, 1, 1, 2, 5.0),
    (4, 28, 'Temperatures', 3, 2, 1, 1, 2, 5.0),
    (5, 29, 'Deviations', 3, 2, 1, 1, 2, 5.0),
    (6, 30, 'Maximum difference', 1, 1, 0, 1, 2, 5.0),
    (7, 32, 'Overshoot', 2, 1, 1, 1, 2, 5.0),
    (8, 33, 'Data', 2, 1, 1, 1, 2, 5.0),
    (9, 37, 'BAC5621', 2, 1, 1, 1, 2, 5.0),
    (10, 38, 'Ramp-up', 1, 1, 0, 1, 2, 5.0),
    (11, 39, 'Lag', 1, 1, 0, 1, 2, 5.0),
    (12, 40, 'Control temperatures', 3, 2, 1, 1, 2, 5.0),
    (13, 41, 'Control deviations', 3, 2, 1, 1, 2, 5.0);
INSERT INTO VeBlockTableTitle (PK_Id, FK_BlockTableId, SequenceNumber, REF_TextParamId, Height, TextKey) VALUES
    (1, 1, 0, 3, 8.0, 'Summary.Title'), (2, 2, 0, 3, 8.0, 'TcCorrection.Title'),
    (3, 3, 0, 3, 8.0, 'InstrumentCorrection.Title'), (4, 4, 0, 3, 8.0, 'TcTemperature.Title'),
    (5, 5, 0, 3, 8.0, 'TcDeviation.Title'), (6, 6, 0, 3, 8.0, 'TcMaxDiff.Title'),
    (7, 7, 0, 3, 8.0, 'Overshoot.Title'), (8, 8, 0, 3, 8.0, 'Data.Title'), (9, 9, 0, 3, 8.0, 'BAC5621.Title'),
    (10, 10, 0, 3, 8.0, 'RampUp.Title'), (11, 11, 0, 3, 8.0, 'Lag.Title'),
    (12, 12, 0, 3, 8.0, 'CTcTemperature.Title'), (13, 13, 0, 3, 8.0, 'CTcDeviation.Title');
INSERT INTO VeBlockCellUnion (PK_Id, FK_BlockTableId, "Desc", "Left", "Top", "Right", "Bottom") VALUES
    (1, 1, 'Setpoint', 1, 0, 2, 0), (2, 4, 'Setpoint', 1, 0, 2, 0), (3, 5, 'Setpoint', 1, 0, 2, 0),
    (4, 12, 'Setpoint', 1, 0, 2, 0), (5, 13, 'Setpoint', 1, 0, 2, 0);
INSERT INTO VeBlockHeaderCell (PK_Id, FK_BlockTableId, TextKey, REF_TextParamId, UseDefaultTextParams,
                               PositionX, PositionY) VALUES
    (1, 1, 'Column.Min', 2, 0, 1, 1), (2, 1, 'Column.Max', 2, 0, 2, 1),
    (3, 4, 'Column.Min', 2, 0, 1, 1), (4, 4, 'Column.Max', 2, 0, 2, 1),
    (5, 5, 'Column.Min', 2, 0, 1, 1), (6, 5, 'Column.Max', 2, 0, 2, 1),
    (7, 12, 'Column.Min', 2, 0, 1, 1), (8, 12, 'Column.Max', 2, 0, 2, 1),
    (9, 13, 'Column.Min', 2, 0, 1, 1), (10, 13, 'Column.Max', 2, 0, 2, 1);

-- Page header: the report name, then report number, customer, appliance and its class.
INSERT INTO VePageHeader (PK_Id, REF_ReportElementId, LogoPath, ReportNameHeight, REF_ReportNameTextParamId) VALUES
    (1, 3, '', 9.0, 20);
INSERT INTO VePageHeaderLine (PK_Id, FK_PageHeaderId, SequenceNumber, NameTextKey, REF_NameTextParamId,
                              REF_ValueTextParamId, Height) VALUES
    (1, 1, 0, 'Header.Number', 12, 13, 5.0), (2, 1, 1, 'Header.Customer', 12, 13, 5.0),
    (3, 1, 2, 'Header.Appliance', 12, 13, 5.0), (4, 1, 3, 'Header.Class', 12, 13, 5.0);
INSERT INTO VeFooterLeft (REF_ReportElementId, REF_TextParamId) VALUES (4, 14);
INSERT INTO VeFooterCenter (REF_ReportElementId, REF_TextParamId, TextKey) VALUES (5, 14, 'Footer.Page');
INSERT INTO VeFooterRight (REF_ReportElementId, REF_TextParamId) VALUES (6, 14);
INSERT INTO VeFooterRightText (PK_Id, NoCorrectionKey, TCCorrectionKey, InstrumentCorrectionKey, BothCorrectionKey)
    VALUES (1, 'Footer.NoCorrection', 'Footer.TcCorrection', 'Footer.InstrumentCorrection', 'Footer.BothCorrections');
INSERT INTO VePageNumber (REF_ReportElementId, REF_TextParamId, TextKey) VALUES (12, 14, 'Page.Prefix');

-- Front page: company lines, the report name, the survey's facts in two framed blocks, the result.
INSERT INTO VeFrontPageLogo (REF_ReportElementId, Height, Path) VALUES (1, 25.0, '');
INSERT INTO VeFrontPageTitleLine (PK_Id, SequenceNumber, LineHeight, REF_TextParamId) VALUES
    (1, 0, 9.0, 21), (2, 1, 6.0, 16), (3, 2, 6.0, 16), (4, 3, 6.0, 16);
INSERT INTO VeFrontPageReportName (REF_ReportElementId, REF_TextParamId, Height) VALUES (7, 15, 16.0);
INSERT INTO VeFrontPageInfoBlock (PK_Id, Description, SequenceNumber, UseBorder, BorderColor, BorderWidth,
                                  BorderIndentTop, BorderIndentBottom, BorderIndentLeft, BorderIndentRight)
    VALUES (1, 'Customer and appliance', 0, 1, '0.45.100', 0.4, 2, 2, 2, 2),
           (2, 'Survey', 1, 1, '0.45.100', 0.4, 2, 2, 2, 2);
INSERT INTO VeFrontPageInfoLine (PK_Id, FK_FrontPageInfoBlockId, LineId, SequenceNumber, NameTextKey,
                                 REF_NameTextParamId, REF_ValueTextParamId, Height) VALUES
    (1, 1, 0, 0, 'Info.Number', 12, 13, 6.5), (2, 1, 1, 1, 'Info.Customer', 12, 13, 6.5),
    (3, 1, 2, 2, 'Info.Address', 12, 13, 6.5), (4, 1, 3, 3, 'Info.Appliance', 12, 13, 6.5),
    (5, 1, 4, 4, 'Info.Manufacturer', 12, 13, 6.5), (6, 1, 5, 5, 'Info.Model', 12, 13, 6.5),
    (7, 1, 6, 6, 'Info.Serial', 12, 13, 6.5), (8, 1, 7, 7, 'Info.InstrumentType', 12, 13, 6.5),
    (9, 2, 8, 0, 'Info.Specification', 12, 13, 6.5), (10, 2, 12, 1, 'Info.NextSurveyDue', 12, 13, 6.5),
    (11, 2, 9, 2, 'Info.Start', 12, 13, 6.5), (12, 2, 10, 3, 'Info.End', 12, 13, 6.5),
    (13, 2, 11, 4, 'Info.Recorder', 12, 13, 6.5), (14, 2, 13, 5, 'Info.Engineer', 12, 13, 6.5),
    (15, 2, 14, 6, 'Info.GeneratedBy', 12, 13, 6.5), (16, 2, 15, 7, 'Info.Result', 12, 13, 6.5);
INSERT INTO VeResult (REF_ReportElementId, NameTextKey, REF_NameTextParamId, REF_ValueTextParamId, Height,
                      UseValueBorder, ValueBorderColor, ValueBorderWidth, REF_PassValueTextParamId,
                      REF_FailValueTextParamId, REF_DeterminValueTextParamId)
    VALUES (9, 'Result.Name', 12, 13, 8.0, 1, '0.45.100', 0.4, 4, 5, 6);
INSERT INTO VeApprovalInfo (REF_ReportElementId, Height, REF_TextParamId) VALUES (10, 12.0, 17);
INSERT INTO VeApproval (REF_ReportElementId, REF_TextParamId, TextKey, Height, UseBorder, BorderColor, BorderWidth)
    VALUES (11, 17, 'Approval.Text', 20.0, 1, '0.45.100', 0.4);

-- Declaration and the appliance picture; their titles are VeTableTitle rows 12 and 13.
INSERT INTO VeDeclaration (REF_ReportElementId, REF_TitleId, ResultNameTextKey, ResultValueTextKey,
    REF_ResultNameTextParamId, REF_ResultValueTextParamId, EngineerNameTextKey, REF_EngineerNameTextParamId,
    REF_EngineerValueTextParamId, ApprovedTextKey, REF_ApprovedTextParamId, EngineerDateTextKey,
    REF_EngineerDateTextParamId, REF_EngineerDateValueTextParamId, SignNameTextKey, REF_SignNameTextParamId,
    REF_SignValueTextParamId, SignDateTextKey, REF_SignDateNameTextParamId, REF_SignDateValueTextParamId,
    PrintTextKey, REF_PrintNameTextParamId, REF_PrintValueTextParamId, Height, PictureHeight, PictureWidth)
    VALUES (14, 12, 'Declaration.Result', 'Declaration.ResultValue1', 12, 13, 'Declaration.Engineer', 12, 13,
            'Declaration.Approved', 12, 'Declaration.Date', 12, 13, 'Declaration.Signed', 12, 13,
            'Declaration.SignDate', 12, 13, 'Declaration.Printed', 12, 13, 60.0, 15.0, 40.0);
INSERT INTO VeDeclarationLine (PK_Id, SequenceNumber, REF_TextParamId, TextKey) VALUES
    (1, 0, 17, 'Declaration.Line1'), (2, 1, 17, 'Declaration.Line2');
INSERT INTO VeAppliancePicture (REF_ReportElementId, REF_TitleId, Height, NoteHeight, NoteTextKey,
                                REF_NoteNameTextParamId, REF_NoteValueTextParamId)
    VALUES (25, 13, 90.0, 8.0, 'Picture.Note', 12, 13);

-- Chart titles: Type 0 the setpoint charts, 1 the summary chart, 2 the energy chart.
INSERT INTO VeTrend (PK_Id, REF_TitleTextParamId, TitleTextKey, Type) VALUES
    (1, 19, 'Trend.Setpoint', 0), (2, 19, 'Trend.Summary', 1), (3, 19, 'Trend.Energy', 2);
INSERT INTO VeThermalImageTable (PK_Id, BoxHeight) VALUES (1, 95.0);
-- One row per thermal image slot; the creator reads the row whose key is the slot's sequence
-- number, so the keys run 0 to 5 with the slots.
INSERT INTO VeThermalImage (PK_Id, SequenceNumber, DescHeight, REF_DescTextParamId, Path, Enabled) VALUES
    (0, 0, 8.0, 13, '', 1), (1, 1, 8.0, 13, '', 1), (2, 2, 8.0, 13, '', 1), (3, 3, 8.0, 13, '', 1),
    (4, 4, 8.0, 13, '', 1), (5, 5, 8.0, 13, '', 1);

-- Two profiles ship.
-- 1, "default", the one a new data folder starts on: the last-start row names none, so the
-- program loads "default", which the profiles tab never deletes. It is nobody's survey (no
-- customer, company, appliance, setpoints or thermocouples) and carries the sample's languages,
-- report formats, output and colours, without the BAC5621 analysis, which needs thermocouple
-- pairs. Both data source slots and a test instrument are stored, as every saved profile has
-- them, so that loading it after another profile leaves none of that profile's behind. Empty
-- texts are NULL.
-- 2, "Sample survey" (history files in the source tree's samples/survey, copied with the program
-- into the data folder's "samples/survey" on the first start): Furnace 1, eight survey and two
-- control thermocouples, each kind numbered from 0 as the channel pages number them, setpoints
-- 400, 600 and 800 with a tolerance of 5 degrees. The retained report "Sample survey" adds the
-- period and the stability starts (stable 10 minutes after the last thermocouple came within
-- tolerance, for 30 minutes).
INSERT INTO Profile (PK_Id, Name, Description, CustomerName, CustomerAddress, ApplianceId, ApplianceManufacturer,
                     ApplianceModel, ApplianceSerial, ApplianceClass, TestSpecification, Engineer, GeneratedBy,
                     InstrumentType, CompanyName, CompanyAddress, CompanyInfo1, CompanyInfo2, FooterLeft,
                     FooterRight, AppliancePictureEnabled, AppliancePicture, PictureNote, ApplianceType, Size1,
                     Size2, Size3, MonitoringTreshold, StablePeriod, UiLanguage, ReportLanguage, DateFormat,
                     TimeFormat, TemperatureUnit, ReportNameTextKey, PrinterName, PdfPath, OutputTarget,
                     PageFormat, SampleCount, UseTcCorrection, UseInstrumentCorrection, OpenPdf, ReportContent,
                     FloatPrecision, DimensionUnit, BAC5621Enabled, HiHiValueColor, LoLoValueColor,
                     UseSameHiHiValueColor)
    VALUES (1, 'default', 'The settings a new survey starts from', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
            NULL, 'Vesk', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, 0, 0.0, 0.0, 0.0, 50.0, 30.0,
            'English', 'English', 'yyyy-MM-dd', '24H', '°C', 'ReportName.Survey', NULL, NULL, 1, 9, 5, 0, 0, 0,
            1870, 1, 'm', 0, 255, 16711680, 1),
           (2, 'Sample survey', 'A recorded sample survey to try the report with', 'Northfield Heat Treatment Ltd',
            '12 Foundry Lane, Sheffield S9 2RX', 'Furnace 1', 'Kelmet Thermal', 'KT-1200 box furnace', 'KT12-0457',
            '2', 'AMS2750, class 2', 'A. Lindqvist', 'Vesk', 'Type B', 'Vesk Pyrometry Services',
            'Unit 4, Riverside Park, Leeds LS10 1AB', 'Temperature uniformity surveys and instrument calibration',
            'www.example.com', 'Calvane $Version', '', 0, '', '', 0, 1.2, 0.9, 1.5, 50.0, 30.0,
            'English', 'English', 'yyyy-MM-dd', '24H', '°C', 'ReportName.Survey', '', '', 1, 9, 5, 0, 0, 0,
            1998, 1, 'm', 1, 255, 16711680, 1);
INSERT INTO DataSource (FK_ProfileId, Type, SourceType, UseCustomArchive, CustomArchive, Instrument, "Group",
                        SmoothSampleCount, SteadySampleCount, SlopeThreshold)
    VALUES (1, 0, 0, 0, NULL, NULL, NULL, 10, 20, 0.2), (1, 1, 0, 0, NULL, NULL, NULL, 10, 20, 0.2),
           (2, 0, 1, 1, 'samples/survey', 'Furnace 1(1)', 'Survey(1)', 10, 20, 0.2);
INSERT INTO Setpoint (FK_ProfileId, SequenceNumber, Value, ToleranceHigh, ToleranceLow) VALUES
    (2, 0, 400.0, 5.0, -5.0), (2, 1, 600.0, 5.0, -5.0), (2, 2, 800.0, 5.0, -5.0);
INSERT INTO Thermocouple (FK_ProfileId, Type, SequenceNumber, DataSourceType, Channel, Serial, PositionComment) VALUES
    (2, 0, 0, 0, 'TC 1(1)', 'N-24-1001', 'Front top left'), (2, 0, 1, 0, 'TC 2(2)', 'N-24-1002', 'Front top right'),
    (2, 0, 2, 0, 'TC 3(3)', 'N-24-1003', 'Front bottom left'), (2, 0, 3, 0, 'TC 4(4)', 'N-24-1004', 'Front bottom right'),
    (2, 0, 4, 0, 'TC 5(5)', 'N-24-1005', 'Rear top left'), (2, 0, 5, 0, 'TC 6(6)', 'N-24-1006', 'Rear top right'),
    (2, 0, 6, 0, 'TC 7(7)', 'N-24-1007', 'Rear bottom left'), (2, 0, 7, 0, 'TC 8(8)', 'N-24-1008', 'Rear bottom right'),
    (2, 1, 0, 0, 'TC 9(9)', 'N-24-1009', 'Control zone 1'), (2, 1, 1, 0, 'TC 10(10)', 'N-24-1010', 'Control zone 2');
INSERT INTO TrendLine (FK_ProfileId, TcSequenceNumber, TcType, SpSequenceNumber, Enabled)
    SELECT 2, tc.SequenceNumber, tc.Type, sp.SequenceNumber, 1
    FROM Thermocouple tc CROSS JOIN Setpoint sp
    WHERE tc.FK_ProfileId = 2 AND sp.FK_ProfileId = 2 ORDER BY sp.SequenceNumber, tc.Type, tc.SequenceNumber;
INSERT INTO XTcComparision (FK_ProfileId, REF_ControlTC, REF_ProcessTC) VALUES (2, 0, 0), (2, 1, 7);
INSERT INTO TestInstrument (FK_ProfileId, Model, Serial, CalibrationCert, CalibrationCertExp)
    VALUES (1, NULL, NULL, NULL, NULL), (2, 'Yokogawa GP20', 'S5T912345', 'CAL-24-0311', '2024-11-30 06:00:00');
INSERT INTO Engineer (FK_ProfileId, Name) VALUES (2, 'A. Lindqvist');
INSERT INTO SetupNote (FK_ProfileId, Value)
    VALUES (2, 'Thermocouples placed as in the appliance drawing, 50 mm from the walls.');
INSERT INTO ApplianceInstrument (FK_ProfileId, Model, Serial, Description, CalibrationDate)
    VALUES (2, 'Eurotherm 3508', 'EU3508-22817', 'Control instrument', '2024-04-14 06:00:00'),
           (2, 'Eurotherm 2132', 'EU2132-10455', 'Over-temperature instrument', '2024-04-14 06:00:00');
INSERT INTO EquipClass (PK_Id, FK_ProfileId, Name, ToleranceHigh, ToleranceLow) VALUES (1, 2, '2', 5.0, -5.0);
INSERT INTO EquipClassTemperatureRange (FK_EquipClassId, "From", "To") VALUES (1, 300.0, 900.0);
INSERT INTO ControllerOffset (FK_ProfileId, Controller, OffsetAsFound, OffsetAsLeft)
    VALUES (2, 'Controller', 0.0, 0.0), (2, 'Over-temperature', 0.0, 0.0);
