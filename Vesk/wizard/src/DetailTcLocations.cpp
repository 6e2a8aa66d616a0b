// The thermocouple locations tab: picture, working-space shape and size, and position comments.
#include "VeskWizard/DetailTcLocations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "CFListCtrl.h"
#include "DetailCommon.h"
#include "VeskWizard/WizardWidgets.h"
#include "VeskWizard/SurveyTables.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/ShellText.h"

namespace VeskWizard {

using Def = ReportTessel::VeskReportDef;

namespace {

// The thermocouple locations grid's columns by name, in their order.
enum LocationColumn : int { kTcColumn, kCommentColumn };

// The order matters: SelectUnit falls back to index 2, which is "m" here, when a definition names
// no unit. Put a new unit at the end, or change that index with it.
constexpr const char* kUnits[] = {"mm", "sm", "m", "in", "ft"};

// Sizes and the volume are shown through this, and it loses digits: 0.12345 becomes "0.123".
// LoadPage therefore keeps the full value beside the text it shows.
std::string Fixed3(double value)
{
    char buffer[64];
    // The size argument bounds the write, so a huge value is cut to what fits in the buffer
    // instead of running past its end.
    std::snprintf(buffer, sizeof buffer, "%0.3f", value);
    return buffer;
}

double Value(const QLineEdit* edit) { return ReadNumber(edit->text().toStdString()); }

}  // namespace

CDDDTCLocations::CDDDTCLocations(QWidget* parent) : CBaseDialog(Step::TcLocationsTab, parent)
{
    setObjectName("IDD_DDD_TC_LOCATIONS");
}

bool CDDDTCLocations::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    auto* diagram = new QGroupBox(this);
    auto* diagramLayout = new QGridLayout(diagram);
    pictureEnabled_ = new QCheckBox(diagram);
    picturePath_ = new QLineEdit(diagram);
    auto* browse = new QPushButton("...", diagram);
    browse->setFixedWidth(32);
    Tip(browse, "IDS_TIP_BROWSE_APPLIANCE_PICTURE", "Choose the picture of the appliance");
    Hint(picturePath_, "IDS_HINT_APPLIANCE_PICTURE_FILE", "Picture file of the appliance drawing");
    auto* noteLabel = new QLabel(diagram);
    note_ = new QLineEdit(diagram);
    diagramLayout->addWidget(pictureEnabled_, 0, 0);
    diagramLayout->addWidget(picturePath_, 0, 1);
    diagramLayout->addWidget(browse, 0, 2);
    diagramLayout->addWidget(noteLabel, 1, 0);
    diagramLayout->addWidget(note_, 1, 1, 1, 2);
    noteLabel->setBuddy(note_);

    auto* shape = new QGroupBox(this);
    auto* shapeLayout = new QVBoxLayout(shape);
    box_ = new QRadioButton(shape);
    cylinder_ = new QRadioButton(shape);
    shapeLayout->addWidget(box_);
    shapeLayout->addWidget(cylinder_);
    shapeLayout->addStretch(1);

