#pragma once

#include <QString>

// The text of `saverestore --help`: the subcommands, their options and the
// exit statuses.
namespace CommandLineHelp {

QString text();

} // namespace CommandLineHelp
