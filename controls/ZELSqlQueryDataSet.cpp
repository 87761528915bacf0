/*
 * Adapts a QSqlQuery to the dataset interface by turning the success of each cursor move into the
 * flag that Eof reports. Open must come before First and Next, which throw on an inactive query.
 * Field objects hold a reference to the query and a column index, not a value, so they read
 * whatever row is current when asked and must not outlive the query.
 */
#include "controls/ZELSqlQueryDataSet.h"

#include "exceptions/Exception.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QVariant>

namespace {

// Column index of the query's current row.
class TZELSqlQueryField : public TZELField {
public:
    TZELSqlQueryField(const QSqlQuery& query, int index) : query_(query), index_(index) {}

    Kind FieldKind() const override {
        switch (query_.record().field(index_).metaType().id()) {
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
    QVariant value() const { return query_.value(index_); }

    const QSqlQuery& query_;
    int index_;
};

} // namespace

void TZELSqlQueryDataSet::Close() {
    // Ends the result set but keeps the prepared statement, so Open can execute it again.
    query_.finish();
    eof_ = true;
}

void TZELSqlQueryDataSet::Open() {
    if (!query_.exec())
        throw Exception("Impossible d'ouvrir la requête : " +
                        query_.lastError().text().toStdString());
    // An empty result has no first row, so Eof is true at once.
    eof_ = !query_.first();
}

void TZELSqlQueryDataSet::First() {
    requireOpen();
    // Open already stands on the first row, where a forward-only query can
    // stay; it cannot come back from further on.
    if (query_.at() == 0) {
        eof_ = false;
        return;
    }
    // After two Next calls at() is 2: a forward-only query throws here, while a scrollable one
    // returns to row 0.
    if (query_.isForwardOnly() && query_.at() != QSql::BeforeFirstRow)
        throw Exception("Impossible de revenir au premier enregistrement d'une requête "
                        "à lecture unique");
    eof_ = !query_.first();
}

bool TZELSqlQueryDataSet::Eof() const {
    // The second test covers a query that its owner has finished directly, which eof_ would not
    // show.
    return eof_ || !query_.isActive();
}

void TZELSqlQueryDataSet::Next() {
    requireOpen();
    eof_ = !query_.next();
}

std::unique_ptr<TZELField> TZELSqlQueryDataSet::FindField(const QString& name) {
    const QSqlRecord record = query_.record();
    for (int i = 0; i < record.count(); ++i) {
        // When two columns share a name, the leftmost one is returned.
        if (record.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return std::make_unique<TZELSqlQueryField>(query_, i);
    }
    return nullptr;
}

void TZELSqlQueryDataSet::requireOpen() const {
    if (!query_.isActive())
        throw Exception("Impossible d'effectuer cette opération sur un ensemble de données fermé");
}