    auto* dims = new QGroupBox(this);
    auto* dimsLayout = new QGridLayout(dims);
    widthLabel_ = new QLabel(dims);
    depthLabel_ = new QLabel(dims);
    heightLabel_ = new QLabel(dims);
    diameterLabel_ = new QLabel(dims);
    cylHeightLabel_ = new QLabel(dims);
    auto* volumeLabel = new QLabel(dims);
    width_ = new QLineEdit(dims);
    depth_ = new QLineEdit(dims);
    height_ = new QLineEdit(dims);
    diameter_ = new QLineEdit(dims);
    cylHeight_ = new QLineEdit(dims);
    volume_ = new QLineEdit(dims);
    volume_->setReadOnly(true);
    // The loop variable is a reference to the array's own pointer; a plain copy would leave
    // unitLabels_ unset. The "m" is a first text that UpdateUnitLabels replaces.
    for (QLabel*& l : unitLabels_) l = new QLabel("m", dims);
    // Diameter and cylinder height take the places of width and depth.
    dimsLayout->addWidget(widthLabel_, 0, 0);
    dimsLayout->addWidget(diameterLabel_, 0, 0);
    dimsLayout->addWidget(width_, 0, 1);
    dimsLayout->addWidget(diameter_, 0, 1);
    dimsLayout->addWidget(depthLabel_, 1, 0);
    dimsLayout->addWidget(cylHeightLabel_, 1, 0);
    dimsLayout->addWidget(depth_, 1, 1);
    dimsLayout->addWidget(cylHeight_, 1, 1);
    dimsLayout->addWidget(heightLabel_, 2, 0);
    dimsLayout->addWidget(height_, 2, 1);
    dimsLayout->addWidget(volumeLabel, 3, 0);
    dimsLayout->addWidget(volume_, 3, 1);
    // Labels 0 to 2 stand beside the lengths and label 3 beside the volume. UpdateUnitLabels and
    // SwitchShape address them by these numbers, so a moved row needs a change there too.
    for (int i = 0; i < 4; ++i) dimsLayout->addWidget(unitLabels_[i], i, 2);
    widthLabel_->setBuddy(width_);
    depthLabel_->setBuddy(depth_);
    heightLabel_->setBuddy(height_);
    diameterLabel_->setBuddy(diameter_);
    cylHeightLabel_->setBuddy(cylHeight_);
    volumeLabel->setBuddy(volume_);
    units_ = new QComboBox(dims);
    // StorePage reads the box's current text, so a unit typed here is stored even when the list
    // has no such entry.
    units_->setEditable(true);
    units_->setObjectName("IDC_COMBO_UNITS");
    Tip(units_, "IDS_TIP_DIMENSION_UNIT", "Unit of the working space's dimensions in the report");
    dimsLayout->addWidget(units_, 4, 1);
    // The tab starts as a box. The cylinder's widgets share grid cells with width and depth, so
    // one of the two sets has to be hidden at any time; SwitchShape swaps them later.
    for (QWidget* w : {static_cast<QWidget*>(diameterLabel_), static_cast<QWidget*>(cylHeightLabel_),
                       static_cast<QWidget*>(diameter_), static_cast<QWidget*>(cylHeight_)})
        w->hide();

    auto* commentsBox = new QGroupBox(this);
    auto* commentsLayout = new QVBoxLayout(commentsBox);
    grid_ = new CFListCtrl(commentsBox);
    grid_->setObjectName("IDC_LIST_POSITION_COMMENTS");
    auto* clear = new QPushButton(commentsBox);
    commentsLayout->addWidget(grid_, 1);
    auto* clearRow = new QHBoxLayout;
    clearRow->addWidget(clear);
    clearRow->addStretch(1);
    commentsLayout->addLayout(clearRow);

