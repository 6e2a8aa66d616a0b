// The printing page: output settings of the survey report and the report run (print, preview,
// check result, upload).
#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>
#include <string>

#include "VeskWizard/PrintingNotices.h"
#include "VeskWizard/PrintingRules.h"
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
    // The checks before `run`, each failure told; true when the run may go on.
    bool CheckBeforeRun(VeskWizard::PrintRun run);
    // Shows the notice; true when a question was answered Yes.
    bool Show(const VeskWizard::Notice& notice);
    // Opens a written PDF through the desktop; when it does not open, says so with the file's path.
    void OpenPdf(const QString& pdf);
    void FillResultList(int selectValue);
    void SelectResult(int value);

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
    // The report this page sent last, so Upload again says it went rather than "print first".
    std::optional<VeskWizard::UploadedReport> uploaded_;
};
