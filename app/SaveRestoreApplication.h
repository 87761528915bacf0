#pragma once

#include <QApplication>

// The application object. No exception ever crosses Qt's event machinery:
// handlers that may fail run through runGuarded (StandardErrorBox.h), and
// notify() catches whatever slips through; both show the standard error box.
class SaveRestoreApplication : public QApplication {
    Q_OBJECT
public:
    SaveRestoreApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
