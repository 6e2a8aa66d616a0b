-- The right page footer's text keys, chosen by the corrections a survey applies (the first row counts).
INSERT INTO VeFooterRightText (NoCorrectionKey, TCCorrectionKey, InstrumentCorrectionKey, BothCorrectionKey) VALUES
    ('FOOTER_RIGHT_NO_CORRECTION', 'FOOTER_RIGHT_TC_CORRECTION', 'FOOTER_RIGHT_INSTRUMENT_CORRECTION',
     'FOOTER_RIGHT_BOTH_CORRECTIONS');
