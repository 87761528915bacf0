/*
 * Builds the login from the options, with the environment as the fallback for the user and the
 * password, each on its own.
 */
#include "cli/CommandLineLogin.h"

#include "cli/SecretFile.h"
#include "cli/UsageError.h"

#include <QtGlobal>

ServiceLogin CommandLineLogin::from(const CommandLineArguments& arguments) {
    ServiceLogin login;
    login.server = arguments.server.toStdString();
    login.user = (arguments.user.isEmpty() ? qEnvironmentVariable("ISC_USER") : arguments.user)
                     .toStdString();
    if (login.user.empty())
        throw UsageError("Aucun utilisateur : donnez --user ou la variable ISC_USER");
    login.password = arguments.passwordFile.isEmpty()
                         ? qEnvironmentVariable("ISC_PASSWORD").toStdString()
                         : SecretFile::read(arguments.passwordFile, "mot de passe");
    // An unset variable reads as an empty string, so one test covers unset and empty. With
    // --password-file given, ISC_PASSWORD is not consulted.
    if (login.password.empty())
        throw UsageError("Aucun mot de passe : donnez --password-file ou la variable "
                         "ISC_PASSWORD");
    return login;
}
