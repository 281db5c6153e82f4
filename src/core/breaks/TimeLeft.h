#pragma once

#include <QString>

// How the break windows say the time left: "m:ss", minutes not wrapped into hours (a
// 90-minute break reads "90:00"), never below "0:00".
namespace TimeLeft {

QString text(qint64 seconds);

} // namespace TimeLeft
