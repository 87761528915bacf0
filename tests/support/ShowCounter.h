/*
 * Watches events through a filter on the application while the counter lives, adding one at each
 * Show event of a T, so a window hidden and shown again counts twice.
 */
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// Counts the windows of class T shown anywhere in the application.
template <class T> class ShowCounter : public QObject {
public:
    ShowCounter() { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<T*>(watched) != nullptr) {
            ++m_count;
        }
        // False lets the event go on to its receiver.
        return false;
    }

private:
    int m_count = 0;
};
