/*
 * Turns the argument list into a CommandLineArguments in two steps. The first word picks the
 * subcommand, then each option is looked up in a table whose entry says which subcommands take it
 * and holds the function that checks and stores its value. Once all the options are read, the
 * rules that tie them together are checked: what a subcommand requires, and which options go with
 * which. A fault in the command line ends the parse with a UsageError, so a caller never gets a
 * half-filled result. The table is built once and then only read.
 */
#include "cli/CommandLineArguments.h"

#include "cli/CommandWords.h"
#include "cli/UsageError.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using Command = CommandLineArguments::Command;

// One option: the subcommands that take it, whether it is a flag (no value,
// set to true) or may be given more than once, and where its value goes.
struct Option {
    // One flag per subcommand, false unless the table sets it: an option whose entry leaves one
    // out is refused for that subcommand by parse().
    bool backup = false;
    bool restore = false;
    bool undo = false;
    bool status = false;
    // For a flag, parse() refuses "--name=value" and hands the setter an empty string, which the
    // flags' setters ignore.
    bool flag = false;
    // Without it a second use of the option throws. A setter of a repeatable option has to append,
    // as that of --encrypt-to does, or the last value would replace the others.
    bool repeatable = false;
    // Called once for each time the option is given, with a value that is not empty unless the
    // option is a flag. It may throw UsageError, which parse() lets through.
    std::function<void(CommandLineArguments&, const QString&)> set;
};

// The value of --keep, --keep-days or --max-age: a whole number of at least 1.
int countValue(const char* option, const QString& text) {
    // False for text that is no number and also for one too large for an int, such as 3000000000,
    // so an overflow is refused and not cut short.
    bool number = false;
    const int count = text.toInt(&number);
    // toInt takes a sign and spaces; only plain digits are a count.
    const bool digits = !text.isEmpty() &&
                        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    // "7" passes; "0", "-3", "+7", " 7" and an empty text are all refused here with the same
    // message.
    if (!number || !digits || count < 1)
        throw UsageError(std::string(option) + " attend un nombre entier d'au moins 1, pas \"" +
                         text.toStdString() + "\"");
    return count;
}

// The value of --limit-rate: bytes per second, "k", "M" or "G" after the
// number for 1024, 1024² and 1024³ of them, as curl and rsync take it.
std::uint64_t rateValue(const QString& text) {
    // The place of a letter in this string gives its power of 1024, so the order matters: k is 0,
    // m is 1, g is 2.
    static const QString units = QStringLiteral("kmg");
    QString digits = text;
    int shift = 0;
    // The unit is taken off in either case, so "10M" and "10m" both leave "10". Without a unit the
    // shift stays 0 and the number is in bytes.
    if (!digits.isEmpty() && units.contains(digits.back().toLower())) {
        // For "10M" the index is 1 and the shift 10 * (1 + 1) = 20, so the result is 10 << 20 =
        // 10485760 bytes per second.
        shift = 10 * (static_cast<int>(units.indexOf(digits.back().toLower())) + 1);
        digits.chop(1);
    }
    bool number = false;
    const qulonglong count = digits.toULongLong(&number);
    const bool plain = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                                        [](QChar c) { return c.isDigit(); });
    // The limit shrinks with the unit so that the result never exceeds 2^40 and the shift below
    // cannot overflow: "1024G" is the largest count with G (1024 << 30 = 2^40), "1025G" is
    // refused. A unit alone, as in "k", leaves no digits and is refused too.
    if (!number || !plain || count < 1 || count > (std::uint64_t{1} << (40 - shift)))
        throw UsageError("--limit-rate attend un débit en octets par seconde (512k, 10M...), "
                         "pas \"" +
                         text.toStdString() + "\"");
    return std::uint64_t{count} << shift;
}

// The value of --level: a whole number from 0.
int levelValue(const QString& text) {
    // Level 0 is a real level but below what countValue() takes, so it is let through first; all
    // other texts must pass as a count.
    if (text == QLatin1String("0"))
        return 0;
    return countValue("--level", text);
}

// The value of --on-failure or --on-success: a command of at least one word.
QString commandValue(const char* option, const QString& text) {
    // The split serves only as a check, so that a badly quoted command is refused before the
    // operation starts and not once it is over. The text itself is returned and stored as typed.
    const std::optional<QStringList> words = CommandWords::split(text);
    if (!words)
        throw UsageError(std::string(option) +
                         " : une apostrophe ou un guillemet n'est pas fermé, ou la commande finit "
                         "par une barre oblique inverse : " +
                         text.toStdString());
    if (words->isEmpty())
        throw UsageError(std::string(option) + " attend une commande");
    return text;
}

