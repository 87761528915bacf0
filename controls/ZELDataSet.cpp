#include "controls/ZELDataSet.h"

#include "exceptions/Exception.h"

std::unique_ptr<TZELField> TZELDataSet::FieldByName(const QString& Name) {
    std::unique_ptr<TZELField> field = FindField(Name);
    if (!field)
        throw Exception("Champ '" + Name.toStdString() + "' introuvable");
    return field;
}
