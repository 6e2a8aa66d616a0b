// The detail-data step's text-list tabs (setup notes, engineer comments) and the step's host with its six tabs.
#pragma once

#include "VeskShell/Pages.h"

class CFListCtrl;
class QComboBox;
class QLineEdit;

namespace VeskWizard {

class CDDDInstrumentation;
class CDDDTCCorrectionFactors;
class CDDDRecCorrectionFactors;
class CDDDTCLocations;

// ---- setup notes tab (342) --------------------------------------------------------------------------
class CDDDSetupNotes : public CBaseDialog {
    Q_OBJECT
public:
    explicit CDDDSetupNotes(QWidget* parent = nullptr);
    bool OnInitDialog() override;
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
    int editProfile_ = -1;
};

// ---- engineer comments tab (347) --------------------------------------------------------------------
class CDDDEngineerComments : public CBaseDialog {
    Q_OBJECT
public:
    explicit CDDDEngineerComments(QWidget* parent = nullptr);
    bool OnInitDialog() override;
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
    int offsetProfile_ = -1;
    int commentProfile_ = -1;
};

// ---- the detail-data step (340) ---------------------------------------------------------------------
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
