#pragma once

#include "workflow/progress/OperationProgress.h"

#include <string>

// How the window and the command line word a progress.
namespace ProgressText {

// "Temps restant : 45 s", "... 2 min 05 s", "... 1 h 02 min"; empty while
// the time left is not known.
std::string timeLeft(const OperationProgress& progress);

} // namespace ProgressText
