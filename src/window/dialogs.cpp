/*
 * Serves the window's requests with Qt dialogs, parented to the widget given at construction, and
 * with the application clipboard. Both file pickers convert their filter with toQtFilter; saving
 * also derives a suffix from it. Nothing is remembered between calls.
 */
#include "window/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>

namespace velkor {

QString toQtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList qtFilters;
    // Descriptions sit at even indexes, patterns after them: "A|*.a|B|*.b" gives "A (*.a);;B
    // (*.b)". A last description without patterns passes through alone.
    for (int i = 0; i < parts.size(); i += 2) {
        QString entry = parts[i];
        if (i + 1 < parts.size()) {
            QString patterns = parts[i + 1];
            // Qt expects spaces between the patterns inside the parentheses.
            patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
            entry += QStringLiteral(" (") + patterns + QLatin1Char(')');
        }
        qtFilters << entry;
    }
    return qtFilters.join(QStringLiteral(";;"));
}

QString defaultSuffix(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() < 2) return QString();
    const QString first = parts[1].section(QLatin1Char(';'), 0, 0);
    const QString suffix = first.startsWith(QLatin1String("*.")) ? first.mid(2) : QString();
    // "*.*" leaves "*" here, which is no extension, so it yields an empty suffix.
    return suffix.contains(QLatin1Char('*')) ? QString() : suffix;
}

QString QtDialogs::getOpenFileName(const QString& filter) {
    return QFileDialog::getOpenFileName(parent_, QString(), QString(), toQtFilter(filter));
}

QString QtDialogs::getSaveFileName(const QString& defaultName, const QString& filter) {
    QFileDialog dialog(parent_, QString(), defaultName, toQtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The static QFileDialog::getSaveFileName has no default suffix parameter, hence the dialog
    // object.
    dialog.setDefaultSuffix(defaultSuffix(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::getExistingDirectory() { return QFileDialog::getExistingDirectory(parent_); }

void QtDialogs::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent_);
    box.exec();
}

bool QtDialogs::askYesNo(const QString& text) {
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape or closing the box counts as No.
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::setClipboardText(const QString& text) { QApplication::clipboard()->setText(text); }

}  // namespace velkor
