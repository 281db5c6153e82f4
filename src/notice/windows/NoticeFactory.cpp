/*
 * Builds the break notice with null for the desktop notice, passing only the window maker.
 */
#include "notice/NoticeFactory.h"

#include "notice/NoticeChooser.h"
#include "notice/NoticeWindow.h"

std::unique_ptr<BreakNotice> makeBreakNotice()
{
    return std::make_unique<NoticeChooser>(nullptr, [] { return new NoticeWindow; });
}
