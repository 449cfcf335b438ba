#pragma once

#include <QString>
#include <QStringList>

#include "window/dialogs.h"

namespace velkor {

// Answers dialogs from prepared lists (front first; an empty list answers "cancelled") and
// records what the window showed, for tests.
class ScriptedDialogs : public Dialogs {
public:
    QString getOpenFileName(const QString& filter) override {
        ++openAsked;
        lastOpenFilter = filter;
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    QString getSaveFileName(const QString& defaultName, const QString& filter) override {
        ++saveAsked;
        lastSaveFilter = filter;
        lastSaveDefaultName = defaultName;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    QString getExistingDirectory() override {
        ++folderAsked;
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }
    void showMessage(const QString& text) override { messages << text; }
    // Answers No unless told otherwise, so a window left alone starts afresh.
    bool askYesNo(const QString& text) override {
        questions << text;
        return yesNoAnswers.isEmpty() ? false : yesNoAnswers.takeFirst();
    }
    void setClipboardText(const QString& text) override { clipboard = text; }

    QStringList openAnswers;
    QStringList saveAnswers;
    QStringList folderAnswers;
    QStringList messages;
    QStringList questions;
    QList<bool> yesNoAnswers;
    QString clipboard;
    QString lastOpenFilter;
    QString lastSaveFilter;
    QString lastSaveDefaultName;
    int openAsked = 0;
    int saveAsked = 0;
    int folderAsked = 0;
};

}  // namespace velkor
