#pragma once

#include <string>

// Settings of the installation rather than of the user (the initial password
// text, the password dialog's master code). The machine-wide settings file
// (/etc/xdg/software/<executable name>.ini, or under $SAVERESTORE_SYSCONFDIR
// instead of /etc/xdg when set) wins whenever it holds the key, even with an
// empty value; otherwise the value comes from SaveRestoreDefaults.ini,
// shipped beside the program. Empty when neither has it.
std::string SystemSetting(const std::string& name);
