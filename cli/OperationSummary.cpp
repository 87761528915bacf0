#include "cli/OperationSummary.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray OperationSummary::toJson() const {
    const QJsonObject object{
        {QStringLiteral("operation"), operation}, {QStringLiteral("database"), database},
        {QStringLiteral("file"), file},           {QStringLiteral("bytes"), bytes},
        {QStringLiteral("seconds"), seconds},     {QStringLiteral("verified"), verified},
        {QStringLiteral("outcome"), outcome},     {QStringLiteral("message"), message},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
