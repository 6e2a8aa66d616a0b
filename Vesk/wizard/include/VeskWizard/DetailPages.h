// The detail-data step: its host and its six tabs (instruments, notes, corrections, locations, comments).
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FListModel.h"
#include "Tessel/VeskReportDef.h"
#include "VeskShell/Pages.h"

class CFListCtrl;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QListWidget;

namespace VeskWizard {

// The captions a page shows: each control with its lexicon key and English text, so that a
// change of language can apply them again.
class CaptionSet {
public:
    explicit CaptionSet(const char* section) : section_(section) {}
    // Gives the control the text of `key` now and on every Apply.
    void Add(QWidget* control, const char* key, const char* english);
    void Apply() const;
    // The text of `key` in this set's section, `english` when the lexicon has none.
    std::string Text(const char* key, const char* english) const;

private:
    struct Entry {
        QWidget* control;
        const char* key;
        const char* english;
    };
    const char* section_;
    std::vector<Entry> entries_;
};

// A number typed by the engineer: the leading decimal number of the text ("." as separator), 0
// when the text does not start with one.
double TypedNumber(const std::string& text);
// A value with the configured number of decimals.
std::string NumberText(double value);
// "%s%d" of a prefix and a 0-based sequence number.
std::string NumberedName(const std::string& prefix, int sequenceNumber);

// ---- instrumentation tab ----------------------------------------------------------------------------
class CDDDInstrumentation : public CBaseDialog {
    Q_OBJECT
public:
    explicit CDDDInstrumentation(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void RetranslateTexts() override;
    void LoadPage() override;
    void StorePage() override;

    void OnAdd();
    void OnRemove();
    void OnMove(bool up);

    QLineEdit* model = nullptr;
    QLineEdit* serial = nullptr;
    QLineEdit* certificate = nullptr;
    QDateTimeEdit* expiry = nullptr;  // its minimum date reads as "not set"
    QLineEdit* appModel = nullptr;
    QLineEdit* appSerial = nullptr;
    QLineEdit* appFunction = nullptr;
    QDateTimeEdit* appDate = nullptr;
    CFListCtrl* grid = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int OnNotify(FL_NOTIFYINFO& info);
    void AppendRow(const ReportTessel::VeskReportDef::ApplianceInstrument& entry);
    ReportTessel::VeskReportDef::ApplianceInstrument ReadRow(FLHandle row) const;
    std::string DateText(const SYSTEMTIME& time) const;

    CaptionSet captions_{"IDD_DDD_INSTRUMENTATION"};
    int editProfile_ = -1;
    int buttonProfile_ = -1;
    std::string dateFormat_;
    bool sized_ = false;
};

// ---- thermocouple locations tab ---------------------------------------------------------------------
class CDDDTCLocations : public CBaseDialog {
    Q_OBJECT
public:
    explicit CDDDTCLocations(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void RetranslateTexts() override;
    void LoadPage() override;
    void StorePage() override;

    void SwitchShape(int shape);
    void RecomputeVolume();
    void OnBrowse();
    void OnClearAllComments();
    // The tip of a grid line's number: the thermocouple's channel, or "<no channel>".
    std::string ChannelTip(int line) const;

    QCheckBox* pictureEnabled = nullptr;
    QLineEdit* picturePath = nullptr;
    QLineEdit* note = nullptr;
    QRadioButton* box = nullptr;
    QRadioButton* cylinder = nullptr;
    QLineEdit* width = nullptr;
    QLineEdit* depth = nullptr;
    QLineEdit* height = nullptr;
    QLineEdit* diameter = nullptr;
    QLineEdit* cylHeight = nullptr;
    QLineEdit* volume = nullptr;
    QComboBox* units = nullptr;
    QLabel* unitLabels[4] = {};
    CFListCtrl* grid = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SelectUnit(const std::string& unit);
    void UpdateUnitLabels();
    void ConfigureCommentEditor(int shape);
    void FillGrid();

    CaptionSet captions_{"IDD_DDD_TC_LOCATIONS"};
    QLabel* widthLabel_ = nullptr;
    QLabel* depthLabel_ = nullptr;
    QLabel* heightLabel_ = nullptr;
    QLabel* diameterLabel_ = nullptr;
    QLabel* cylHeightLabel_ = nullptr;
    int shape_ = 0;
    int commentProfile_ = -1;
    std::vector<std::string> comments_;
    std::vector<ReportTessel::VeskReportDef::Thermocouple> working_;
    bool sized_ = false;
};

// ---- copy-to dialog (344) ---------------------------------------------------------------------------
class CDDDCopyToDlg : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        std::string label;
        bool ticked = true;
    };
    explicit CDDDCopyToDlg(QWidget* parent = nullptr);
    // 1 when the key is already present (the entry stays as it was), else 0.
    int AddItem(const std::string& label, int key);
    void ClearItems() { entries_.clear(); }
    const std::map<int, Entry>& Entries() const { return entries_; }
    std::map<int, Entry>& Entries() { return entries_; }
    // Runs the dialog modally (through the run hook when one is set): Accepted or Rejected.
    int Run();
    // Lets tests answer the dialog: the hook gets the filled dialog and returns the result.
    static void SetRunHook(std::function<int(CDDDCopyToDlg&)> hook);

