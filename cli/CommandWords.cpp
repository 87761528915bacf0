/*
 * Cuts a command into words in a single pass. Quotes are consumed whole where they open, so the
 * main loop meets just the characters outside them.
 */
#include "cli/CommandWords.h"

namespace CommandWords {

std::optional<QStringList> split(const QString& command) {
    QStringList words;
    QString word;
    // Tells an empty quoted word from no word at all: a '' b gives three words, the second one
    // empty.
    bool inWord = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('\\')) {
            if (++i == command.size())
                return std::nullopt;
            word += command[i];
        } else if (c == QLatin1Char('\'')) {
            const qsizetype end = command.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return std::nullopt;
            word += command.mid(i + 1, end - i - 1);
            // Stays on the closing quote, which the loop's own increment steps over; the word goes
            // on, so a'b c'd is the one word ab cd.
            i = end;
        } else if (c == QLatin1Char('"')) {
            for (++i;; ++i) {
                if (i == command.size())
                    return std::nullopt;
                const QChar d = command[i];
                if (d == QLatin1Char('"'))
                    break;
                if (d == QLatin1Char('\\') && i + 1 < command.size() &&
                    QStringLiteral("\"\\$`").contains(command[i + 1]))
                    word += command[++i];
                else
                    word += d;
            }
        } else {
            word += c;
        }
    }
    if (inWord)
        words << word;
    return words;
}

} // namespace CommandWords
