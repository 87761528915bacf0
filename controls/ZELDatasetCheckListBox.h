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

    QString Fieldname() const { return fieldname_; }
    void setFieldname(const QString& name) { fieldname_ = name; }
    QString FieldLabel() const { return fieldLabel_; }
    void setFieldLabel(const QString& label) { fieldLabel_ = label; }
    // Empty: every item starts checked; otherwise the field that says whether
    // a record's item starts checked.
    QString CheckFieldName() const { return checkFieldName_; }
    void setCheckFieldName(const QString& name) { checkFieldName_ = name; }
    bool StringIdentifiers() const { return stringIdentifiers_; }
    void setStringIdentifiers(bool value) { stringIdentifiers_ = value; }
    bool WithNoneItem() const { return withNoneItem_; }
    // The text of the none item; empty gives "Aucun".
    void setNoneSelectionDesignation(const QString& text) { noneSelectionDesignation_ = text; }

    // Close, reopen and fill.
    virtual void LoadFromDataSet(TZELDataSet& dataSet, bool withNoneItem);
    // Fill from the dataset as it stands, from its first record.
    virtual void LoadFromOpenDataSet(TZELDataSet& dataSet, bool withNoneItem);
    // Keep CheckFieldName for this fill and the next ones, then fill as
    // LoadFromOpenDataSet does.
    virtual void LoadFromDataSetChecked(TZELDataSet& dataSet, const QString& checkFieldName,
                                        bool withNoneItem);
    // Replaces the items and identifiers. A missing field throws at the first
    // record that needs it; what was added until then stays.
    void FillFromDataSet(TZELDataSet& dataSet, bool withNoneItem, bool keepOpen);

    QString GetClause(bool withAnd) override;
    void AppendClause(QString& clause) override;
    QString GetLabelText(const QString& suffix) override;
    QString GetCheckedItemsText(const QString& suffix, bool quote);

private:
    void addNoneItem();
    bool startsChecked(TZELDataSet& dataSet) const;

    QString fieldname_;
    QString fieldLabel_;
    QString checkFieldName_;
    bool withNoneItem_ = false;
    bool stringIdentifiers_ = false;
    QString noneSelectionDesignation_;
};
