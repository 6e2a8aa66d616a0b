// Date pickers that may be "not set": a date the survey does not have shows so, never as today.
#pragma once

#include <QDateTime>

class QDateTimeEdit;

namespace VeskShell {

// The earliest date a picker that may be "not set" offers: on it the picker shows its special
// value text ("Not set") and means not set.
const QDateTime& NotSetTime();
// Makes `picker` one that may be not set: its earliest date is NotSetTime(), and while it is not
// set its calendar opens on today's month rather than decades back. Nothing is chosen by that.
void AllowNotSet(QDateTimeEdit* picker);

}  // namespace VeskShell