    QListWidget* list = nullptr;

private:
    void Fill();
    std::map<int, Entry> entries_;
};

// ---- correction factor tabs ----------------------------------------------------------------------
class CDDDCorrectionFactors : public CBaseDialog {
    Q_OBJECT
public:
    struct Kind {
        Step templateId;
        const char* section;
        int ReportTessel::VeskReportDef::*useSwitch;
        std::vector<ReportTessel::VeskReportDef::Correction> ReportTessel::VeskReportDef::*list;
        const char* groupKey;
        const char* groupEnglish;
        const char* checkKey;
        const char* checkEnglish;
        const char* topInfoKey;  // null: none
        const char* topInfoEnglish;
        const char* bottomInfoKey;
        const char* bottomInfoEnglish;
    };
    CDDDCorrectionFactors(const Kind& kind, QWidget* parent);
    bool OnInitDialog() override;
    void RetranslateTexts() override;
    void LoadPage() override;
    void StorePage() override;

    void OnClearAll();
    void OnCopyTo();
    std::string ChannelTip(int line) const;

    QCheckBox* use = nullptr;
    CFListCtrl* grid = nullptr;
    QPushButton* copyTo = nullptr;
    QPushButton* clearAll = nullptr;
    CDDDCopyToDlg* copyDialog = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int OnNotify(FL_NOTIFYINFO& info);
    int SetpointColumnWidth() const;
    void BuildTable();
    void FillValues();

    Kind kind_;
    CaptionSet captions_;
    int valueProfile_ = -1;
    std::vector<ReportTessel::VeskReportDef::Setpoint> setpoints_;
    std::vector<ReportTessel::VeskReportDef::Thermocouple> tcs_;
    std::vector<ReportTessel::VeskReportDef::Correction> corrections_;
};

class CDDDTCCorrectionFactors : public CDDDCorrectionFactors {
    Q_OBJECT
public:
    explicit CDDDTCCorrectionFactors(QWidget* parent = nullptr);
};

class CDDDRecCorrectionFactors : public CDDDCorrectionFactors {
    Q_OBJECT
public:
    explicit CDDDRecCorrectionFactors(QWidget* parent = nullptr);
};

// ---- setup notes tab --------------------------------------------------------------------------------
class CDDDSetupNotes : public CBaseDialog {
    Q_OBJECT
public:
    explicit CDDDSetupNotes(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void RetranslateTexts() override;
    void LoadPage() override;
    void StorePage() override;

    void OnAdd();
    void OnRemove();
    void OnMove(bool up);

    QComboBox* known = nullptr;
    CFListCtrl* grid = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CaptionSet captions_{"IDD_DDD_SETUP_NOTES"};
    int editProfile_ = -1;
};

// ---- engineer comments tab --------------------------------------------------------------------------
class CDDDEngineerComments : public CBaseDialog {
    Q_OBJECT
public:
    explicit CDDDEngineerComments(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void RetranslateTexts() override;
    void LoadPage() override;
    void StorePage() override;

    void OnOffsetAdd();
    void OnOffsetDelete();
    void OnCommentAdd();
    void OnCommentDelete();
    void OnCommentMove(bool up);
    void OnClearList(CFListCtrl* table);

    QLineEdit* controller = nullptr;
    QLineEdit* asFound = nullptr;
    QLineEdit* asLeft = nullptr;
    QLineEdit* comment = nullptr;
    CFListCtrl* offsets = nullptr;
    CFListCtrl* comments = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CaptionSet captions_{"IDD_DDD_ENGINEER_COMMENTS"};
    int offsetProfile_ = -1;
    int commentProfile_ = -1;
};

// ---- the detail-data step ---------------------------------------------------------------------------
class CDlgDetailDataEntry : public CTabHost {
    Q_OBJECT
public:
    explicit CDlgDetailDataEntry(QWidget* parent = nullptr);
    CDDDInstrumentation* instrumentation;
    CDDDSetupNotes* setupNotes;
    CDDDTCCorrectionFactors* tcCorrections;
    CDDDRecCorrectionFactors* recCorrections;
    CDDDTCLocations* locations;
    CDDDEngineerComments* engineerComments;
};

}  // namespace VeskWizard