// The table of options, keyed by the name without its "--". A new option needs a field in
// CommandLineArguments, an entry here and its lines in the help text. Subcommands and traits that
// an entry leaves out stay false.
const std::map<QString, Option>& options() {
    using A = CommandLineArguments;
    // Static in the function: built at the first call and shared by the later ones, so the
    // iterators that parse() takes from separate calls of options() belong to the same map.
    static const std::map<QString, Option> table{
        {"server",
         {.backup = true,
          .restore = true,
          .undo = true,
          .set = [](A& a, const QString& v) { a.server = v; }}},
        {"database",
         {.backup = true,
          .restore = true,
          .undo = true,
          .status = true,
          .set = [](A& a, const QString& v) { a.database = v; }}},
        {"user",
         {.backup = true,
          .restore = true,
          .undo = true,
          .set = [](A& a, const QString& v) { a.user = v; }}},
        {"password-file",
         {.backup = true,
          .restore = true,
          .undo = true,
          .set = [](A& a, const QString& v) { a.passwordFile = v; }}},
        {"json",
         {.backup = true,
          .restore = true,
          .undo = true,
          .status = true,
          .flag = true,
          .set = [](A& a, const QString&) { a.json = true; }}},
        {"on-failure",
         {.backup = true,
          .restore = true,
          .undo = true,
          .set = [](A& a, const QString& v) { a.onFailure = commandValue("--on-failure", v); }}},
        {"on-success",
         {.backup = true,
          .restore = true,
          .undo = true,
          .set = [](A& a, const QString& v) { a.onSuccess = commandValue("--on-success", v); }}},
        {"metrics-dir",
         {.backup = true,
          .restore = true,
          .undo = true,
          .set = [](A& a, const QString& v) { a.metricsDir = v; }}},
        {"output", {.backup = true, .set = [](A& a, const QString& v) { a.output = v; }}},
        {"keep",
         {.backup = true, .set = [](A& a, const QString& v) { a.keep = countValue("--keep", v); }}},
        {"keep-days",
         {.backup = true,
          .set = [](A& a, const QString& v) { a.keepDays = countValue("--keep-days", v); }}},
        {"verify",
         {.backup = true, .flag = true, .set = [](A& a, const QString&) { a.verify = true; }}},
        {"level", {.backup = true, .set = [](A& a, const QString& v) { a.level = levelValue(v); }}},
        {"incremental",
         {.backup = true, .flag = true, .set = [](A& a, const QString&) { a.incremental = true; }}},
        {"full-every",
         {.backup = true,
          .set = [](A& a, const QString& v) { a.fullEveryDays = countValue("--full-every", v); }}},
        {"max-level",
         {.backup = true,
          .set = [](A& a, const QString& v) { a.maxLevel = countValue("--max-level", v); }}},
        {"encrypt-to",
         {.backup = true,
          .repeatable = true,
          .set = [](A& a, const QString& v) { a.encryptTo << v; }}},
        {"recipients-file",
         {.backup = true, .set = [](A& a, const QString& v) { a.recipientsFile = v; }}},
        {"identity",
         {.backup = true,
          .restore = true,
          .set = [](A& a, const QString& v) { a.identityFile = v; }}},
        {"input", {.restore = true, .set = [](A& a, const QString& v) { a.input = v; }}},
        {"endpoint",
         {.backup = true, .restore = true, .set = [](A& a, const QString& v) { a.endpoint = v; }}},
        {"limit-rate",
         {.backup = true,
          .restore = true,
          .set = [](A& a, const QString& v) { a.limitRate = rateValue(v); }}},
        {"no-index",
         {.restore = true, .flag = true, .set = [](A& a, const QString&) { a.noIndex = true; }}},
        {"master-code-file",
         {.restore = true, .set = [](A& a, const QString& v) { a.masterCodeFile = v; }}},
        {"force",
         {.undo = true, .flag = true, .set = [](A& a, const QString&) { a.force = true; }}},
        {"max-age",
         {.status = true,
          .set = [](A& a, const QString& v) { a.maxAgeHours = countValue("--max-age", v); }}},
    };
    return table;
}

