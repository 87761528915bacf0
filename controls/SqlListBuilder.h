#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The items of a check list box as the SQL list builder sees them: item i
// has the text texts[i], is checked when checked[i] is true (a grayed item is
// not), and has the identifier identifiers[i] when the list is long enough.
struct CheckListContent {
    QStringList texts;
    QList<bool> checked;
    QStringList identifiers;
};

// How a list box's checked identifiers become a condition on one column.
struct ListClauseSettings {
    // The column, written into the condition as it is.
    QString fieldname;
    // true: identifiers become SQL string literals; false: plain numbers.
    bool stringIdentifiers = false;
    // Item 0 is the none item, standing for the rows whose column is null.
    bool withNoneItem = false;
};

// Above this many checked identifiers the condition may list the unchecked
// ones instead ("not in"), when they are fewer.
constexpr int maxInListCount = 20;

// The entries separated by commas; an entry holding a blank, a control
// character, a double quote or a comma is enclosed in double quotes, with its
// double quotes doubled. A list of one empty entry gives "".
QString commaText(const QStringList& list);

// The comma text with single quotes doubled, each comma turned into ',' and
// double quotes dropped: what stands between the outer quotes of ('...').
QString quotedList(const QStringList& identifiers);

// The text enclosed in single quotes, the single quotes inside doubled.
QString sqlStringLiteral(const QString& text);

// An optional sign, digits and an optional decimal part of digits: the only
// identifiers written into a condition without quotes.
bool isPlainNumber(const QString& identifier);

// The texts of the items that are checked (wantChecked) or not.
QStringList itemTexts(const CheckListContent& content, bool wantChecked);

// The identifiers of the items that are checked (wantChecked) or not;
// throws Exception when such an item has no identifier.
QStringList itemIdentifiers(const CheckListContent& content, bool wantChecked);

// As many identifiers checked as there are identifiers.
bool allChecked(const CheckListContent& content);

// The condition testing settings.fieldname against the checked identifiers:
// empty when every identifier or none is checked, otherwise " (...) ",
// preceded by " and" when withAnd. Throws Exception for an item without
// identifier and, in the numeric form, for an identifier to be written that
// is not a plain number.
QString listClause(const CheckListContent& content, const ListClauseSettings& settings,
                   bool withAnd);

// The checked texts joined by commas (as SQL literals when quote), followed
// by suffix; empty when every item or none is checked.
QString checkedItemsText(const CheckListContent& content, const QString& suffix, bool quote);
