// The channel-setup step: survey and control thermocouples bound to recorder channels, on two tabs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "FListModel.h"
#include "VeskShell/Pages.h"
#include "VeskWizard/WizardPage.h"
#include "VeskWizard/SurveyTables.h"

class CFListCtrl;
class CVeskView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

// One channel tab; the survey tab edits the survey thermocouples, the control tab the control ones.
class CChannelTab : public CWizardPage {
    Q_OBJECT
public:
    CChannelTab(Step page, int tcType, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;

    void ShowDataSource(const VeskWizard::DataSourceEntry& entry);
    void SetThermocoupleCount(int count);
    void OnDataSourceChanged();
    void OnFocusRow(FLHandle row);

    bool IsControl() const { return type_ == VeskWizard::Thermocouple::TYPE_CONTROL; }
    CFListCtrl* Grid() const { return grid_; }
    QComboBox* CountList() const { return count_; }
    QRadioButton* Source1() const { return ds1_; }
    QRadioButton* Source2() const { return ds2_; }
    QLineEdit* Available() const { return available_; }
    QCheckBox* Statistics() const { return statistics_; }
    std::vector<VeskWizard::ChannelRow> Rows() const;

private:
    void AddRow();
    void SetRows(const std::vector<VeskWizard::ChannelRow>& rows);
    void ApplyAvailable(const std::vector<std::string>& names);
    bool SourceNamed() const;
    void WarnChannelsNotHeld(const VeskWizard::DataSourceEntry& entry);

    int type_;
    int shownSlot_ = 0;
    // The channels of each data source and group read during this visit of the page (keyed by
    // source type, folder or archive, instrument and group), failed reads too: read again only when
    // the page is loaded again, so a failure is said once a visit.
    struct ReadChannels {
        std::vector<std::string> names;
        bool failed = false;
    };
    std::map<std::string, ReadChannels> readChannels_;
    std::vector<std::string> availableNames_;
    std::vector<VeskWizard::Thermocouple> working_;
    // Survey tab: the stored channel of each row shown empty because data source 1 names no
    // instrument or group (empty: none), kept until the row is given another channel or source.
    std::vector<std::string> hiddenChannels_;
    int channelProfile_ = -1;
    int serialProfile_ = -1;
    CFListCtrl* grid_;
    QComboBox* count_;
    QRadioButton* ds1_;
    QRadioButton* ds2_;
    QLineEdit* instrument_;
    QLineEdit* group_;
    QLineEdit* available_;
    QCheckBox* statistics_ = nullptr;
};

// The step's page: the tab host with the two channel tabs and the page buttons.
CTabHost* CreateChannelSetup(CVeskView* view);
