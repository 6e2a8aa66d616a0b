// One application and one prepared temporary data folder for the shell tests.
#include "ShellFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <utility>

#include "Localization/Localization.h"
#include "VeskDb/VeskDb.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskShell/MainFrame.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/VeskApp.h"

#if defined(VESK_SHELL_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#define VESK_TESTS_READ_X 1
#endif

namespace ShellTest {

namespace {

// A second language in the lexicon copy, so a switch of language shows on screen.
void AddGermanTexts(const std::string& lexicon)
{
    // The ASSERT leaves only this void function when the lexicon cannot be opened; the caller
    // carries on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(lexicon.c_str(), &db), SQLITE_OK);
    // Every row first gets its English text as the German one, then three rows get words of their
    // own. A test that switches to German can therefore look for a change only at NAVIGATION,
    // REPORTS and SETPOINT_NO_VALUE.
    const char* sql =
        "ALTER TABLE UI ADD COLUMN German TEXT;"
        "UPDATE UI SET German = English;"
        "UPDATE UI SET German = 'Navigationsbereich' WHERE Control_ID = 'NAVIGATION';"
        "UPDATE UI SET German = 'Berichte' WHERE Control_ID = 'REPORTS';"
        "UPDATE UI SET German = 'Der Sollwert hat keinen Wert, also keine Toleranz' "
        "WHERE Control_ID = 'SETPOINT_NO_VALUE';";
    char* error = nullptr;
    // Execution stops at the first failing statement. The message is SQLite's own allocation, so
    // it goes back through sqlite3_free, which accepts null.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Owns the temporary folder for the whole process: the constructor fills it and points the
// environment variables into it, the destructor deletes it with everything below it.
struct Environment {
    Environment()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/vesk_shell_tests_XXXXXX";
        root = mkdtemp(pattern);
        data = root + "/data";
        setenv("VESK_DATA_DIR", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        std::string problem;
        // The folder must be prepared before the German texts are added, since they go into its
        // Lexicon.mdb. A failure is recorded without throwing, so construction still finishes.
        if (!VeskShell::PrepareDataFolder(data, VESK_BIN_DIR, problem)) ADD_FAILURE() << problem;
        AddGermanTexts(data + "/Lexicon.mdb");
    }
    ~Environment()
    {
        // With an error code remove_all reports trouble instead of throwing, which must not happen
        // in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
    std::string data;
};

Environment& Env()
{
    // Built on the first call, whichever helper makes it, and destroyed at process exit.
    static Environment environment;
    return environment;
}

}  // namespace

// The guard thread calls Release itself once the limit has passed, so a test whose action blocks
// on the hold cannot hang forever. The thread uses the other members at once, so they must be
// initialised before guard_.
OutsideHold::OutsideHold(std::function<void()> letGo, std::chrono::milliseconds limit)
    : letGo_(std::move(letGo)), guard_([this, limit] {
          {
              // The inner block gives the mutex back before Release takes it again; a std::mutex
              // locked twice by one thread would deadlock. The predicate also covers a release
              // that came before the wait began.
              std::unique_lock<std::mutex> hold(lock_);
              released_.wait_for(hold, limit, [this] { return !held_; });
          }
          Release();
      })
{
}

OutsideHold::~OutsideHold()
{
    // Releasing first wakes the guard, so the join does not sit out the rest of the limit.
    Release();
    guard_.join();
}

// May be called from the test, the guard and the destructor; held_ lets only the first call run
// letGo_. It runs under the lock, so a second caller returns only after it has finished, and
// letGo_ must not call Held or Release.
void OutsideHold::Release()
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (!held_) return;
    held_ = false;
    letGo_();
    released_.notify_all();
}

bool OutsideHold::Held()
{
    const std::lock_guard<std::mutex> hold(lock_);
    return held_;
}

// Polls every 20 ms from the event loop, so it also works while a dialog runs a loop of its own
// inside the call under test.
CancelWhenShown::CancelWhenShown() : look_(std::make_unique<QTimer>())
{
    QObject::connect(look_.get(), &QTimer::timeout, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(w);
            auto* cancel = dialog != nullptr ? dialog->findChild<QPushButton*>() : nullptr;
            // A dialog that is hidden or whose button is still disabled is left for a later tick.
            // After one click clicked_ turns every further tick into a no-op.
            if (clicked_ || dialog == nullptr || !dialog->isVisible() || cancel == nullptr || !cancel->isEnabled()) continue;
            QTest::mouseClick(cancel, Qt::LeftButton);
            clicked_ = true;
        }
    });
    look_->start(20);
}

CancelWhenShown::~CancelWhenShown() = default;

// True only if the event loop ran a timer while the action was still waiting on the hold. An
// action that blocks the loop stays stuck until the guard lets go after 30 seconds, and the answer
// is false. An action that ends before the 200 ms timer fires gives false too.
bool KeepsAnsweringWhileWaiting(QObject* context, const std::function<void()>& letGo,
                                const std::function<void()>& action)
{
    OutsideHold hold(letGo, std::chrono::seconds(30));
    bool answered = false;
    // A timer of this scope: one that had not fired when the action ended never fires later.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, context, [&] {
        // Read before the release, which would make it false every time.
        answered = hold.Held();
        hold.Release();
    });
    timer.start(200);
    action();
    return answered;
}

