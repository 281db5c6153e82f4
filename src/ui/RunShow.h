#pragma once

#include "FolderListing.h"

class TqzPrjInfo;

// Runs one show: creates the show window, shows it unless the show has already ended (its
// gauge can fill during the first walk), waits until it ends and destroys it.
void RunShow(TqzPrjInfo &info, FolderLister lister = listFolder);
