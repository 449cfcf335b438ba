#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace velkor {

// Everything the window asks of the user or the desktop outside its own controls, behind one
// interface so that tests answer the dialogs and read the message boxes without a person.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Filters are written "description|*.a;*.b"; an empty result means the user cancelled.
    virtual QString getOpenFileName(const QString& filter) = 0;
    virtual QString getSaveFileName(const QString& defaultName, const QString& filter) = 0;
    // A folder to open; an empty result means the user cancelled.
    virtual QString getExistingDirectory() = 0;
    // Modal, with an OK button.
    virtual void showMessage(const QString& text) = 0;
    // Modal, with Yes (the default button) and No; true for Yes.
    virtual bool askYesNo(const QString& text) = 0;
    virtual void setClipboardText(const QString& text) = 0;
};

// "desc(*.a,*.b)|*.a;*.b" becomes "desc(*.a,*.b) (*.a *.b)"; several pairs become ";;"-separated
// Qt filters. The description text stays as written.
QString toQtFilter(const QString& filter);

// The extension of a filter's first pattern ("txt" for "...|*.txt"), added to a typed file name
// that has none, so a result saved as "run1" still lands in "run1.txt".
QString defaultSuffix(const QString& filter);

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    QString getOpenFileName(const QString& filter) override;
    QString getSaveFileName(const QString& defaultName, const QString& filter) override;
    QString getExistingDirectory() override;
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& text) override;
    void setClipboardText(const QString& text) override;

private:
    QWidget* parent_;
};

}  // namespace velkor
