// Date pickers that may be "not set".
#include "VeskShell/NotSetDate.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>

namespace VeskShell {

const QDateTime& NotSetTime()
{
    static const QDateTime t(QDate(1971, 1, 1), QTime(0, 0));
    return t;
}

namespace {

// Opens the calendar of a date picker left "not set" on today's month: the picker's own value, the
// earliest date it offers, is decades away from any date wanted. Nothing is chosen.
class NotSetOpensOnToday : public QObject {
public:
    explicit NotSetOpensOnToday(QDateTimeEdit* picker) : QObject(picker), picker_(picker)
    {
        picker->calendarWidget()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && picker_->dateTime() <= NotSetTime()) {
            const QDate today = QDate::currentDate();
            picker_->calendarWidget()->setCurrentPage(today.year(), today.month());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDateTimeEdit* picker_;
};

// Tab leaves a picker showing "Not set" for the next field, as it leaves any other. Qt's picker
// steps Tab through the date's sections, and the special text has none to step to, so Tab and
// Shift+Tab stayed in the picker for good.
class NotSetLetsTabOut : public QObject {
public:
    explicit NotSetLetsTabOut(QDateTimeEdit* picker) : QObject(picker), picker_(picker)
    {
        picker->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == picker_ && event->type() == QEvent::KeyPress && picker_->dateTime() <= NotSetTime()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            const bool backward = key->key() == Qt::Key_Backtab ||
                                  (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
            if ((forward || backward) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                return MoveFocus(forward);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool MoveFocus(bool forward)
    {
        for (QWidget* next = forward ? picker_->nextInFocusChain() : picker_->previousInFocusChain(); next != picker_;
             next = forward ? next->nextInFocusChain() : next->previousInFocusChain()) {
            if (picker_->isAncestorOf(next) || next->focusProxy() != nullptr) continue;
            if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
                next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        return false;
    }

    QDateTimeEdit* picker_;
};

}  // namespace

void AllowNotSet(QDateTimeEdit* picker)
{
    picker->setMinimumDateTime(NotSetTime());
    new NotSetOpensOnToday(picker);
    new NotSetLetsTabOut(picker);
}

}  // namespace VeskShell
