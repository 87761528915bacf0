#pragma once

#include <QString>

// A control that turns its state into a fragment of an SQL search condition
// (its clause) and a readable description of its filter (its label text).
// A reference to this interface never owns the control: the form that holds
// the control destroys it, and the reference must not outlive it.
class IZELFilterControl {
public:
    // The clause; when withAnd is true and the clause is not empty it comes
    // with a prefix that joins it to what precedes with "and".
    virtual QString GetClause(bool withAnd) = 0;
    // Adds this control's contribution to the condition being built.
    virtual void AppendClause(QString& clause) = 0;
    // The description of the filter followed by suffix, or empty.
    virtual QString GetLabelText(const QString& suffix) = 0;

protected:
    IZELFilterControl() = default;
    IZELFilterControl(const IZELFilterControl&) = default;
    IZELFilterControl& operator=(const IZELFilterControl&) = default;
    ~IZELFilterControl() = default;
};

// The first non-empty contribution stands bare; later ones carry their own
// "and" prefix, so a control with an empty clause leaves clause as it was.
void AppendControlClause(QString& clause, IZELFilterControl& control);
