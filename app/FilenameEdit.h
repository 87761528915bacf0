#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A text box with a browse button that opens a file dialog titled "Browse".
//  - Text: the text as shown;
//  - fileName(): the text itself when such a file exists, else its first word;
//  - InitialDir: where the dialog opens; kept up to date by the box itself;
//  - Filter: "desc|*.a;*.b|..." as the dialog's filter.
class TFilenameEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(QString InitialDir READ initialDir WRITE setInitialDir)
    Q_PROPERTY(QString Filter READ filter WRITE setFilter)

public:
    explicit TFilenameEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString fileName() const;
    QString initialDir() const { return initialDir_; }
    void setInitialDir(const QString& dir) { initialDir_ = dir; }
    QString filter() const { return filter_; }
    void setFilter(const QString& filter) { filter_ = filter; }

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* browseButton() const { return button_; }

public slots:
    void browse();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* edit_;
    QToolButton* button_;
    QString initialDir_;
    QString filter_;
};
