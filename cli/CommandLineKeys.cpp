/*
 * Gathers the keys of a backup or a restore from the options: public keys from --encrypt-to first,
 * then those of the recipients file, and either the identities of a file or a prompt for a
 * passphrase. Failures to parse or read them become UsageErrors, so they count as a badly formed
 * command.
 */
#include "cli/CommandLineKeys.h"

#include "backupzip/age/AgeError.h"
#include "cli/CommandLineArguments.h"
#include "cli/TerminalSecret.h"
#include "cli/UsageError.h"
#include "workflow/storage/BackupKeyFiles.h"

#include <stdexcept>

BackupKeys CommandLineKeys::from(const CommandLineArguments& arguments) {
    BackupKeys keys;
    try {
        for (const QString& key : arguments.encryptTo)
            keys.recipients.push_back(AgeRecipient::parse(key.toStdString()));
        if (!arguments.recipientsFile.isEmpty())
            for (AgeRecipient& recipient :
                 BackupKeyFiles::recipients(arguments.recipientsFile.toStdString()))
                keys.recipients.push_back(std::move(recipient));
        if (!arguments.identityFile.isEmpty())
            keys.identities = BackupKeyFiles::identities(arguments.identityFile.toStdString());
        else
            keys.askPassphrase = [] {
                // Only stored here and run when the holder of the keys calls it, by then outside
                // this try: what it throws is not turned into a UsageError here.
                return TerminalSecret::ask("Phrase secrète : ",
                                           "la sauvegarde est chiffrée par une phrase secrète, "
                                           "qui se tape sur un terminal : lancez la restauration "
                                           "depuis un terminal");
            };
    } catch (const std::runtime_error& e) {
        throw UsageError(e.what());
    }
    return keys;
}
