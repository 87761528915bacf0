#include "controls/ZELCheckBox.h"

TZELCheckBox::TZELCheckBox(QWidget* parent) : QCheckBox(parent) {}

QString TZELCheckBox::GetClause(bool withAnd) {
    if (!isOwnEnabled())
        return {};
    const QString clause = isCheckedState() ? sqlClauseTrue_ : sqlClauseFalse_;
    if (!clause.isEmpty() && withAnd)
        return QStringLiteral(" and (") + clause + QStringLiteral(") ");
    return clause;
}

void TZELCheckBox::AppendClause(QString& clause) {
    AppendControlClause(clause, *this);
}

QString TZELCheckBox::GetLabelText(const QString& suffix) {
    if (!isOwnEnabled() || !isCheckedState() || text().isEmpty())
        return {};
    return text() + suffix;
}

bool TZELCheckBox::isCheckedState() const {
    return checkState() == Qt::Checked;
}

// The box's own setting: a box inside a disabled group still filters, as
// isEnabled() would say otherwise.
bool TZELCheckBox::isOwnEnabled() const {
    return !testAttribute(Qt::WA_ForceDisabled);
}
