/*
 * Turns a check list into a SQL condition on one field, or into a text of its checked items.
 * listClause chooses between "in" and "not in", and identifierList writes the values, as string
 * literals or as numbers checked one by one. The lists of a CheckListContent run in parallel: the
 * same index in checked, texts and identifiers is the same item.
 */
#include "controls/SqlListBuilder.h"

#include "exceptions/Exception.h"

#include <QRegularExpression>

namespace {

bool needsDoubleQuotes(const QString& entry) {
    for (const QChar c : entry) {
        const char16_t code = c.unicode();
        if ((code >= 1 && code <= 32) || c == u'"' || c == u',')
            return true;
    }
    return false;
}

// Quotes inside a quoted entry are doubled: a"b is written "a""b", while ab stays as it is.
QString commaTextEntry(const QString& entry) {
    if (!needsDoubleQuotes(entry))
        return entry;
    QString doubled = entry;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

// The none item, when the settings have one, is the first of the list.
bool isNoneItemChecked(const CheckListContent& content, const ListClauseSettings& settings) {
    return settings.withNoneItem && !content.checked.isEmpty() && content.checked.first();
}

// Numbers only reach the SQL text unquoted: anything else read from the
// database could change the meaning of the condition.
void refuseNonNumbers(const QStringList& identifiers, const QString& fieldname) {
    for (const QString& identifier : identifiers) {
        if (!isPlainNumber(identifier))
            throw Exception("Identifiant '" + identifier.toStdString() +
                            "' refusé dans la condition sur " + fieldname.toStdString() +
                            " : un nombre est attendu");
    }
}

// "(...)" holding the identifiers as the settings want them written.
QString identifierList(const QStringList& identifiers, const ListClauseSettings& settings) {
    // The outer quotes are written here and the inner ones by quotedList: A and B give ('A','B').
    if (settings.stringIdentifiers)
        return QStringLiteral("('") + quotedList(identifiers) + QStringLiteral("')");
    refuseNonNumbers(identifiers, settings.fieldname);
    return u'(' + commaText(identifiers) + u')';
}

qsizetype uncheckedCount(const CheckListContent& content) {
    return content.checked.count(false);
}

} // namespace

// A single empty entry is written as two double quotes, to tell it from an empty list, which gives
// an empty text.
QString commaText(const QStringList& list) {
    if (list.size() == 1 && list.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList entries;
    entries.reserve(list.size());
    for (const QString& entry : list)
        entries.append(commaTextEntry(entry));
    return entries.join(u',');
}

QString quotedList(const QStringList& identifiers) {
    QString text = commaText(identifiers);
    // Apostrophes are doubled before the separators get theirs, which would otherwise be doubled
    // too: l'an and B give l''an','B.
    text.replace(u'\'', QStringLiteral("''"));
    text.replace(u',', QStringLiteral("','"));
    text.remove(u'"');
    return text;
}

QString sqlStringLiteral(const QString& text) {
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

bool isPlainNumber(const QString& identifier) {
    // \z is the very end of the text, where $ would also accept a final line end. -12.5 passes;
    // 1e3, .5 and an empty text do not.
    static const QRegularExpression number(QStringLiteral("\\A[+-]?[0-9]+(\\.[0-9]+)?\\z"));
    return number.match(identifier).hasMatch();
}

QStringList itemTexts(const CheckListContent& content, bool wantChecked) {
    QStringList texts;
    for (qsizetype i = 0; i < content.checked.size(); ++i) {
        // value() gives an empty text when the item has none, where itemIdentifiers throws for a
        // missing identifier.
        if (content.checked[i] == wantChecked)
            texts.append(content.texts.value(i));
    }
    return texts;
}

QStringList itemIdentifiers(const CheckListContent& content, bool wantChecked) {
    QStringList identifiers;
    for (qsizetype i = 0; i < content.checked.size(); ++i) {
        if (content.checked[i] != wantChecked)
            continue;
        // Leaving the item out would silently change the rows that the condition selects.
        if (i >= content.identifiers.size())
            throw Exception("Index de liste hors limites (" + std::to_string(i) + ") : l'élément " +
                            std::to_string(i) + " n'a pas d'identifiant");
        identifiers.append(content.identifiers[i]);
    }
    return identifiers;
}

// An empty list counts as all checked, 0 being equal to 0. Throws, through itemIdentifiers, when a
// checked item has no identifier.
bool allChecked(const CheckListContent& content) {
    return itemIdentifiers(content, true).size() == content.identifiers.size();
}

QString listClause(const CheckListContent& content, const ListClauseSettings& settings,
                   bool withAnd) {
    // Everything checked and nothing checked both give an empty text, without the "and" of
    // withAnd: the field is then not restricted.
    if (allChecked(content))
        return {};
    const QStringList checked = itemIdentifiers(content, true);
    if (checked.isEmpty())
        return {};
    const QString& field = settings.fieldname;
    const bool noneChecked = isNoneItemChecked(content, settings);
    QString result;
    // Past maxInListCount, the unchecked items are listed instead when they are fewer, which keeps
    // the list shorter.
    if (checked.size() > maxInListCount && uncheckedCount(content) < checked.size()) {
        result = field + QStringLiteral(" not in ") +
                 identifierList(itemIdentifiers(content, false), settings);
        // In SQL a null field satisfies neither "in" nor "not in", so rows without a value need
        // the "is null" of a checked none item to be selected.
        if (settings.withNoneItem && noneChecked)
            result += QStringLiteral(" or ") + field + QStringLiteral(" is null ");
        else if (settings.withNoneItem)
            result += QStringLiteral(" and ") + field + QStringLiteral(" is not null ");
    } else {
        result = field + QStringLiteral(" in ") + identifierList(checked, settings);
        if (noneChecked)
            result += QStringLiteral(" or ") + field + QStringLiteral(" is null");
    }
    // The parentheses hold the "or" together: in "x and f in (1) or f is null", a null f would
    // pass whatever x says.
    result = QStringLiteral(" (") + result + QStringLiteral(") ");
    return withAnd ? QStringLiteral(" and ") + result : result;
}

QString checkedItemsText(const CheckListContent& content, const QString& suffix, bool quote) {
    QString joined;
    bool everyChecked = true;
    for (qsizetype i = 0; i < content.checked.size(); ++i) {
        if (!content.checked[i]) {
            everyChecked = false;
            continue;
        }
        const QString text = content.texts.value(i);
        joined += (quote ? sqlStringLiteral(text) : text) + u',';
    }
    // As in listClause, a list wholly checked says no more than one with nothing checked: both
    // give an empty text, without the suffix.
    if (everyChecked || joined.isEmpty())
        return {};
    joined.chop(1);
    // One checked item with an empty text, unquoted, leaves just the comma removed above, and so
    // gets no suffix either.
    return joined.isEmpty() ? QString() : joined + suffix;
}
