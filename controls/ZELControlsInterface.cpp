#include "controls/ZELControlsInterface.h"

void AppendControlClause(QString& Clause, IZELFilterControl& Control) {
    if (Clause.isEmpty())
        Clause = Control.GetClause(false);
    else
        Clause += Control.GetClause(true);
}
