/*
 * Copies Qt's current local date and time into a std::tm, field by field.
 */
#include "ui/local_clock.h"

#include <QDateTime>

namespace tessaly::ui {

std::tm local_now() {
    const QDateTime now = QDateTime::currentDateTime();
    std::tm tm{};
    tm.tm_year = now.date().year() - 1900;
    tm.tm_mon = now.date().month() - 1;
    tm.tm_mday = now.date().day();
    tm.tm_hour = now.time().hour();
    tm.tm_min = now.time().minute();
    tm.tm_sec = now.time().second();
    // Qt counts Monday 1 to Sunday 7, so modulo 7 turns Sunday into 0.
    tm.tm_wday = now.date().dayOfWeek() % 7;
    tm.tm_yday = now.date().dayOfYear() - 1;
    tm.tm_isdst = -1;
    return tm;
}

}  // namespace tessaly::ui
