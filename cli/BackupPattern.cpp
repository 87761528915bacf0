#include "cli/BackupPattern.h"

#include "cli/UsageError.h"

namespace {

const QString DatabaseField = QStringLiteral("{database}");
const QString DateField = QStringLiteral("{date}");

// The positions of "yyyy-MM-dd_HHmmss" that hold digits; the others hold
// exactly its separators.
bool hasDateForm(QStringView text) {
    if (text.size() != BackupPattern::DateFormat.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar expected = BackupPattern::DateFormat[i];
        if (expected.isLetter() ? !(text[i] >= u'0' && text[i] <= u'9') : text[i] != expected)
            return false;
    }
    return true;
}

} // namespace

BackupPattern::BackupPattern(const QString& pattern, const QString& databasePath) {
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : pattern.left(slash + 1);
    if (folder.contains(DateField))
        throw UsageError("{date} ne peut figurer que dans le nom du fichier, pas dans son "
                         "dossier : " +
                         pattern.toStdString());
    const QString name = databaseName(databasePath);
    FFolder = QString(folder).replace(DatabaseField, name);
    // Split before replacing, so that a database named "{date}" stays a name.
    for (const QString& piece : pattern.mid(slash + 1).split(DateField))
        FNamePieces << QString(piece).replace(DatabaseField, name);
}

QString BackupPattern::fileFor(const QDateTime& when) const {
    const QString name = FNamePieces.join(when.toString(DateFormat));
    return FFolder == QLatin1String(".") ? name : FFolder + name;
}

std::optional<QDateTime> BackupPattern::dateIn(const QString& fileName) const {
    if (!hasDate() || !fileName.startsWith(FNamePieces.first()))
        return std::nullopt;
    const qsizetype dateSize = DateFormat.size();
    const QStringView date = QStringView(fileName).mid(FNamePieces.first().size(), dateSize);
    if (!hasDateForm(date))
        return std::nullopt;
    // Every {date} of the pattern gives this same date.
    if (fileName != FNamePieces.join(date.toString()))
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(date.toString(), DateFormat);
    if (!when.isValid())
        return std::nullopt;
    return when;
}

QString BackupPattern::databaseName(const QString& databasePath) {
    const qsizetype separator = std::max(databasePath.lastIndexOf(QLatin1Char('/')),
                                         std::max(databasePath.lastIndexOf(QLatin1Char('\\')),
                                                  databasePath.lastIndexOf(QLatin1Char(':'))));
    const QString file = databasePath.mid(separator + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? file : file.left(dot);
}
