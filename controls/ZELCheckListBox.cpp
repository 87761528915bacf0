/*
 * Copies the widget's items into a CheckListContent and lets the list builder's functions pick
 * texts or identifiers from it by check state. Each getter takes a new copy, so its result
 * reflects the boxes as they are at the call and nothing has to be updated when the user ticks
 * one.
 */
#include "controls/ZELCheckListBox.h"

TZELCheckListBox::TZELCheckListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QListWidgetItem* TZELCheckListBox::AddCheckItem(const QString& text) {
    // Giving the list as parent inserts the item and makes the list its owner.
    auto* item = new QListWidgetItem(text, this);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

const QStringList& TZELCheckListBox::GetCheckedItems() {
    checkedItems_ = itemTexts(Content(), true);
    return checkedItems_;
}

const QStringList& TZELCheckListBox::GetUncheckedItems() {
    uncheckedItems_ = itemTexts(Content(), false);
    return uncheckedItems_;
}

const QStringList& TZELCheckListBox::GetCheckedIdentifiers() {
    checkedIdentifiers_ = itemIdentifiers(Content(), true);
    return checkedIdentifiers_;
}

const QStringList& TZELCheckListBox::GetUncheckedIdentifiers() {
    uncheckedIdentifiers_ = itemIdentifiers(Content(), false);
    return uncheckedIdentifiers_;
}

bool TZELCheckListBox::AllChecked() {
    // An empty list without identifiers gives true, as 0 equals 0; two checked items against three
    // identifiers give false.
    return GetCheckedIdentifiers().size() == identifiers_.size();
}

CheckListContent TZELCheckListBox::Content() const {
    CheckListContent content;
    for (int i = 0; i < count(); ++i) {
        content.texts.append(item(i)->text());
        content.checked.append(isItemChecked(i));
    }
    content.identifiers = identifiers_;
    return content;
}

void TZELCheckListBox::CheckAll() {
    setEveryCheckState(Qt::Checked);
}

void TZELCheckListBox::UnCheckAll() {
    setEveryCheckState(Qt::Unchecked);
}

bool TZELCheckListBox::isItemChecked(int index) const {
    return item(index)->checkState() == Qt::Checked;
}

void TZELCheckListBox::setEveryCheckState(Qt::CheckState state) {
    for (int i = 0; i < count(); ++i)
        item(i)->setCheckState(state);
}
