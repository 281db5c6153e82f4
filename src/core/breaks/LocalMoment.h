#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

// The moment a wall-clock time on a given day is reached in a zone, as a person reads it off
// the clock on the wall. In the hour a daylight-saving change repeats, the first of the two;
// in the hour it skips, the first minute that exists after the gap. Pauses "until tomorrow"
// and working hours both reckon their edges this way, so they agree on every clock change.
QDateTime firstLocalMoment(QDate date, QTime time, const QTimeZone &zone);
