// The operations of IMainFrame, listed in src/frame (UMainFrameIntfOps.h).
// No include guard: the includer defines KIOSK_MAINFRAME_OP first.
#include "UMainFrameIntfOps.h"
