// Date pickers that may be "not set".
#include "VeskShell/NotSetDate.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QEvent>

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

}  // namespace

void AllowNotSet(QDateTimeEdit* picker)
{
    picker->setMinimumDateTime(NotSetTime());
    new NotSetOpensOnToday(picker);
}

}  // namespace VeskShell
