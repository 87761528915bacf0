/*
 * Fills the check list from a dataset's records, then turns the checked items into a condition or
 * a label. The load methods differ in whether the dataset is reopened and whether the check field
 * is replaced; FillFromDataSet does the work for all of them. It adds the none item first and then
 * one item and one identifier per record, which keeps the positions aligned for the clause.
 */
#include "controls/ZELDatasetCheckListBox.h"

TZELDatasetCheckListBox::TZELDatasetCheckListBox(QWidget* parent) : TZELCheckListBox(parent) {}

void TZELDatasetCheckListBox::LoadFromDataSet(TZELDataSet& dataSet, bool withNoneItem) {
    FillFromDataSet(dataSet, withNoneItem, false);
}

void TZELDatasetCheckListBox::LoadFromOpenDataSet(TZELDataSet& dataSet, bool withNoneItem) {
    FillFromDataSet(dataSet, withNoneItem, true);
}

void TZELDatasetCheckListBox::LoadFromDataSetChecked(TZELDataSet& dataSet,
                                                     const QString& checkFieldName,
                                                     bool withNoneItem) {
    checkFieldName_ = checkFieldName;
    FillFromDataSet(dataSet, withNoneItem, true);
}

void TZELDatasetCheckListBox::FillFromDataSet(TZELDataSet& dataSet, bool withNoneItem,
                                              bool keepOpen) {
    // Kept for GetClause, which must know later whether item 0 is the none item.
    withNoneItem_ = withNoneItem;
    clear();
    // Sorting would move items on insertion while identifiers are appended in record order, so
    // item i would lose its identifier i.
    setSortingEnabled(false);
    Identifiers().clear();
    if (withNoneItem)
        addNoneItem();
    if (!keepOpen) {
        dataSet.Close();
        dataSet.Open();
    }
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        QListWidgetItem* item =
            AddCheckItem(dataSet.FieldByName(QStringLiteral("designation"))->AsString());
        item->setCheckState(startsChecked(dataSet) ? Qt::Checked : Qt::Unchecked);
        // Runs after the item is in the list: if "ID" is missing, the exception leaves one item
        // more than there are identifiers.
        Identifiers().append(dataSet.FieldByName(QStringLiteral("ID"))->AsString());
    }
}

QString TZELDatasetCheckListBox::GetClause(bool withAnd) {
    return listClause(Content(), {fieldname_, stringIdentifiers_, withNoneItem_}, withAnd);
}

void TZELDatasetCheckListBox::AppendClause(QString& clause) {
    AppendControlClause(clause, *this);
}

QString TZELDatasetCheckListBox::GetLabelText(const QString& suffix) {
    const QString text = GetCheckedItemsText(suffix, false);
    return text.isEmpty() ? QString() : fieldLabel_ + QStringLiteral(" : ") + text;
}

QString TZELDatasetCheckListBox::GetCheckedItemsText(const QString& suffix, bool quote) {
    return checkedItemsText(Content(), suffix, quote);
}

void TZELDatasetCheckListBox::addNoneItem() {
    const QString text =
        noneSelectionDesignation_.isEmpty() ? QStringLiteral("Aucun") : noneSelectionDesignation_;
    AddCheckItem(text)->setCheckState(Qt::Checked);
    Identifiers().append(QStringLiteral("-1"));
}

bool TZELDatasetCheckListBox::startsChecked(TZELDataSet& dataSet) const {
    if (checkFieldName_.isEmpty())
        return true;
    const std::unique_ptr<TZELField> field = dataSet.FieldByName(checkFieldName_);
    // An integer 1 checks the item, 2 does not; for the other kinds only the exact text "1" does,
    // so "01" leaves it unchecked.
    switch (field->FieldKind()) {
    case TZELField::Kind::Boolean:
        return field->AsBoolean();
    case TZELField::Kind::Integer:
        return field->AsInteger() == 1;
    case TZELField::Kind::Other:
        break;
    }
    return field->AsString() == QStringLiteral("1");
}
