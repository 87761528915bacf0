#pragma once

#include "controls/ZELField.h"

#include <QString>

#include <memory>

// A source of records that a list box fills from. Open leaves it on its first
// record; Eof is true once Next has moved past the last one, or at once when
// there is none. Field names are matched without regard to case.
class TZELDataSet {
public:
    virtual ~TZELDataSet() = default;

    virtual void Close() = 0;
    virtual void Open() = 0;
    // Throws Exception on a closed dataset.
    virtual void First() = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    // The field of that name in the current record, or nullptr.
    virtual std::unique_ptr<TZELField> FindField(const QString& name) = 0;

    // As FindField, but throws Exception "Champ 'Name' introuvable" when the
    // dataset has no such field.
    std::unique_ptr<TZELField> FieldByName(const QString& name);
};
