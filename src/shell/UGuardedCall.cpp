/*
 * Passes caught handler errors to the main window, keeping IMainFrame's definition out of the
 * header's templates.
 */
#include "UGuardedCall.h"

#include "IMainFrame.h"

void GuardedCallError(IMainFrame* main, const std::exception& e)
{
    if (main)
        main->ShowEx(e, nullptr);
}
