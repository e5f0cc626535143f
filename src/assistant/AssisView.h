#pragma once

#include <QWidget>

namespace ondrel {

// A view of the assistant window that paints white under whatever its base draws,
// so the window's controls sit on white whatever the desktop's theme says. Made by
// the interface file. Main thread only.
class AssisView : public QWidget {
    Q_OBJECT

public:
    explicit AssisView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ondrel
