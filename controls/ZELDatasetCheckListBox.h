#pragma once

#include "controls/ZELCheckListBox.h"
#include "controls/ZELControlsInterface.h"
#include "controls/ZELDataSet.h"

// A check list box filled from a dataset (item text from the field
// "designation", identifier from "ID") that is a filter control: its clause
// tests the column Fieldname against the identifiers of the checked items.
// With the none item, item 0 stands for the rows whose column is null; its
// identifier is "-1".
class TZELDatasetCheckListBox : public TZELCheckListBox, public IZELFilterControl {
    Q_OBJECT
    Q_PROPERTY(QString Fieldname READ Fieldname WRITE setFieldname)
    Q_PROPERTY(QString FieldLabel READ FieldLabel WRITE setFieldLabel)
    Q_PROPERTY(QString CheckFieldName READ CheckFieldName WRITE setCheckFieldName)
    Q_PROPERTY(bool StringIdentifiers READ StringIdentifiers WRITE setStringIdentifiers STORED true)

public:
    explicit TZELDatasetCheckListBox(QWidget* parent = nullptr);

    QString Fieldname() const { return FFieldname; }
    void setFieldname(const QString& Name) { FFieldname = Name; }
    QString FieldLabel() const { return FFieldLabel; }
    void setFieldLabel(const QString& Label) { FFieldLabel = Label; }
    // Empty: every item starts checked; otherwise the field that says whether
    // a record's item starts checked.
    QString CheckFieldName() const { return FCheckFieldName; }
    void setCheckFieldName(const QString& Name) { FCheckFieldName = Name; }
    bool StringIdentifiers() const { return FStringIdentifiers; }
    void setStringIdentifiers(bool Value) { FStringIdentifiers = Value; }
    bool WithNoneItem() const { return FWithNoneItem; }
    // The text of the none item; empty gives "Aucun".
    void setNoneSelectionDesignation(const QString& Text) { FNoneSelectionDesignation = Text; }

    // Close, reopen and fill.
    virtual void LoadFromDataSet(TZELDataSet& DataSet, bool WithNoneItem);
    // Fill from the dataset as it stands, from its first record.
    virtual void LoadFromOpenDataSet(TZELDataSet& DataSet, bool WithNoneItem);
    // Keep CheckFieldName for this fill and the next ones, then fill as
    // LoadFromOpenDataSet does.
    virtual void LoadFromDataSetChecked(TZELDataSet& DataSet, const QString& CheckFieldName,
                                        bool WithNoneItem);
    // Replaces the items and identifiers. A missing field throws at the first
    // record that needs it; what was added until then stays.
    void FillFromDataSet(TZELDataSet& DataSet, bool WithNoneItem, bool KeepOpen);

    QString GetClause(bool WithAnd) override;
    void AppendClause(QString& Clause) override;
    QString GetLabelText(const QString& Suffix) override;
    QString GetCheckedItemsText(const QString& Suffix, bool Quote);

private:
    void addNoneItem();
    bool startsChecked(TZELDataSet& DataSet) const;

    QString FFieldname;
    QString FFieldLabel;
    QString FCheckFieldName;
    bool FWithNoneItem = false;
    bool FStringIdentifiers = false;
    QString FNoneSelectionDesignation;
};
