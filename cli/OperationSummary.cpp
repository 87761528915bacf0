#include "cli/OperationSummary.h"

#include <QJsonDocument>

QByteArray OperationSummary::toJson() const {
    QJsonObject object = toJsonObject();
    for (const char* key : {"time", "server", "level"})
        object.remove(QLatin1String(key));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
