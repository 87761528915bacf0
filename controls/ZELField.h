#pragma once

#include <QString>

// One field of a dataset's current record.
class TZELField {
public:
    // Boolean and Integer are the kinds the list box reads by value; every
    // other kind is read as text.
    enum class Kind { Boolean, Integer, Other };

    virtual ~TZELField() = default;

    virtual Kind FieldKind() const = 0;
    // A null value reads as the empty text, false and 0.
    virtual QString AsString() const = 0;
    virtual bool AsBoolean() const = 0;
    virtual int AsInteger() const = 0;
};
