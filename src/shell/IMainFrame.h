#pragma once
// The main window's service interface; it lives below the order model, in
// src/frame (UMainFrameIntf.h), so that the order layer can name it.
#include "UMainFrameIntf.h"
