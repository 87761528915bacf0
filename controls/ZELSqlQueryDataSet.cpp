#include "controls/ZELSqlQueryDataSet.h"

#include "exceptions/Exception.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QVariant>

namespace {

// Column Index of the query's current row.
class TZELSqlQueryField : public TZELField {
public:
    TZELSqlQueryField(const QSqlQuery& Query, int Index) : FQuery(Query), FIndex(Index) {}

    Kind FieldKind() const override {
        switch (FQuery.record().field(FIndex).metaType().id()) {
        case QMetaType::Bool:
            return Kind::Boolean;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
            return Kind::Integer;
        default:
            // 64-bit integers too: read as text, like every other kind.
            return Kind::Other;
        }
    }

    QString AsString() const override {
        const QVariant v = value();
        return v.isNull() ? QString() : v.toString();
    }
    bool AsBoolean() const override {
        const QVariant v = value();
        return !v.isNull() && v.toBool();
    }
    int AsInteger() const override {
        const QVariant v = value();
        return v.isNull() ? 0 : v.toInt();
    }

private:
    QVariant value() const { return FQuery.value(FIndex); }

    const QSqlQuery& FQuery;
    int FIndex;
};

} // namespace

void TZELSqlQueryDataSet::Close() {
    FQuery.finish();
    FEof = true;
}

void TZELSqlQueryDataSet::Open() {
    if (!FQuery.exec())
        throw Exception("Impossible d'ouvrir la requête : " +
                        FQuery.lastError().text().toStdString());
    FEof = !FQuery.first();
}

void TZELSqlQueryDataSet::First() {
    requireOpen();
    // Open already stands on the first row, where a forward-only query can
    // stay; it cannot come back from further on.
    if (FQuery.at() == 0) {
        FEof = false;
        return;
    }
    if (FQuery.isForwardOnly() && FQuery.at() != QSql::BeforeFirstRow)
        throw Exception("Impossible de revenir au premier enregistrement d'une requête "
                        "à lecture unique");
    FEof = !FQuery.first();
}

bool TZELSqlQueryDataSet::Eof() const {
    return FEof || !FQuery.isActive();
}

void TZELSqlQueryDataSet::Next() {
    requireOpen();
    FEof = !FQuery.next();
}

std::unique_ptr<TZELField> TZELSqlQueryDataSet::FindField(const QString& Name) {
    const QSqlRecord record = FQuery.record();
    for (int i = 0; i < record.count(); ++i) {
        if (record.fieldName(i).compare(Name, Qt::CaseInsensitive) == 0)
            return std::make_unique<TZELSqlQueryField>(FQuery, i);
    }
    return nullptr;
}

void TZELSqlQueryDataSet::requireOpen() const {
    if (!FQuery.isActive())
        throw Exception("Impossible d'effectuer cette opération sur un ensemble de données fermé");
}
