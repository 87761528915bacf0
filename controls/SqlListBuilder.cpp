#include "controls/SqlListBuilder.h"

#include "exceptions/Exception.h"

#include <QRegularExpression>

namespace {

bool needsDoubleQuotes(const QString& Entry) {
    for (const QChar c : Entry) {
        const char16_t code = c.unicode();
        if ((code >= 1 && code <= 32) || c == u'"' || c == u',')
            return true;
    }
    return false;
}

QString commaTextEntry(const QString& Entry) {
    if (!needsDoubleQuotes(Entry))
        return Entry;
    QString doubled = Entry;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

bool isNoneItemChecked(const CheckListContent& Content, const ListClauseSettings& Settings) {
    return Settings.WithNoneItem && !Content.Checked.isEmpty() && Content.Checked.first();
}

// Numbers only reach the SQL text unquoted: anything else read from the
// database could change the meaning of the condition.
void refuseNonNumbers(const QStringList& Identifiers, const QString& Fieldname) {
    for (const QString& identifier : Identifiers) {
        if (!IsPlainNumber(identifier))
            throw Exception("Identifiant '" + identifier.toStdString() +
                            "' refusé dans la condition sur " + Fieldname.toStdString() +
                            " : un nombre est attendu");
    }
}

// "(...)" holding the identifiers as the settings want them written.
QString identifierList(const QStringList& Identifiers, const ListClauseSettings& Settings) {
    if (Settings.StringIdentifiers)
        return QStringLiteral("('") + QuotedList(Identifiers) + QStringLiteral("')");
    refuseNonNumbers(Identifiers, Settings.Fieldname);
    return u'(' + CommaText(Identifiers) + u')';
}

qsizetype uncheckedCount(const CheckListContent& Content) {
    return Content.Checked.count(false);
}

} // namespace

QString CommaText(const QStringList& List) {
    if (List.size() == 1 && List.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList entries;
    entries.reserve(List.size());
    for (const QString& entry : List)
        entries.append(commaTextEntry(entry));
    return entries.join(u',');
}

QString QuotedList(const QStringList& Identifiers) {
    QString text = CommaText(Identifiers);
    text.replace(u'\'', QStringLiteral("''"));
    text.replace(u',', QStringLiteral("','"));
    text.remove(u'"');
    return text;
}

QString SqlStringLiteral(const QString& Text) {
    QString doubled = Text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

bool IsPlainNumber(const QString& Identifier) {
    static const QRegularExpression number(QStringLiteral("\\A[+-]?[0-9]+(\\.[0-9]+)?\\z"));
    return number.match(Identifier).hasMatch();
}

QStringList ItemTexts(const CheckListContent& Content, bool WantChecked) {
    QStringList texts;
    for (qsizetype i = 0; i < Content.Checked.size(); ++i) {
        if (Content.Checked[i] == WantChecked)
            texts.append(Content.Texts.value(i));
    }
    return texts;
}

QStringList ItemIdentifiers(const CheckListContent& Content, bool WantChecked) {
    QStringList identifiers;
    for (qsizetype i = 0; i < Content.Checked.size(); ++i) {
        if (Content.Checked[i] != WantChecked)
            continue;
        if (i >= Content.Identifiers.size())
            throw Exception("Index de liste hors limites (" + std::to_string(i) + ") : l'élément " +
                            std::to_string(i) + " n'a pas d'identifiant");
        identifiers.append(Content.Identifiers[i]);
    }
    return identifiers;
}

bool AllChecked(const CheckListContent& Content) {
    return ItemIdentifiers(Content, true).size() == Content.Identifiers.size();
}

QString ListClause(const CheckListContent& Content, const ListClauseSettings& Settings,
                   bool WithAnd) {
    if (AllChecked(Content))
        return {};
    const QStringList checked = ItemIdentifiers(Content, true);
    if (checked.isEmpty())
        return {};
    const QString& field = Settings.Fieldname;
    const bool noneChecked = isNoneItemChecked(Content, Settings);
    QString result;
    if (checked.size() > MaxInListCount && uncheckedCount(Content) < checked.size()) {
        result = field + QStringLiteral(" not in ") +
                 identifierList(ItemIdentifiers(Content, false), Settings);
        if (Settings.WithNoneItem && noneChecked)
            result += QStringLiteral(" or ") + field + QStringLiteral(" is null ");
        else if (Settings.WithNoneItem)
            result += QStringLiteral(" and ") + field + QStringLiteral(" is not null ");
    } else {
        result = field + QStringLiteral(" in ") + identifierList(checked, Settings);
        if (noneChecked)
            result += QStringLiteral(" or ") + field + QStringLiteral(" is null");
    }
    result = QStringLiteral(" (") + result + QStringLiteral(") ");
    return WithAnd ? QStringLiteral(" and ") + result : result;
}

QString CheckedItemsText(const CheckListContent& Content, const QString& Suffix, bool Quote) {
    QString joined;
    bool everyChecked = true;
    for (qsizetype i = 0; i < Content.Checked.size(); ++i) {
        if (!Content.Checked[i]) {
            everyChecked = false;
            continue;
        }
        const QString text = Content.Texts.value(i);
        joined += (Quote ? SqlStringLiteral(text) : text) + u',';
    }
    if (everyChecked || joined.isEmpty())
        return {};
    joined.chop(1);
    return joined.isEmpty() ? QString() : joined + Suffix;
}
