#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// Sets or removes environment variables for one test and puts back what was
// there before.
class EnvironmentScope {
public:
    // The value that removes a variable instead of setting it.
    static inline const QString Unset = QStringLiteral("(unset)");

    EnvironmentScope() = default;
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;
    ~EnvironmentScope() { restore(); }

    void set(const char* name, const QString& value) {
        FSaved.push_back(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value == Unset)
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }

    void restore() {
        for (auto saved = FSaved.rbegin(); saved != FSaved.rend(); ++saved) {
            if (saved->value)
                qputenv(saved->name.constData(), *saved->value);
            else
                qunsetenv(saved->name.constData());
        }
        FSaved.clear();
    }

private:
    struct Saved {
        QByteArray name;
        std::optional<QByteArray> value;
    };
    std::vector<Saved> FSaved;
};
