#pragma once

#include "core/walk/FolderListing.h"
#include "show/ShowRequest.h"

#include <functional>

class TfrmImgViewer;
class TqzPrjInfo;

// Show mode: starts one show and runs the application's event loop (QCoreApplication::exec)
// until the show has ended, then returns. The entry calls it where it would call app.exec().
// Called while an event loop already runs, it starts the show like StartPreviewShow and
// returns at once instead of turning a loop inside that loop.
// Both take the user's one break (BreakGuard) for the show's length: while another break is on
// the screen, RunShow shows nothing and returns, and StartPreviewShow brings that break to the
// front, returns null and still lets `finished` run.
// `request` is what the resident program asked of this break (a short break, a postpone to
// offer); what it could not read is said in one line on stderr, and the break comes anyway.
// The Postpone button tells the resident copy through its InstanceGuard.
void RunShow(TqzPrjInfo &info, const ShowRequest &request = {}, FolderLister lister = listFolder);

// Starts a show inside a running program and returns at once; the window deletes itself
// when the show ends, then `finished` runs.
TfrmImgViewer *StartPreviewShow(TqzPrjInfo &info, std::function<void()> finished,
                                FolderLister lister = listFolder);
