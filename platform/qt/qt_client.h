// SPDX-License-Identifier: MIT
// A frame's client on the desktop (qt_client.cpp), and what assistive
// technologies read of it (qt_client_accessible.cpp): the list of the lines
// its paint shows. Internal to the driver.
#pragma once

#include "qt_driver.h"

#include <QWidget>

#include <cstdint>

namespace platform::qt {

// The widget the program paints through WM_PAINT and that passes on the
// pointer, the wheel and the list's keys.
class ClientWidget final : public QWidget {
public:
    explicit ClientWidget(HWND hwnd);

    HWND hwnd() const { return hwnd_; }
    // Counts the paints, so that what a screen reader was told of the
    // client can be known to be out of date.
    unsigned paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    HWND frame() const;
    void shownChanged();
    MPARAM pointerAt(QPoint p, bool moved);

    HWND hwnd_;
    MPARAM lastMove_ = reinterpret_cast<MPARAM>(~std::uintptr_t{0});
    unsigned paints_ = 0;
    bool refreshQueued_ = false;
};

// Makes every client widget a list of the lines it shows to assistive
// technologies; once is enough, later calls do nothing.
void installClientAccessibility();

// Reads the client's lines again, when it painted since they were last
// read, and tells a listening assistive technology what changed.
void refreshAccessibleLines(ClientWidget* client);

} // namespace platform::qt
