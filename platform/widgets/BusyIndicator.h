#pragma once

#include <QTimer>
#include <QWidget>

// A large spinning indicator that says "working, please wait".
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool animating() const { return timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer;
    int step = 0;
};
