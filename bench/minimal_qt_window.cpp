// SPDX-License-Identifier: MIT
// The yardstick for edit mode's start: the least a Qt Widgets program does
// to show a window of the size of TickWise's main window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(720, 480);
    window.show();
    return app.exec();
}
