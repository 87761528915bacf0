#pragma once

#include "controls/ZELControlsInterface.h"

#include <QCheckBox>
#include <QString>

// A check box that is a filter control: SQLclauseTrue is its clause while it
// is checked, SQLclauseFalse while it is not (a grayed box counts as not
// checked). A box whose own enabled property is off contributes nothing.
// Both clauses can be set in a .ui file, where the box is promoted from
// QCheckBox with the header "ZELCheckBox.h".
class TZELCheckBox : public QCheckBox, public IZELFilterControl {
    Q_OBJECT
    Q_PROPERTY(QString SQLclauseTrue READ SQLclauseTrue WRITE setSQLclauseTrue)
    Q_PROPERTY(QString SQLclauseFalse READ SQLclauseFalse WRITE setSQLclauseFalse)

public:
    explicit TZELCheckBox(QWidget* parent = nullptr);

    QString SQLclauseTrue() const { return sqlClauseTrue_; }
    void setSQLclauseTrue(const QString& clause) { sqlClauseTrue_ = clause; }
    QString SQLclauseFalse() const { return sqlClauseFalse_; }
    void setSQLclauseFalse(const QString& clause) { sqlClauseFalse_ = clause; }

    QString GetClause(bool withAnd) override;
    void AppendClause(QString& clause) override;
    QString GetLabelText(const QString& suffix) override;

private:
    bool isCheckedState() const;
    bool isOwnEnabled() const;

    QString sqlClauseTrue_;
    QString sqlClauseFalse_;
};
