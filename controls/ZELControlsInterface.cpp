/*
 * Asks for the prefixed form only once the condition holds something.
 */
#include "controls/ZELControlsInterface.h"

void AppendControlClause(QString& clause, IZELFilterControl& control) {
    if (clause.isEmpty())
        clause = control.GetClause(false);
    else
        clause += control.GetClause(true);
}
