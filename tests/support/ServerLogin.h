#pragma once

#include "ServerFixture.h"
#include "firebird/ServiceLogin.h"

#include <QString>

#include <string>

// The test server's login, as the program's operations take it.
inline ServiceLogin serverLogin() {
    return {ServerFixture::server().toStdString(), ServerFixture::user().toStdString(),
            ServerFixture::password().toStdString()};
}

inline std::string utf8(const QString& text) {
    return text.toStdString();
}
