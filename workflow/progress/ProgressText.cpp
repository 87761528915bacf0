/*
 * Words the time left from whole seconds, cutting what does not fit and never rounding up: 3725 s
 * gives "1 h 02 min".
 */
#include "workflow/progress/ProgressText.h"

#include <cstdio>

std::string ProgressText::timeLeft(const OperationProgress& progress) {
    const int seconds = progress.secondsLeft;
    // At 100 the 0 seconds set by finish() would otherwise read "0 s".
    if (seconds < 0 || progress.percent >= 100)
        return {};
    char text[64];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%d s", seconds);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%d min %02d s", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%d h %02d min", seconds / 3600, seconds / 60 % 60);
    return std::string("Temps restant : ") + text;
}
