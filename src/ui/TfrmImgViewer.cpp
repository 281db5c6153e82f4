#include "TfrmImgViewer.h"
