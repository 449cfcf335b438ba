#include "window/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>

namespace velkor {

QString toQtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList qtFilters;
    for (int i = 0; i < parts.size(); i += 2) {
        QString entry = parts[i];
        if (i + 1 < parts.size()) {
            QString patterns = parts[i + 1];
            patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
            entry += QStringLiteral(" (") + patterns + QLatin1Char(')');
        }
        qtFilters << entry;
    }
    return qtFilters.join(QStringLiteral(";;"));
}

QString QtDialogs::getOpenFileName(const QString& filter) {
    return QFileDialog::getOpenFileName(parent_, QString(), QString(), toQtFilter(filter));
}

QString QtDialogs::getSaveFileName(const QString& defaultName, const QString& filter) {
    return QFileDialog::getSaveFileName(parent_, QString(), defaultName, toQtFilter(filter));
}

void QtDialogs::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent_);
    box.exec();
}

void QtDialogs::setClipboardText(const QString& text) {
    QApplication::clipboard()->setText(text);
}

QString ScriptedDialogs::getOpenFileName(const QString& filter) {
    ++openAsked;
    lastOpenFilter = filter;
    return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
}

QString ScriptedDialogs::getSaveFileName(const QString& defaultName, const QString& filter) {
    ++saveAsked;
    lastSaveFilter = filter;
    lastSaveDefaultName = defaultName;
    return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
}

void ScriptedDialogs::showMessage(const QString& text) { messages << text; }

void ScriptedDialogs::setClipboardText(const QString& text) { clipboard = text; }

}  // namespace velkor
