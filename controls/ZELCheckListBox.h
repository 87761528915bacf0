#pragma once

#include "controls/SqlListBuilder.h"

#include <QListWidget>
#include <QStringList>

// A list of checkable items that keeps one identifier per item, by position:
// entry i of Identifiers belongs to item i, so the items must not be
// reordered once identifiers are set. An item counts as checked only when its
// state is Qt::Checked; a grayed item (Qt::PartiallyChecked) does not.
//
// The four Get... operations refill a list that the box owns and return it;
// the next call of the same operation refills the same list.
class TZELCheckListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TZELCheckListBox(QWidget* parent = nullptr);

    // Adds an unchecked item with a check box; its identifier is the caller's
    // to append to Identifiers.
    QListWidgetItem* AddCheckItem(const QString& text);

    QStringList& Identifiers() { return identifiers_; }
    const QStringList& Identifiers() const { return identifiers_; }

    const QStringList& GetCheckedItems();
    const QStringList& GetUncheckedItems();
    // These two throw Exception when an item in the wanted state has no identifier.
    const QStringList& GetCheckedIdentifiers();
    const QStringList& GetUncheckedIdentifiers();
    // As many identifiers checked as there are identifiers.
    bool AllChecked();

    // The items as the SQL list builder sees them.
    CheckListContent Content() const;

public slots:
    void CheckAll();
    void UnCheckAll();

protected:
    bool isItemChecked(int index) const;

private:
    void setEveryCheckState(Qt::CheckState state);

    QStringList checkedItems_;
    QStringList uncheckedItems_;
    QStringList checkedIdentifiers_;
    QStringList uncheckedIdentifiers_;
    QStringList identifiers_;
};