    auto* top = new QHBoxLayout;
    top->addWidget(shape);
    top->addWidget(dims, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(diagram);
    layout->addLayout(top);
    layout->addWidget(commentsBox, 1);

    SetupTextGrid(grid_);
    grid_->InsertColumn(kTcColumn, "", 60);
    CaptionColumn(this, grid_, kTcColumn, "TABLE_TC", "TC");
    grid_->InsertColumn(kCommentColumn, "", 400);
    CaptionColumn(this, grid_, kCommentColumn, "TABLE_COMMENT", "Comment");
    // One profile serves the comment cells of all rows. Its number is kept because
    // ConfigureCommentEditor rewrites the profile's flags and choices whenever the shape is set.
    commentProfile_ = grid_->AddControlProfile(0x1a);
    grid_->SetNotifyHandler([this](FL_NOTIFYINFO& info) {
        if (info.hdr.code == fl::kNotifyEndEdit && info.row != fl::kNoRow) SetModified();
        return 0;
    });
    new ChannelTipFilter(grid_, [this](int row) { return ChannelTip(row); });
    // The position names the comment editor offers, in the current language.
    Caption(grid_, [this] {
        // Emptied first, so running this again for another language replaces the names instead of
        // adding a second set. ConfigureCommentEditor copies them into the editor's list.
        comments_.clear();
        for (const TcPositionName& p : TcPositionNames) comments_.push_back(CaptionText(p.Key, p.English).toStdString());
    });

    Caption(diagram, "IDC_GROUP_DIAGRAM", "Appliance drawing");
    Caption(pictureEnabled_, "IDC_CHECK_LOAD_FROM_FILE", "Show the drawing");
    Caption(noteLabel, "IDC_ST_NOTE_FOR_DRAWING", "N&ote for the drawing");
    Caption(shape, "IDC_GROUP_SELECT_OVEN_SHAPE", "Select oven shape");
    Caption(box_, "IDC_RADIO_BOX", "Box");
    Caption(cylinder_, "IDC_RADIO_CYLINDER", "Cylinder");
    Caption(dims, "IDC_GROUP_DIMENSIONS", "Dimensions");
    Caption(widthLabel_, "IDC_ST_WIDTH", "&Width");
    Caption(depthLabel_, "IDC_ST_DEPTH", "&Depth");
    Caption(heightLabel_, "IDC_ST_HEIGHT", "H&eight");
    Caption(volumeLabel, "IDC_ST_VOLUME", "&Volume");
    Caption(diameterLabel_, "IDC_ST_CYL_DIAMETER", "D&iameter");
    Caption(cylHeightLabel_, "IDC_ST_CYL_HEIGHT", "H&eight");
    Caption(commentsBox, "IDC_GROUP_POSITION_COMMENTS", "Position comments");
    Caption(clear, "IDC_BTN_CLEAR_ALL_COMMENTS", "Clear &all comments");

    for (const char* u : kUnits) units_->addItem(u);
    // The units must be in the box before this, since it picks by index. The connections follow
    // further down, so this first choice does not reach SetModified.
    SelectUnit("");
    UpdateUnitLabels();
    box_->setChecked(true);

    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // A dropped path is set by code, and QLineEdit emits textEdited only for typing, so the change
    // has to be marked by hand here.
    VeskWizard::TakeDroppedFile(picturePath_, [this](const QString& path) {
        picturePath_->setText(path);
        SetModified();
    });
    // The signal is clicked, not toggled: when LoadPage checks a button by code, no click is
    // emitted, and LoadPage calls SwitchShape itself at the point where the grid is ready.
    connect(box_, &QRadioButton::clicked, this, [this] { SwitchShape(0); });
    connect(cylinder_, &QRadioButton::clicked, this, [this] { SwitchShape(1); });
    // textChanged also fires for text set by code, so the volume follows both typing and a size
    // put back by TakeSize. LoadPage's fills pass through here as well, with changeTracking off.
    for (QLineEdit* e : {width_, depth_, height_, diameter_, cylHeight_}) {
        connect(e, &QLineEdit::textChanged, this, [this] {
            RecomputeVolume();
            SetModified();
        });
        // editingFinished comes with Enter or when the box loses the focus, so a half-typed number
        // such as "-" is not judged at each key.
        connect(e, &QLineEdit::editingFinished, this, [this, e] { TakeSize(e); });
    }
    for (QLineEdit* e : {picturePath_, note_}) connect(e, &QLineEdit::textEdited, this, [this] { SetModified(); });
    connect(pictureEnabled_, &QCheckBox::clicked, this, [this] { SetModified(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClearAllComments(); });
    // activated is emitted for a choice by the user, not for setCurrentIndex. Code that calls
    // SelectUnit must therefore call UpdateUnitLabels after it.
    connect(units_, &QComboBox::activated, this, [this] {
        SetModified();
        UpdateUnitLabels();
    });
    connect(units_, &QComboBox::editTextChanged, this, [this] { SetModified(); });
    return true;
}

void CDDDTCLocations::showEvent(QShowEvent* event)
{
    CBaseDialog::showEvent(event);
    // The columns are sized once, at the first show where the grid has a real width. Below 100
    // pixels sized_ stays false, so a show before the layout has settled is tried again at the
    // next one.
    if (sized_ || grid_->viewport()->width() < 100) return;
    sized_ = true;
    const int w = grid_->viewport()->width();
    // Shares of the visible width: 600 pixels give 60 for the thermocouple and 480 for its
    // comment, with a tenth left free.
    grid_->SetColumnWidth(0, w * 10 / 100);
    grid_->SetColumnWidth(1, w * 80 / 100);
}

// Chooses the unit of a loaded definition and adds it to the list when it is not there, so a unit
// from elsewhere survives a load and a store unchanged. An added unit stays in the list, and later
// loads find it.
void CDDDTCLocations::SelectUnit(const std::string& unit)
{
    if (unit.empty()) {
        units_->setCurrentIndex(2);
        return;
    }
    // Case counts, so "M" does not match "m" and gets an entry of its own rather than being turned
    // into another spelling.
    int index = units_->findText(QString::fromStdString(unit), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        units_->addItem(QString::fromStdString(unit));
        index = units_->count() - 1;
    }
    units_->setCurrentIndex(index);
}

void CDDDTCLocations::UpdateUnitLabels()
{
    // With no list entry chosen there is no item text to take, and the labels keep the unit they
    // show.
    if (units_->currentIndex() < 0) return;
    const QString u = units_->itemText(units_->currentIndex());
    for (int i = 0; i < 3; ++i) unitLabels_[i]->setText(u);
    // The volume is in the cube of the length unit: "ft" gives "ft3". Only the labels change with
    // the unit; the numbers in the boxes are not converted.
    unitLabels_[3]->setText(u + "3");
}

// Sets what the comment cells offer: for shape 0 the position names from comments_, for the
// cylinder plain text entry. It is run again by SwitchShape for each load and each change of
// shape.
void CDDDTCLocations::ConfigureCommentEditor(int shape)
{
    // One profile changed in place: the grid's profile list does not grow with every load.
    if (shape == 0) {
        grid_->SetControlProfileFlags(commentProfile_, 0x1a);
        // This is a reference into the profile, so clearing it removes the old choices there.
        // Without that, each call would append the names once more.
        auto& items = grid_->GetControlProfileComboItems(commentProfile_);
        items.clear();
        for (const std::string& c : comments_) grid_->AddControlProfileComboItem(commentProfile_, c, 0);
    } else {
        grid_->SetControlProfileFlags(commentProfile_, fl::kTextEditable);
    }
    // The rows are pointed at the profile again after its change, so this has to run when the grid
    // already holds its rows; LoadPage fills the grid first for that.
    for (FLHandle row : Rows(grid_)) grid_->SetItemControlProfile(row, kCommentColumn, commentProfile_);
}

// Makes one shape current: its editor, its boxes and its volume. Hidden boxes keep their text, so
// switching to the other shape and back brings the typed sizes up again. It ends in SetModified,
// which is why LoadPage calls it while changeTracking is off.
void CDDDTCLocations::SwitchShape(int shape)
{
    // Set before RecomputeVolume below, which picks its formula by shape_.
    shape_ = shape;
    volume_->clear();
    ConfigureCommentEditor(shape);
    const bool isBox = shape == 0;
    for (QWidget* w : {static_cast<QWidget*>(widthLabel_), static_cast<QWidget*>(depthLabel_),
                       static_cast<QWidget*>(width_), static_cast<QWidget*>(depth_)})
        w->setVisible(isBox);
    for (QWidget* w : {static_cast<QWidget*>(diameterLabel_), static_cast<QWidget*>(cylHeightLabel_),
                       static_cast<QWidget*>(diameter_), static_cast<QWidget*>(cylHeight_)})
        w->setVisible(!isBox);
    // The cylinder's height is the second row; the box's own height row stays for the box only.
    heightLabel_->setVisible(isBox);
    height_->setVisible(isBox);
    // Only the third unit label goes with the box's height. The first two stay, as both shapes use
    // those rows.
    unitLabels_[2]->setVisible(isBox);
    RecomputeVolume();
    SetModified();
}

void CDDDTCLocations::RecomputeVolume()
{
    // Guards against a call before OnInitDialog has built the size boxes; there is nothing to read
    // from or write to until then.
    if (width_ == nullptr) return;
    double v = 0;
    if (shape_ != 0) {
        const double d = Value(diameter_);
        // Half the diameter squared, times pi and the height: a diameter of 2 and a height of 3
        // give 9.425. The box below multiplies its three sides, so 2, 1.5 and 1 give 3.000.
        v = 3.141592653589793 * (d / 2) * (d / 2) * Value(cylHeight_);
    } else {
        v = Value(width_) * Value(height_) * Value(depth_);
    }
    volume_->setText(QString::fromStdString(Fixed3(v)));
}

void CDDDTCLocations::OnBrowse()
{
    VeskPrompt::FileRequest request;
    request.caption = CaptionText("IDS_CHOOSE_PICTURE", "Choose the picture");
    request.filter = PictureFileFilter();
    QString path;
    // When no file comes back, the path stays as it was and the survey is not marked changed.
    if (!VeskPrompt::Prompt().OpenFile(this, request, path)) return;
    picturePath_->setText(path);
    SetModified();
}

void CDDDTCLocations::OnClearAllComments()
{
    // Only the texts are emptied. The rows must stay, because each stands for the thermocouple at
    // the same position in working_.
    for (FLHandle row : Rows(grid_)) grid_->SetItemText(row, kCommentColumn, "");
    SetModified();
}

double CDDDTCLocations::SizeOf(const QLineEdit* box) const
{
    // The boxes show three decimals: a visit that leaves a size as shown must not store its
    // rounding, or every visit would shorten a size stored with more decimals (a profile or report
    // from elsewhere, a size typed with more).
    const auto loaded = loadedSizes_.find(box);
    // Example: 0.12345 is loaded and shown as "0.123". If the box still reads "0.123", 0.12345 is
    // returned; if it reads "0.124", the typed 0.124 is. A box that the last load did not fill has
    // no entry and is read as typed.
    if (loaded != loadedSizes_.end() && box->text() == loaded->second.first) return loaded->second.second;
    return Value(box);
}

// Judges one size box and returns whether its text was accepted. Accepted text becomes the one to
// fall back to; refused text is replaced by it and reported. With "1.500" accepted last, typing
// "abc" brings "1.500" back.
bool CDDDTCLocations::TakeSize(QLineEdit* box)
{
    // Read as 0, a size of "2,5" reached the report as 0 and the volume with it, without a word.
    const QString typed = box->text();
    // An empty box is accepted too, so a size can be cleared without a message.
    if (typed.isEmpty() || LeadingNumber(typed.toStdString())) {
        takenSizes_[box] = typed;
        return true;
    }
    // Put back first: the message takes the focus, and the box must not be judged again.
    box->setText(takenSizes_[box]);
    // The box's own label names it in the message. The last case takes whatever is not one of the
    // first four, so a sixth size box would need a line here.
    const QLabel* label = box == width_      ? widthLabel_
                          : box == depth_    ? depthLabel_
                          : box == height_   ? heightLabel_
                          : box == diameter_ ? diameterLabel_
                                             : cylHeightLabel_;
    VeskShell::SayNumberNotTaken(this, label->text(), typed);
    return false;
}

std::string CDDDTCLocations::ChannelTip(int line) const
{
    // Grid rows and working_ are in the same order, so the row number is the index. A row outside
    // the list, such as a negative one, gets an empty tip.
    if (line < 0 || line >= static_cast<int>(working_.size())) return {};
    return ChannelTipText(working_[static_cast<std::size_t>(line)].Channel);
}

// Rebuilds the grid with one row for each entry of working_, in the same order. ChannelTip and
// StorePage both pair rows with entries by position, so rows must not be sorted or left out here.
void CDDDTCLocations::FillGrid()
{
    grid_->DeleteAllRows();
    const std::string label = CaptionText("TC_STR_ID", "TC").toStdString();
    for (const Def::Thermocouple& tc : working_) {
        const FLHandle row = grid_->InsertRow(fl::kRoot, fl::kAppend, "");
        grid_->SetItemText(row, kTcColumn, NumberedName(label, tc.SequenceNumber));
        grid_->SetItemText(row, kCommentColumn, tc.PositionComment);
        grid_->SetItemControlProfile(row, kCommentColumn, commentProfile_);
    }
}

// Fills the tab from the survey. The steps depend on each other: the grid rows come before
// SwitchShape, which gives them their editor, and takenSizes_ comes last because it copies the
// finished texts.
void CDDDTCLocations::LoadPage()
{
    // Off while the widgets are filled, since filling them triggers the same signals as an edit by
    // the engineer; it goes on again as the last step.
    changeTracking = false;
    const Def& def = *surveyData_;
    pictureEnabled_->setChecked(def.AppliancePictureEnabled != 0);
    picturePath_->setText(QString::fromStdString(def.AppliancePicture));
    note_->setText(QString::fromStdString(def.PictureNote));
    // Anything but 0 counts as the cylinder, and StorePage writes that back as 1.
    const int shape = def.ApplianceType != 0 ? 1 : 0;
    // Sizes remembered from the previous load must go, or SizeOf could hand back a value of the
    // survey shown before.
    loadedSizes_.clear();
    const auto show = [this](QLineEdit* box, double size) {
        const QString shown = QString::fromStdString(Fixed3(size));
        box->setText(shown);
        loadedSizes_[box] = {shown, size};
    };
    // The three sizes change meaning with the shape: diameter and height for the cylinder; width,
    // height and depth for the box. This is not the order of the box's rows on the tab, and
    // StorePage must use the same one.
    if (shape == 1) {
        show(diameter_, def.Size1);
        show(cylHeight_, def.Size2);
        cylinder_->setChecked(true);
    } else {
        show(width_, def.Size1);
        show(height_, def.Size2);
        show(depth_, def.Size3);
        box_->setChecked(true);
    }
    // The tab edits this working list; the survey's own list stays as it is until StorePage writes
    // the entries back.
    working_ = TabEntries(def.TcList, Def::Thermocouple::TYPE_NORMAL);
    FillGrid();
    SwitchShape(shape);
    SelectUnit(def.DimensionUnit);
    UpdateUnitLabels();
    RecomputeVolume();
    // The texts just loaded count as accepted, so a first refused entry has something to go back
    // to. The hidden shape's boxes are included, as the engineer may switch to them.
    for (const QLineEdit* box : {width_, depth_, height_, diameter_, cylHeight_}) takenSizes_[box] = box->text();
    changeTracking = true;
}

void CDDDTCLocations::StorePage()
{
    // If a size box has the focus, moving it to the grid makes that box emit editingFinished, and
    // TakeSize judges it before the sizes are read.
    grid_->setFocus();
    Def& def = *surveyData_;
    def.AppliancePictureEnabled = pictureEnabled_->isChecked() ? 1 : 0;
    def.AppliancePicture = picturePath_->text().toStdString();
    def.PictureNote = note_->text().toStdString();
    // A tab chosen with the mouse takes no focus: the sizes may not have been judged yet.
    for (QLineEdit* box : shape_ != 0 ? std::vector{diameter_, cylHeight_} : std::vector{width_, height_, depth_})
        TakeSize(box);
    // Only the current shape's sizes are stored. A cylinder has no third size, so Size3 is set to
    // 0 rather than keeping the depth of an earlier box.
    if (shape_ != 0) {
        def.ApplianceType = 1;
        def.Size1 = SizeOf(diameter_);
        def.Size2 = SizeOf(cylHeight_);
        def.Size3 = 0;
    } else {
        def.ApplianceType = 0;
        def.Size1 = SizeOf(width_);
        def.Size2 = SizeOf(height_);
        def.Size3 = SizeOf(depth_);
    }
    def.DimensionUnit = units_->currentText().toStdString();
    const std::vector<FLHandle> rows = Rows(grid_);
    // Row i belongs to working_[i], as FillGrid made them. The loop stops at the shorter of the
    // two, so neither is read past its end.
    for (std::size_t i = 0; i < rows.size() && i < working_.size(); ++i)
        working_[i].PositionComment = grid_->GetItemText(rows[i], kCommentColumn);
    // The normal entries are replaced as a block and go to the end, while entries of other types
    // keep their order in front. With normal N1 and N2 around another X, the list N1, X, N2 is
    // stored as X, N1, N2.
    std::erase_if(def.TcList, [](const Def::Thermocouple& tc) { return tc.Type == Def::Thermocouple::TYPE_NORMAL; });
    def.TcList.insert(def.TcList.end(), working_.begin(), working_.end());
}

}  // namespace VeskWizard
