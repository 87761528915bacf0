#pragma once

#include "controls/ZELDataSet.h"

#include <QSqlQuery>

// A dataset over a QSqlQuery of any Qt SQL connection. The query stays the
// caller's; Open executes it again (prepared statement and bound values as
// they are), Close ends its result set. A forward-only query can be read
// once from its first row: First throws once it has moved past it.
class TZELSqlQueryDataSet : public TZELDataSet {
public:
    explicit TZELSqlQueryDataSet(QSqlQuery& query) : query_(query) {}

    void Close() override;
    // Throws Exception with the driver's text when the query fails.
    void Open() override;
    void First() override;
    bool Eof() const override;
    void Next() override;
    std::unique_ptr<TZELField> FindField(const QString& name) override;

private:
    void requireOpen() const;

    QSqlQuery& query_;
    bool eof_ = true;
};