bool LooksLikeKey(const QString& text)
{
    // Needs at least one underscore: SETPOINT_NO_VALUE matches, also in the middle of a sentence,
    // while REPORTS alone does not.
    static const QRegularExpression key(QStringLiteral("\\b[A-Z][A-Z0-9]*(_[A-Z0-9]+)+\\b"));
    return key.match(text).hasMatch();
}

QApplication& App()
{
    // The environment variables must be set before the QApplication is constructed.
    Env();
    // The offscreen screen is 800 x 600 unless told otherwise, smaller than the window the pages
    // are laid out for: the tests see a desktop screen. A test run on a screen of its own names
    // it in the platform's options.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        // Runs once: the variable is changed below, so a later call no longer finds plain
        // "offscreen". The temporary stream closes at the end of its statement, so the file is
        // complete before Qt reads it.
        const std::string screens = Env().root + "/screens.json";
        std::ofstream(screens) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                                  R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + screens.c_str());
    }
    // Never destroyed: Qt's own globals go away at exit in an order a static object would outlive.
    static int argc = 1;
    // QApplication keeps a reference to argc and the argv pointers for its whole life, hence the
    // statics.
    static char name[] = "vesk_shell_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

const std::string& DataFolder() { return Env().data; }

ShownFrame FrameOnScreen(QWidget* window)
{
    // Qt's own view is the answer wherever the X server cannot be asked or does not reply.
    ShownFrame shown{window->frameGeometry(), window->frameGeometry() != window->geometry()};
#if defined(VESK_TESTS_READ_X)
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* x = x11 != nullptr ? x11->connection() : nullptr;
    // internalWinId gives 0 for a widget without a native window, where winId would create one.
    if (x == nullptr || window->internalWinId() == 0) return shown;
    const auto own = static_cast<xcb_window_t>(window->internalWinId());
    const auto free = [](void* reply) { std::free(reply); };
    xcb_window_t outer = own;
    // Climbs to the ancestor directly below the root, which is the window manager's frame if it
    // has reparented the window. For a client inside one frame, the first round moves to the frame
    // and the second stops at the root. The limit bounds the climb.
    for (int depth = 0; depth < 16; ++depth) {
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(free)> tree(
            xcb_query_tree_reply(x, xcb_query_tree(x, outer), nullptr), free);
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) break;
        outer = tree->parent;
    }
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(free)> at(
        xcb_get_geometry_reply(x, xcb_get_geometry(x, outer), nullptr), free);
    if (!at) return shown;
    const double ratio = window->devicePixelRatioF();
    const auto logical = [ratio](int pixels) { return static_cast<int>(std::lround(pixels / ratio)); };
    // X reports a size without the border, so both sides are added: 800 wide with a border of 1
    // gives 802, or 401 logical at a ratio of 2.
    const int border = 2 * at->border_width;
    shown.outer = QRect(logical(at->x), logical(at->y), logical(at->width + border), logical(at->height + border));
    // Framed once the window manager has told its frame and drawn it that size: while it frames the
    // window, its frame window passes through sizes of its own, on the screen or not.
    static constexpr char name[] = "_NET_FRAME_EXTENTS";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(free)> atom(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 1, sizeof name - 1, name), nullptr), free);
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(free)> client(
        xcb_get_geometry_reply(x, xcb_get_geometry(x, own), nullptr), free);
    // From here on the outer rectangle is already the X server's; only framed still falls back to
    // Qt's view.
    if (outer == own || !atom || atom->atom == XCB_ATOM_NONE || !client) return shown;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(free)> extents(
        xcb_get_property_reply(x, xcb_get_property(x, 0, own, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr), free);
    // Four 32-bit values make the 16 bytes; anything else would be read past its end below.
    if (!extents || extents->format != 32 || xcb_get_property_value_length(extents.get()) != 16) return shown;
    // Left, right, top, bottom.
    const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
    // Compared in device pixels on both sides. A client of 800 x 600 with extents 1, 1, 30, 1
    // counts as framed when the outer window is 802 x 631.
    shown.framed = at->width == client->width + sides[0] + sides[1] && at->height == client->height + sides[2] + sides[3];
#endif
    return shown;
}

// The WCAG contrast ratio, from 1 for equal colours to 21 for black on white, (1 + 0.05) / (0 +
// 0.05). The order of the colours does not matter and alpha is ignored.
double Contrast(const QColor& first, const QColor& second)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double a = luminance(first), b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QPalette DarkDesktop()
{
    const QColor window(0x31, 0x36, 0x3b), base(0x1b, 0x1e, 0x20), text(0xfc, 0xfc, 0xfc), faint(0x6e, 0x71, 0x75);
    QPalette dark(window, window);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText,
                                           QPalette::HighlightedText, QPalette::BrightText})
        dark.setColor(role, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, QColor(0x23, 0x26, 0x29));
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    dark.setColor(QPalette::Link, QColor(0x1d, 0x99, 0xf3));
    dark.setColor(QPalette::PlaceholderText, faint);
    // Must follow the loop above, because setColor without a group writes the disabled group as
    // well.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, faint);
    return dark;
}

