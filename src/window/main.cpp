#include <QApplication>

#include "window/form1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Names the user's data folder, where session files of videos in read-only folders go.
    QApplication::setApplicationName(QStringLiteral("Velkor"));
    Form1 form;
    form.show();
    return app.exec();
}
