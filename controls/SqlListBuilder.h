#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The items of a check list box as the SQL list builder sees them: item i
// has the text Texts[i], is checked when Checked[i] is true (a grayed item is
// not), and has the identifier Identifiers[i] when the list is long enough.
struct CheckListContent {
    QStringList Texts;
    QList<bool> Checked;
    QStringList Identifiers;
};

// How a list box's checked identifiers become a condition on one column.
struct ListClauseSettings {
    // The column, written into the condition as it is.
    QString Fieldname;
    // true: identifiers become SQL string literals; false: plain numbers.
    bool StringIdentifiers = false;
    // Item 0 is the none item, standing for the rows whose column is null.
    bool WithNoneItem = false;
};

// Above this many checked identifiers the condition may list the unchecked
// ones instead ("not in"), when they are fewer.
constexpr int MaxInListCount = 20;

// The entries separated by commas; an entry holding a blank, a control
// character, a double quote or a comma is enclosed in double quotes, with its
// double quotes doubled. A list of one empty entry gives "".
QString CommaText(const QStringList& List);

// The comma text with single quotes doubled, each comma turned into ',' and
// double quotes dropped: what stands between the outer quotes of ('...').
QString QuotedList(const QStringList& Identifiers);

// Text enclosed in single quotes, the single quotes inside doubled.
QString SqlStringLiteral(const QString& Text);

// An optional sign, digits and an optional decimal part of digits: the only
// identifiers written into a condition without quotes.
bool IsPlainNumber(const QString& Identifier);

// The texts of the items that are checked (WantChecked) or not.
QStringList ItemTexts(const CheckListContent& Content, bool WantChecked);

// The identifiers of the items that are checked (WantChecked) or not;
// throws Exception when such an item has no identifier.
QStringList ItemIdentifiers(const CheckListContent& Content, bool WantChecked);

// As many identifiers checked as there are identifiers.
bool AllChecked(const CheckListContent& Content);

// The condition testing Settings.Fieldname against the checked identifiers:
// empty when every identifier or none is checked, otherwise " (...) ",
// preceded by " and" when WithAnd. Throws Exception for an item without
// identifier and, in the numeric form, for an identifier to be written that
// is not a plain number.
QString ListClause(const CheckListContent& Content, const ListClauseSettings& Settings,
                   bool WithAnd);

// The checked texts joined by commas (as SQL literals when Quote), followed
// by Suffix; empty when every item or none is checked.
QString CheckedItemsText(const CheckListContent& Content, const QString& Suffix, bool Quote);
