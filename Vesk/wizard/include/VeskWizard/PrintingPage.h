// The printing page: output settings of the survey report and the report run (print, preview,
// check result, upload).
#pragma once

#include <QMessageBox>
#include <QString>
#include <string>

#include "VeskWizard/WizardPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CDlgPrinting : public CWizardPage {
    Q_OBJECT
public:
    static constexpr Step kStepId = Step::Printing;
    explicit CDlgPrinting(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;

    void OnPrint();
    void OnPreview();
    void OnCheckResult();
    void OnUpload();
    void OnSelectPrinter();
    void OnSelectPdfFolder();
    void UpdateOutputControls();

    int MaxSampleStep() const { return maxSampleStep_; }
    QLineEdit* PrinterBox() const { return printer_; }
    QComboBox* PageSizeList() const { return pageSize_; }
    QSpinBox* CopiesBox() const { return copies_; }
    QLineEdit* PdfFolderBox() const { return pdfFolder_; }
    QCheckBox* PdfCheck() const { return pdfCheck_; }
    QCheckBox* PrinterCheck() const { return printerCheck_; }
    QComboBox* ResultList() const { return result_; }
    QSpinBox* SampleStepBox() const { return sampleStep_; }

private:
    // The common part of Print and Preview; the run ends in messages of its own.
    void RunReport(bool preview);
    bool CheckSampleStep();
    bool CheckBeforeRun();
    // Opens a written PDF through the desktop; when it does not open, says so with the file's path.
    void OpenPdf(const QString& pdf);
    void FillResultList(int selectValue);
    void SelectResult(int value);
    void Message(const char* id, QMessageBox::Icon icon = QMessageBox::Warning, const std::string& detail = {});
    // The setpoints whose stability start the check refuses and what to change, after a blank line.
    std::string StabilityDetail() const;
    // The setpoints whose tolerance band holds no reading, a line each with its limits.
    std::string BandDetail() const;
    // What is wrong with the report period and what to change.
    std::string PeriodDetail() const;
    // What a profile leaves unset, and where to get it back: said where one of them stops a run.
    static std::string NotKeptByProfile();
    // The energy chart's voltage or phase data items that are missing and where to set them, after
    // a blank line.
    std::string EnergyDetail() const;
    // The thermocouples that read one channel, a line a channel, and what to change.
    std::string ChannelDetail() const;
    // The shared channels whose thermocouples have different correction factors, a line each.
    std::string CorrectionDetail() const;
    // True when no two thermocouples share a channel, or the engineer chose to go on with them.
    bool SharedChannelsAccepted();

    int maxSampleStep_ = 60;
    QLineEdit* printer_;
    QPushButton* printerButton_;
    QComboBox* pageSize_;
    QSpinBox* copies_;
    QCheckBox* printerCheck_;
    QCheckBox* pdfCheck_;
    QLineEdit* pdfFolder_;
    QPushButton* folderButton_;
    QCheckBox* openPdf_;
    struct ContentBox {
        QCheckBox* box;
        int bit;
    };
    ContentBox content_[8];
    QSpinBox* sampleStep_;
    QComboBox* result_;
};