// parse() asks this only where a subcommand or an option is expected. In "--database help" the
// word is already consumed as a value, so a base may bear that name.
bool isHelp(const QString& argument) {
    return argument == QLatin1String("--help") || argument == QLatin1String("-h") ||
           argument == QLatin1String("help");
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// An empty value counts as missing, since the fields of the required options start out empty.
void require(const QString& value, const char* command, const char* option) {
    if (value.isEmpty())
        throw UsageError(std::string("La commande ") + command + " demande --" + option);
}

// The options of a page-level backup go with a ".nbz" and with each other.
void requirePageLevel(const CommandLineArguments& parsed) {
    // Case does not matter: "base.NBZ" is a page-level backup too.
    const bool pages = parsed.output.endsWith(QLatin1String(".nbz"), Qt::CaseInsensitive);
    // The optionals are tested for being given, not for their value: "--level 0" with a ".gbz" is
    // refused although its level is 0.
    if ((parsed.level || parsed.incremental || parsed.fullEveryDays || parsed.maxLevel) && !pages)
        throw UsageError("--level, --incremental, --full-every et --max-level ne servent qu'à une "
                         "sauvegarde page par page : --output en .nbz");
    if (parsed.level && parsed.incremental)
        throw UsageError("--level ou --incremental, pas les deux");
    if ((parsed.fullEveryDays || parsed.maxLevel) && !parsed.incremental)
        throw UsageError("--full-every et --max-level ne servent qu'avec --incremental");
}

} // namespace

// Any help word where an option is expected wins over what was read before it, but a fault met
// earlier throws first: "backup --help" asks for help, "backup --bogus --help" fails on --bogus.
CommandLineArguments CommandLineArguments::parse(const QStringList& arguments) {
    CommandLineArguments parsed;
    if (arguments.isEmpty() || isHelp(arguments.first()))
        return parsed;
    const QString& command = arguments.first();
    if (command == QLatin1String("backup"))
        parsed.command = Command::Backup;
    else if (command == QLatin1String("restore"))
        parsed.command = Command::Restore;
    else if (command == QLatin1String("undo"))
        parsed.command = Command::Undo;
    else if (command == QLatin1String("status"))
        parsed.command = Command::Status;
    else
        throw UsageError("Commande inconnue : " + utf8(command) +
                         " (backup, restore, undo ou status, ou --help)");
    // Tells whether the chosen subcommand takes an option. The options are read only after a
    // subcommand was recognised, so the Help case is there to complete the switch.
    const auto takes = [&parsed](const Option& option) {
        switch (parsed.command) {
        case Command::Backup:
            return option.backup;
        case Command::Restore:
            return option.restore;
        case Command::Undo:
            return option.undo;
        case Command::Status:
            return option.status;
        case Command::Help:
            break;
        }
        return false;
    };

    QSet<QString> given;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A fresh object is returned so that the command is Help again and the options already
        // stored are dropped.
        if (isHelp(argument))
            return CommandLineArguments();
        if (!argument.startsWith(QLatin1String("--")))
            throw UsageError("Argument inattendu : " + utf8(argument));
        // Only the first "=" separates, so a value may contain others: "--output=a=b" gives "a=b".
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // For "--keep=7" the sign is at 6, so the name is the 4 characters from 2, "keep". Without
        // a sign, -1 takes the rest of the argument.
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        const auto found = options().find(name);
        if (found == options().end())
            throw UsageError("Option inconnue : --" + utf8(name));
        const Option& option = found->second;
        if (!takes(option))
            throw UsageError("L'option --" + utf8(name) + " ne sert pas à la commande " +
                             utf8(command));
        if (given.contains(name) && !option.repeatable)
            throw UsageError("L'option --" + utf8(name) + " est donnée deux fois");
        given.insert(name);
        QString value;
        if (option.flag) {
            if (equals >= 0)
                throw UsageError("L'option --" + utf8(name) + " ne prend pas de valeur");
        } else if (equals >= 0) {
            // A value that itself starts with "--" can only be given in this form, since the form
            // with a space takes it for the next option.
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"))) {
            // An option right after is a value forgotten, not a file named "--...".
            value = arguments[++i];
        }
        // Covers both a value left out and an empty one, as in "--user=" or an unset shell
        // variable in quotes.
        if (!option.flag && value.isEmpty())
            throw UsageError("L'option --" + utf8(name) + " attend une valeur");
        option.set(parsed, value);
    }

    // These rules wait for the end of the loop because the options may come in any order. The
    // status subcommand has none.
    if (parsed.command == Command::Backup) {
        require(parsed.database, "backup", "database");
        require(parsed.output, "backup", "output");
        // Comes after the check of --output, whose extension it relies on.
        requirePageLevel(parsed);
    } else if (parsed.command == Command::Undo) {
        require(parsed.database, "undo", "database");
    } else if (parsed.command == Command::Restore) {
        require(parsed.input, "restore", "input");
        require(parsed.database, "restore", "database");
        // The code is only asked for with --no-index, so a file given without it would be silently
        // ignored; it is refused instead.
        if (!parsed.masterCodeFile.isEmpty() && !parsed.noIndex)
            throw UsageError("--master-code-file ne sert qu'avec --no-index");
    }
    return parsed;
}
