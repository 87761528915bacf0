#pragma once

// How far an operation has come, as the window and the command line show it.
struct OperationProgress {
    // 0 to 100; never goes back, 100 only once the operation has finished.
    // -1 when nothing tells how far it is (an indeterminate bar).
    int percent = -1;
    // -1 until the first seconds have given a rate to go by.
    int secondsLeft = -1;

    bool operator==(const OperationProgress&) const = default;
};
