#include "controls/ZELCheckBox.h"

TZELCheckBox::TZELCheckBox(QWidget* parent) : QCheckBox(parent) {}

QString TZELCheckBox::GetClause(bool WithAnd) {
    if (!isOwnEnabled())
        return {};
    const QString clause = isCheckedState() ? FSQLclauseTrue : FSQLclauseFalse;
    if (!clause.isEmpty() && WithAnd)
        return QStringLiteral(" and (") + clause + QStringLiteral(") ");
    return clause;
}

void TZELCheckBox::AppendClause(QString& Clause) {
    AppendControlClause(Clause, *this);
}

QString TZELCheckBox::GetLabelText(const QString& Suffix) {
    if (!isOwnEnabled() || !isCheckedState() || text().isEmpty())
        return {};
    return text() + Suffix;
}

bool TZELCheckBox::isCheckedState() const {
    return checkState() == Qt::Checked;
}

// The box's own setting: a box inside a disabled group still filters, as
// isEnabled() would say otherwise.
bool TZELCheckBox::isOwnEnabled() const {
    return !testAttribute(Qt::WA_ForceDisabled);
}
