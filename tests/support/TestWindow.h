#pragma once

#include <QString>
#include <QStringList>

class TFormSaveRestore;
class TShowMessageForm;

// Looking at the main window in tests. In the library srwindowsupport, which
// links the window: tests without widgets do without it.
namespace TestWindow {

// Fills the connection boxes with the test server's and shows the window.
void prepare(TFormSaveRestore& window, const QString& database);

// The lines of the window's log, none when it is empty.
QStringList logLines(const TFormSaveRestore& window);

// The text of the message window: a long text stands in its panel instead of
// its label.
QString shownText(const TShowMessageForm& form);

} // namespace TestWindow
