#pragma once

#include <QWidget>

class QLabel;

// The start-up window: the product picture, the maker's band with the version block, and
// the status line. The start-up runs before any event loop, so every change of text is
// painted at once.
class TSplash : public QWidget {
    Q_OBJECT

public:
    explicit TSplash(QWidget* parent = nullptr);

    void setStatus(const QString& text);
    void setVersion(const QString& text);
    void appendVersionLine(const QString& text);
    QString versionText() const;
    QString statusText() const;

private:
    void paintNow();

    QLabel* LbVersao;
    QLabel* LbSplash;
};