// The widgets hear of the change through posted events, as they do from a desktop.
DesktopPalette::DesktopPalette(const QPalette& desktop) : before_(App().palette())
{
    QApplication::setPalette(desktop);
    QCoreApplication::processEvents();
}

DesktopPalette::~DesktopPalette()
{
    // Puts back what was there at construction, so nested instances have to end in reverse order.
    QApplication::setPalette(before_);
    QCoreApplication::processEvents();
}

namespace {

// Runs `sql` on the data folder's lexicon with `bind` filling its parameters, once a row of
// `rows`; SQLITE_OK when every row was written.
int OnLexicon(const std::string& sql, std::size_t rows, const std::function<void(sqlite3_stmt*, std::size_t)>& bind)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open((DataFolder() + "/Lexicon.mdb").c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    // A failed prepare leaves the statement null, the loop is skipped, and finalize accepts null.
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    for (std::size_t row = 0; rc == SQLITE_OK && row < rows; ++row) {
        bind(statement, row);
        // The error is read before the reset. The first failing row ends the loop, but rows
        // written before it stay. An UPDATE that matches no row still counts as written.
        rc = sqlite3_step(statement) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rc;
}

}  // namespace

ReportLanguageTexts::ReportLanguageTexts(std::string language,
                                         const std::vector<std::pair<std::string, std::string>>& texts)
    : language_(std::move(language))
{
    // Fails harmlessly when an earlier test of the process added the column.
    OnLexicon("ALTER TABLE Report ADD COLUMN \"" + language_ + "\" TEXT;", 1, [](sqlite3_stmt*, std::size_t) {});
    for (const auto& text : texts) keys_.push_back(text.first);
    // A column name cannot be a bound parameter, so the language is spliced in as a quoted
    // identifier; texts and keys are bound.
    ok_ = OnLexicon("UPDATE Report SET \"" + language_ + "\" = ?1 WHERE Str_Code = ?2;", texts.size(),
                    [&texts](sqlite3_stmt* statement, std::size_t row) {
                        sqlite3_bind_text(statement, 1, texts[row].second.c_str(), -1, SQLITE_TRANSIENT);
                        sqlite3_bind_text(statement, 2, texts[row].first.c_str(), -1, SQLITE_TRANSIENT);
                    }) == SQLITE_OK;
}

ReportLanguageTexts::~ReportLanguageTexts()
{
    // The program leaves the language before its texts are cleared. The column itself remains,
    // with NULL in the rows this object wrote.
    Localization::GetInst()->SetLanguage("English");
    OnLexicon("UPDATE Report SET \"" + language_ + "\" = NULL WHERE Str_Code = ?1;", keys_.size(),
              [this](sqlite3_stmt* statement, std::size_t row) {
                  sqlite3_bind_text(statement, 1, keys_[row].c_str(), -1, SQLITE_TRANSIENT);
              });
}

void CloseMainWindow(CMainFrame* frame)
{
    if (frame == nullptr) return;
    Messages answers;
    // The first question asked while closing gets No, any later one Ok, so no message box waits
    // for a user. The answers stay in force until the function returns.
    answers.answers = {QMessageBox::No};
    frame->close();
    delete frame;
    VeskDb::DbInit(DataFolder());
}

namespace {

// Answers through the program's one prompt layer from the fixture's own lists, which a test may
// fill after the fixture is made.
class RecordingPrompt : public VeskPrompt::CScriptedPrompt {
public:
    explicit RecordingPrompt(Messages& owner) : owner_(owner) {}
    // Takes answers from the front: with No and Yes listed, the third message gets Ok. Key and
    // text are recorded in step, so equal indexes belong to the same message.
    QMessageBox::StandardButton Message(QWidget*, const VeskPrompt::MessageRequest& request) override
    {
        owner_.keys.push_back(request.key);
        owner_.texts.push_back(request.text);
        if (owner_.answers.empty()) return QMessageBox::Ok;
        const auto answer = static_cast<QMessageBox::StandardButton>(owner_.answers.front());
        owner_.answers.erase(owner_.answers.begin());
        return answer;
    }

private:
    // Refers to the Messages object that owns this prompt through scope_, so that object must stay
    // at its address.
    Messages& owner_;
};

}  // namespace

Messages::Messages() : scope_(std::make_unique<VeskPrompt::ScopedPrompt>(std::make_unique<RecordingPrompt>(*this))) {}

Messages::~Messages() = default;

}  // namespace ShellTest

void PrintTo(Step step, std::ostream* out)
{
    // GoogleTest finds PrintTo by the namespace of its argument, so this stands outside ShellTest.
    // A value without a row still prints its number, such as "no step (7)".
    const StepRow* row = Steps::Find(step);
    *out << (row != nullptr ? row->name : "no step") << " (" << static_cast<int>(step) << ")";
}
