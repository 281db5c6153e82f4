#pragma once

#include <QIcon>

// The tray's look while breaks are paused: `normal` greyed and faded, with a pause badge (two
// bars on a dark disc) in its lower right corner, so that a glance at the tray tells that no
// break is coming. Made at the sizes trays ask for.
QIcon PausedIcon(const QIcon &normal);
