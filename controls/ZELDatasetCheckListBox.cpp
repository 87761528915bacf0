#include "controls/ZELDatasetCheckListBox.h"

TZELDatasetCheckListBox::TZELDatasetCheckListBox(QWidget* parent) : TZELCheckListBox(parent) {}

void TZELDatasetCheckListBox::LoadFromDataSet(TZELDataSet& DataSet, bool WithNoneItem) {
    FillFromDataSet(DataSet, WithNoneItem, false);
}

void TZELDatasetCheckListBox::LoadFromOpenDataSet(TZELDataSet& DataSet, bool WithNoneItem) {
    FillFromDataSet(DataSet, WithNoneItem, true);
}

void TZELDatasetCheckListBox::LoadFromDataSetChecked(TZELDataSet& DataSet,
                                                     const QString& CheckFieldName,
                                                     bool WithNoneItem) {
    FCheckFieldName = CheckFieldName;
    FillFromDataSet(DataSet, WithNoneItem, true);
}

void TZELDatasetCheckListBox::FillFromDataSet(TZELDataSet& DataSet, bool WithNoneItem,
                                              bool KeepOpen) {
    FWithNoneItem = WithNoneItem;
    clear();
    setSortingEnabled(false);
    Identifiers().clear();
    if (WithNoneItem)
        addNoneItem();
    if (!KeepOpen) {
        DataSet.Close();
        DataSet.Open();
    }
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
        QListWidgetItem* item =
            AddCheckItem(DataSet.FieldByName(QStringLiteral("designation"))->AsString());
        item->setCheckState(startsChecked(DataSet) ? Qt::Checked : Qt::Unchecked);
        Identifiers().append(DataSet.FieldByName(QStringLiteral("ID"))->AsString());
    }
}

QString TZELDatasetCheckListBox::GetClause(bool WithAnd) {
    return ListClause(Content(), {FFieldname, FStringIdentifiers, FWithNoneItem}, WithAnd);
}

void TZELDatasetCheckListBox::AppendClause(QString& Clause) {
    AppendControlClause(Clause, *this);
}

QString TZELDatasetCheckListBox::GetLabelText(const QString& Suffix) {
    const QString text = GetCheckedItemsText(Suffix, false);
    return text.isEmpty() ? QString() : FFieldLabel + QStringLiteral(" : ") + text;
}

QString TZELDatasetCheckListBox::GetCheckedItemsText(const QString& Suffix, bool Quote) {
    return CheckedItemsText(Content(), Suffix, Quote);
}

void TZELDatasetCheckListBox::addNoneItem() {
    const QString text =
        FNoneSelectionDesignation.isEmpty() ? QStringLiteral("Aucun") : FNoneSelectionDesignation;
    AddCheckItem(text)->setCheckState(Qt::Checked);
    Identifiers().append(QStringLiteral("-1"));
}

bool TZELDatasetCheckListBox::startsChecked(TZELDataSet& DataSet) const {
    if (FCheckFieldName.isEmpty())
        return true;
    const std::unique_ptr<TZELField> field = DataSet.FieldByName(FCheckFieldName);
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
