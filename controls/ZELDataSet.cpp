/*
 * Turns FindField's nullptr into an exception, so callers can dereference the result unchecked.
 */
#include "controls/ZELDataSet.h"

#include "exceptions/Exception.h"

std::unique_ptr<TZELField> TZELDataSet::FieldByName(const QString& name) {
    std::unique_ptr<TZELField> field = FindField(name);
    if (!field)
        throw Exception("Champ '" + name.toStdString() + "' introuvable");
    return field;
}
