#pragma once
// What the main window asks of a step's or popup's controller; it lives
// below the order model, in src/frame (UMainControllerIntf.h).
#include "UMainControllerIntf.h"
