#pragma once

#include <QLabel>
#include <QTimer>

// A label that shows the current time of day and keeps it current with a timer of its
// own, which runs only while the clock is visible.
class Clock : public QLabel {
    Q_OBJECT

public:
    explicit Clock(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showCurrentTime();

    QTimer ticker;
};
