/*
 * Writes the history record as compact JSON, after taking four keys out of the object.
 */
#include "cli/OperationSummary.h"

#include <QJsonDocument>

QByteArray OperationSummary::toJson() const {
    QJsonObject object = toJsonObject();
    for (const char* key : {"time", "server", "level", "kind"})
        object.remove(QLatin1String(key));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
