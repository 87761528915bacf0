#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <functional>

// Runs an action on the next modal dialog of class T, from inside the modal
// loop that shows it. Create it before the call that opens the dialog, then
// check handled() once that call has returned:
//
//     ModalDialog<TShowMessageForm> modal([](TShowMessageForm& form) { ... });
//     ShowInfoMessage("...");
//     QVERIFY2(modal.handled(), qPrintable(modal.failure()));
//
// A test never hangs on it: when no such dialog becomes active within the time
// limit, or the dialog is still open that long after the action, the watcher
// closes whatever is modal and failure() says what went wrong.
template <class T> class ModalDialog {
public:
    using Action = std::function<void(T&)>;

    explicit ModalDialog(Action action, int timeoutMs = 5000)
        : m_action(std::move(action)), m_timeoutMs(timeoutMs), m_deadline(timeoutMs) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

    // True once the action ran and the dialog closed by itself afterwards.
    bool handled() const { return m_state == State::Closed && m_failure.isEmpty(); }

    QString failure() const {
        if (!m_failure.isEmpty() || m_state == State::Closed) {
            return m_failure;
        }
        return m_state == State::Waiting
                   ? QStringLiteral("no modal %1 has appeared").arg(className())
                   : QStringLiteral("the %1 is still open").arg(className());
    }

private:
    enum class State { Waiting, Acting, Closed };

    static QString className() { return QString::fromLatin1(T::staticMetaObject.className()); }

    void poll() {
        if (m_state == State::Waiting) {
            waitForDialog();
        } else if (m_state == State::Acting) {
            waitForClosing();
        }
    }

    void waitForDialog() {
        QWidget* modal = QApplication::activeModalWidget();
        T* dialog = qobject_cast<T*>(modal);
        if (dialog != nullptr && dialog->isVisible() && dialog->isActiveWindow()) {
            act(*dialog);
            return;
        }
        if (!m_deadline.hasExpired()) {
            return;
        }
        if (dialog != nullptr) {
            giveUp(QStringLiteral("the %1 appeared but never became the active window")
                       .arg(className()),
                   modal);
        } else if (modal != nullptr) {
            giveUp(QStringLiteral("a modal %1 appeared instead of a %2")
                       .arg(QString::fromLatin1(modal->metaObject()->className()), className()),
                   modal);
        } else {
            giveUp(QStringLiteral("no modal %1 appeared within %2 ms")
                       .arg(className())
                       .arg(m_timeoutMs),
                   nullptr);
        }
    }

    void act(T& dialog) {
        m_dialog = &dialog;
        m_state = State::Acting;
        m_deadline.setRemainingTime(m_timeoutMs);
        try {
            m_action(dialog);
        } catch (const std::exception& error) {
            m_failure = QStringLiteral("the action on the %1 threw: %2")
                            .arg(className(), QString::fromUtf8(error.what()));
        }
        waitForClosing();
    }

    void waitForClosing() {
        if (m_dialog.isNull() || !m_dialog->isVisible()) {
            m_state = State::Closed;
            m_timer.stop();
        } else if (m_deadline.hasExpired()) {
            giveUp(QStringLiteral("the %1 was still open %2 ms after the action")
                       .arg(className())
                       .arg(m_timeoutMs),
                   m_dialog.data());
        }
    }

    // Ends the modal loop so that the test goes on and reports the failure.
    void giveUp(const QString& why, QWidget* modal) {
        if (m_failure.isEmpty()) {
            m_failure = why;
        }
        m_state = State::Closed;
        m_timer.stop();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->done(QDialog::Rejected);
        } else if (modal != nullptr) {
            modal->hide();
        }
    }

    Action m_action;
    int m_timeoutMs;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    QPointer<T> m_dialog;
    QString m_failure;
    State m_state = State::Waiting;
};
