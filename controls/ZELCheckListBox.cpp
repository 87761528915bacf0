#include "controls/ZELCheckListBox.h"

TZELCheckListBox::TZELCheckListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QListWidgetItem* TZELCheckListBox::AddCheckItem(const QString& Text) {
    auto* item = new QListWidgetItem(Text, this);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

const QStringList& TZELCheckListBox::GetCheckedItems() {
    FCheckedItems = ItemTexts(Content(), true);
    return FCheckedItems;
}

const QStringList& TZELCheckListBox::GetUncheckedItems() {
    FUncheckedItems = ItemTexts(Content(), false);
    return FUncheckedItems;
}

const QStringList& TZELCheckListBox::GetCheckedIdentifiers() {
    FCheckedIdentifiers = ItemIdentifiers(Content(), true);
    return FCheckedIdentifiers;
}

const QStringList& TZELCheckListBox::GetUncheckedIdentifiers() {
    FUncheckedIdentifiers = ItemIdentifiers(Content(), false);
    return FUncheckedIdentifiers;
}

bool TZELCheckListBox::AllChecked() {
    return GetCheckedIdentifiers().size() == FIdentifiers.size();
}

CheckListContent TZELCheckListBox::Content() const {
    CheckListContent content;
    for (int i = 0; i < count(); ++i) {
        content.Texts.append(item(i)->text());
        content.Checked.append(isItemChecked(i));
    }
    content.Identifiers = FIdentifiers;
    return content;
}

void TZELCheckListBox::CheckAll() {
    setEveryCheckState(Qt::Checked);
}

void TZELCheckListBox::UnCheckAll() {
    setEveryCheckState(Qt::Unchecked);
}

bool TZELCheckListBox::isItemChecked(int Index) const {
    return item(Index)->checkState() == Qt::Checked;
}

void TZELCheckListBox::setEveryCheckState(Qt::CheckState State) {
    for (int i = 0; i < count(); ++i)
        item(i)->setCheckState(State);
}
