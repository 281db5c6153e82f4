#pragma once

// "Run program at startup", the settings window's check box: one class per system, with the
// same members for the box to use.
//
//     AutostartEntry entry;        // this user's entry, for the running executable
//     entry.isEnabled();           // the program starts at login
//     entry.apply(checked);        // writes or removes the entry; throws PalvoraError with
//                                  // "Failed to set data for 'Palvora'" or, when something
//                                  // else stands where the entry goes (left alone),
//                                  // "Invalid data type for 'Palvora'"
//
// Linux: the per-user XDG autostart entry (XdgAutostart). Windows: the per-user Run value in
// the registry (RunKeyAutostart).
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/windows/RunKeyAutostart.h"
using AutostartEntry = RunKeyAutostart;
#else
#include "platform/linux/XdgAutostart.h"
using AutostartEntry = XdgAutostart;
#endif
