#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A text box with a browse button that opens a file dialog titled "Browse".
//  - Text: the text as shown;
//  - FileName: the text itself when such a file exists, else its first word;
//  - InitialDir: where the dialog opens; kept up to date by the box itself;
//  - Filter: "desc|*.a;*.b|..." as the dialog's filter.
class TFilenameEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE setInitialDir)
    Q_PROPERTY(QString Filter READ Filter WRITE setFilter)

public:
    explicit TFilenameEdit(QWidget* parent = nullptr);

    QString Text() const;
    void setText(const QString& text);
    QString FileName() const;
    QString InitialDir() const { return FInitialDir; }
    void setInitialDir(const QString& dir) { FInitialDir = dir; }
    QString Filter() const { return FFilter; }
    void setFilter(const QString& filter) { FFilter = filter; }

    QLineEdit* lineEdit() const { return FEdit; }
    QToolButton* browseButton() const { return FButton; }

public slots:
    void Browse();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* FEdit;
    QToolButton* FButton;
    QString FInitialDir;
    QString FFilter;
};
