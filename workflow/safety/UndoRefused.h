#pragma once

#include "workflow/OperationCancelled.h"

// An undo not done because the database has been used since its last
// restore, and nobody said to replace it all the same: nothing changed.
class UndoRefused : public OperationCancelled {
public:
    using OperationCancelled::OperationCancelled;
};
