// The logo and footer tab: three report logos with switches, the left and the derived right footer.
#include "VeskSetup/LogoManagement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <list>

#include "Lexicon/Lexicon.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskDb/VeskDbLayout.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/SmallWidgets.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Indexed by row, and the row number is also the logo's Type in the survey: LoadPage uses Type as
// the index and StorePage writes the row back as Type. Changing the order here would put headings
// over the wrong logos.
const char* const kRowKeys[3] = {"IDC_ST_FRONT_PAGE_HEADER", "IDC_ST_CONTINUATION_PAGE", "IDC_ST_APPROVALS_BODY"};

// Footer boxes show line feeds; the survey keeps Windows line ends.
QString Shown(const std::string& text) { return Q(text).replace("\r\n", "\n"); }
// replace works in place, so it is applied to a copy and the caller's text stays unchanged.
std::string Stored(const QString& text) { return S(QString(text).replace("\n", "\r\n")); }

}  // namespace

CISLogoManagement::CISLogoManagement(QWidget* parent)
    : CSetupTabPage(Step::LogoManagementTab, "IDD_IS_LOGO_MANAGEMENT", parent),
      footerLeft_(new QPlainTextEdit(this)),
      footerRight_(new QPlainTextEdit(this))
{
    QGroupBox* group = MakeGroup("IDC_GROUP_LOGO_MANAGEMENT");
    auto* grid = new QGridLayout(group);
    // Each logo takes two grid rows, the heading on 2 * row and its controls on the one below. The
    // last logo, row 2, fills 4 and 5, so the footers start at 6.
    for (int row = 0; row < 3; ++row) {
        use_[row] = new QCheckBox(group);
        use_[row]->setObjectName(QString("IDC_CHECK_LOGO_%1").arg(row + 1));
        path_[row] = new QLineEdit(group);
        path_[row]->setObjectName(QString("IDC_EDIT_LOGO_%1").arg(row + 1));
        auto* browse = new QToolButton(group);
        browse->setObjectName(QString("IDC_BTN_BROWSE_LOGO_%1").arg(row + 1));
        browse->setText("...");
        auto* clear = new QToolButton(group);
        clear->setObjectName(QString("IDC_BTN_CLEAR_LOGO_%1").arg(row + 1));
        clear->setIcon(PageIcon(kClearIcon, clear->style()));
        Tip(use_[row], "IDS_TIP_USE_LOGO", "Print this logo in the report");
        Tip(browse, "IDS_TIP_BROWSE_LOGO", "Choose the picture file of this logo");
        Tip(clear, "IDS_TIP_CLEAR_LOGO", "Clear this logo's picture");
        QLabel* heading = MakeLabel(kRowKeys[row], path_[row]);
        grid->addWidget(use_[row], row * 2 + 1, 0);
        grid->addWidget(heading, row * 2, 1, 1, 3);
        grid->addWidget(path_[row], row * 2 + 1, 1);
        grid->addWidget(browse, row * 2 + 1, 2);
        grid->addWidget(clear, row * 2 + 1, 3);
        // The row is captured by value, because the loop variable is long gone when the button is
        // clicked.
        connect(browse, &QToolButton::clicked, this, [this, row] { Browse(row); });
        connect(clear, &QToolButton::clicked, this, [this, row] { ClearRow(row); });
        // clicked reports the engineer's own clicks and stays silent on setChecked. Code that sets
        // a switch, such as Browse and ClearRow, therefore calls SetModified itself.
        connect(use_[row], &QCheckBox::clicked, this, [this] { SetModified(); });
        connect(path_[row], &QLineEdit::textChanged, this, [this] { SetModified(); });
    }
    footerLeft_->setObjectName("IDC_EDIT_SOFTWARE_VERSION");
    footerRight_->setObjectName("IDC_EDIT_CONNECTION_FACTOR");
    LimitStoredText(footerLeft_);
    LimitStoredText(footerRight_);
    grid->addWidget(MakeLabel("IDC_ST_SOFTWARE_VERSION", footerLeft_), 6, 1, 1, 3);
    grid->addWidget(footerLeft_, 7, 1, 1, 3);
    grid->addWidget(MakeLabel("IDC_ST_CONNECTION_FACTOR", footerRight_), 8, 1, 1, 3);
    grid->addWidget(footerRight_, 9, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    connect(footerLeft_, &QPlainTextEdit::textChanged, this, [this] { SetModified(); });
    connect(footerRight_, &QPlainTextEdit::textChanged, this, [this] { SetModified(); });

    auto* clearAll = MakeButton<CImageButton>("IDC_BTN_CLEAR_ALL_DATA");
    clearAll->LoadIcon(kClearIcon, 16, 16);
    connect(clearAll, &QPushButton::clicked, this, &CISLogoManagement::ClearAllData);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(group, 1);
    layout->addLayout(PageButtons(TabButtons(clearAll)));
}

void CISLogoManagement::LoadPage()
{
    if (surveyData_ == nullptr) return;
    // The path and footer boxes emit textChanged while they are filled. Tracking stays off until
    // the last line, and a return added in between would leave later edits unnoticed.
    changeTracking = false;
    for (int row = 0; row < 3; ++row) {
        // All rows are emptied first, since LogoList need not hold an entry for each, and a row
        // without one would go on showing the previous survey's logo.
        use_[row]->setChecked(false);
        path_[row]->clear();
    }
    for (const auto& logo : surveyData_->LogoList) {
        // Type serves as an array index below, so a value outside 0 to 2 is passed over. If two
        // entries share a Type, the later one is shown.
        if (logo.Type < 0 || logo.Type > 2) continue;
        use_[logo.Type]->setChecked(logo.Enabled != 0);
        ShowStoredText(path_[logo.Type], Q(logo.Path));
    }
    footerLeft_->setPlainText(Shown(surveyData_->FooterLeft));

    // The right footer follows the corrections the survey applies, in the user-interface language
    // the windows show.
    CLexicon lexicon;
    lexicon.SetLang(HeldUiLanguage(surveyData_->DisplayLanguage).c_str());
    // Bit 1 stands for the TC correction and bit 2 for the instrument correction. With only the
    // instrument correction on, flags is 0 | 2 = 2 and picks InstrumentCorrectionKey; with both on
    // it is 3 and falls through to BothCorrectionKey.
    const int flags = (surveyData_->UseTcCorrection != 0 ? 1 : 0) | (surveyData_->UseInstrumentCorrection != 0 ? 2 : 0);
    std::list<VeskDb::VeFooterRightText> rows;
    // A failed query and an empty table are treated alike: the right footer becomes empty.
    if (VeskDb::DbGetVeFooterRightTextList(&rows) != 0 || rows.empty()) {
        surveyData_->FooterRight.clear();
    } else {
        const VeskDb::VeFooterRightText& first = rows.front();
        const std::string& key = flags == 0   ? first.NoCorrectionKey
                                 : flags == 1 ? first.TCCorrectionKey
                                 : flags == 2 ? first.InstrumentCorrectionKey
                                              : first.BothCorrectionKey;
        std::string text;
        lexicon.GetRepTranslation(key.c_str(), key.c_str(), text);
        // Loading writes to the survey here: the derived text replaces whatever right footer it
        // held before.
        surveyData_->FooterRight = text;
    }
    footerRight_->setPlainText(Shown(surveyData_->FooterRight));
    changeTracking = true;
}

void CISLogoManagement::StorePage()
{
    if (surveyData_ == nullptr) return;
    // The list is rebuilt from the rows and always ends with three entries, including those
    // switched off or without a path. Entries that LoadPage passed over are dropped.
    surveyData_->LogoList.clear();
    for (int row = 0; row < 3; ++row)
        surveyData_->LogoList.push_back({row, use_[row]->isChecked() ? 1 : 0, S(path_[row]->text())});
    surveyData_->FooterLeft = Stored(TypedText(footerLeft_));
    surveyData_->FooterRight = Stored(TypedText(footerRight_));
}

void CISLogoManagement::Browse(int row)
{
    QString path;
    VeskPrompt::FileRequest request;
    request.caption = Text("IDS_SELECT_LOGO", "Select a logo picture");
    request.filter = PictureFileFilter();
    // Cancelling the file choice leaves path and switch as they were.
    if (!VeskPrompt::Prompt().OpenFile(this, request, path)) return;
    // Choosing a picture also switches the logo on, so it prints without a second click.
    if (!path.isEmpty()) use_[row]->setChecked(true);
    path_[row]->setText(path);
    // Choosing the same file again changes no text and emits no textChanged, so the edit is
    // reported explicitly.
    SetModified();
}

void CISLogoManagement::ClearRow(int row)
{
    path_[row]->clear();
    use_[row]->setChecked(false);
    SetModified();
}

// Does for the three rows what ClearRow does for one, with a single SetModified at the end; both
// footers keep their text.
void CISLogoManagement::ClearAllData()
{
    for (int row = 0; row < 3; ++row) {
        path_[row]->clear();
        use_[row]->setChecked(false);
    }
    SetModified();
}
