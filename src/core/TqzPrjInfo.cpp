#include "TqzPrjInfo.h"

TqzPrjInfo *PrjInfo = nullptr;

QString TqzPrjInfo::VersionText()
{
    // The build number (fourth part of the project version) is not shown.
    return QStringLiteral("%1.%2 release %3")
        .arg(PALVORA_VERSION_MAJOR)
        .arg(PALVORA_VERSION_MINOR)
        .arg(PALVORA_VERSION_RELEASE);
}

QString TqzPrjInfo::TitleText()
{
    return QStringLiteral("Palvora ") + VersionText();
}
