/*
 * Turns an output pattern into file names and recognises those names again later. The constructor
 * fixes the folder and the literal pieces between dates; fileFor joins the pieces with a date, and
 * dateIn undoes that join to recover the date. Both rest on dateFormat having a fixed width, so
 * changing it affects writing and recognition together.
 */
#include "cli/BackupPattern.h"

#include "cli/UsageError.h"

namespace {

const QString databaseField = QStringLiteral("{database}");
const QString dateField = QStringLiteral("{date}");

// The positions of "yyyy-MM-dd_HHmmss" that hold digits; the others hold
// exactly its separators.
bool hasDateForm(QStringView text) {
    // A name that ends too early gives a shorter slice, so this check must precede the indexing
    // below.
    if (text.size() != BackupPattern::dateFormat.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar expected = BackupPattern::dateFormat[i];
        if (expected.isLetter() ? !(text[i] >= u'0' && text[i] <= u'9') : text[i] != expected)
            return false;
    }
    return true;
}

} // namespace

BackupPattern::BackupPattern(const QString& pattern, const QString& databasePath) {
    // With "/b/{database}_{date}.gbz" and "/data/shop.fdb", the folder is "/b/" and the pieces are
    // "shop_" and ".gbz". The folder keeps its slash, so fileFor can simply append the name.
    const qsizetype slash = pattern.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : pattern.left(slash + 1);
    if (folder.contains(dateField))
        throw UsageError("{date} ne peut figurer que dans le nom du fichier, pas dans son "
                         "dossier : " +
                         pattern.toStdString());
    const QString name = databaseName(databasePath);
    folder_ = QString(folder).replace(databaseField, name);
    // Split before replacing, so that a database named "{date}" stays a name.
    for (const QString& piece : pattern.mid(slash + 1).split(dateField))
        namePieces_ << QString(piece).replace(databaseField, name);
}

QString BackupPattern::fileFor(const QDateTime& when) const {
    const QString name = namePieces_.join(when.toString(dateFormat));
    return folder_ == QLatin1String(".") ? name : folder_ + name;
}

std::optional<QDateTime> BackupPattern::dateIn(const QString& fileName) const {
    if (!hasDate() || !fileName.startsWith(namePieces_.first()))
        return std::nullopt;
    const qsizetype dateSize = dateFormat.size();
    const QStringView date = QStringView(fileName).mid(namePieces_.first().size(), dateSize);
    if (!hasDateForm(date))
        return std::nullopt;
    // Every {date} of the pattern gives this same date.
    if (fileName != namePieces_.join(date.toString()))
        return std::nullopt;
    // Digits in the right places may still be no date: month 13 passes hasDateForm and is rejected
    // here.
    const QDateTime when = QDateTime::fromString(date.toString(), dateFormat);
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
    // A dot in first place is part of the name, so ".fdb" stays whole, while "C:\data\shop.fdb"
    // gives "shop".
    return dot <= 0 ? file : file.left(dot);
}
