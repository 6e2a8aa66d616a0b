// The detail-data step's text-list tabs (setup notes, engineer comments) and the step's host with its six tabs.
#pragma once

#include <vector>

#include "Tessel/VeskReportDef.h"
#include "VeskShell/Pages.h"

// Forward declarations are enough here because these classes appear only as pointers; a source
// file that calls into them must include their own headers.
class CFListCtrl;
class QComboBox;
class QLineEdit;

namespace VeskWizard {

// Named only as pointers, so a change inside one of these tabs does not force a rebuild of every
// user of this header.
class CDDDInstrumentation;
class CDDDTCCorrectionFactors;
class CDDDRecCorrectionFactors;
class CDDDTCLocations;

// ---- setup notes tab --------------------------------------------------------------------------------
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

    // Null until the widget is created, since the field starts as nullptr.
    QComboBox* Known() const { return known_; }
    CFListCtrl* Grid() const { return grid_; }

protected:
    // Qt calls this only for objects on which this page was installed as event filter; returning
    // true keeps the event from reaching the watched object.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Qt can deliver this more than once, for example on each return to the tab, so work done here
    // must stand repetition.
    void showEvent(QShowEvent* event) override;

private:
    int editProfile_ = -1;

    QComboBox* known_ = nullptr;
    CFListCtrl* grid_ = nullptr;
};

// ---- engineer comments tab --------------------------------------------------------------------------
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
    // The table is a parameter, so one handler can serve both offsets_ and comments_.
    void OnClearList(CFListCtrl* table);

    QLineEdit* Controller() const { return controller_; }
    QLineEdit* AsFound() const { return asFound_; }
    QLineEdit* AsLeft() const { return asLeft_; }
    QLineEdit* Comment() const { return comment_; }
    CFListCtrl* Offsets() const { return offsets_; }
    CFListCtrl* Comments() const { return comments_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    int offsetProfile_ = -1;
    int commentProfile_ = -1;

    QLineEdit* controller_ = nullptr;
    QLineEdit* asFound_ = nullptr;
    QLineEdit* asLeft_ = nullptr;
    QLineEdit* comment_ = nullptr;
    // A loaded row's cell data 3 means loadedOffsets_[2]; subtract 1 before indexing. Erasing an
    // element from that vector would leave the rows of later elements pointing one place too far.
    CFListCtrl* offsets_ = nullptr;
    CFListCtrl* comments_ = nullptr;
    // The offsets as loaded; a loaded row's first cell data is its place here plus 1.
    std::vector<ReportTessel::VeskReportDef::ControllerOffset> loadedOffsets_;
};

// ---- the detail-data step ---------------------------------------------------------------------------
class CDlgDetailDataEntry : public CTabHost {
    Q_OBJECT
public:
    explicit CDlgDetailDataEntry(QWidget* parent = nullptr);
    CDDDInstrumentation* Instrumentation() const { return instrumentation_; }
    CDDDSetupNotes* SetupNotes() const { return setupNotes_; }
    CDDDTCCorrectionFactors* TcCorrections() const { return tcCorrections_; }
    CDDDRecCorrectionFactors* RecCorrections() const { return recCorrections_; }
    CDDDTCLocations* Locations() const { return locations_; }
    CDDDEngineerComments* EngineerComments() const { return engineerComments_; }

private:
    // These six pointers have no default value, unlike the tabs' own fields, so the constructor
    // must set each before its accessor is used.
    CDDDInstrumentation* instrumentation_;
    CDDDSetupNotes* setupNotes_;
    CDDDTCCorrectionFactors* tcCorrections_;
    CDDDRecCorrectionFactors* recCorrections_;
    CDDDTCLocations* locations_;
    CDDDEngineerComments* engineerComments_;
};

}  // namespace VeskWizard
