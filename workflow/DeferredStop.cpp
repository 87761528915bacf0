/*
 * Turns a stop request into a lasting flag, which stopIfNoted() later throws.
 */
#include "workflow/DeferredStop.h"

bool DeferredStop::note() {
    if (noted_ || !cancel_.requested())
        return false;
    noted_ = true;
    return true;
}

void DeferredStop::stopIfNoted() const {
    if (noted_)
        cancel_.stop();
}
