#pragma once

#include "platform/widgets/BannerStrip.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QStaticText>
#include <QWidget>

// A strip with one line of text whose letters swell and shrink like a flag in the wind.
// Each letter is drawn at the font's size plus an extra size of 0 to 20 points; the extras
// start as a ramp along the text and every 70 ms move 3 points in each letter's own
// direction, turning at 0 and 20. Every letter keeps the width it has at its largest, all
// hang from one top line, and their colours run between yellow and red from letter to
// letter and from frame to frame. A new text starts its wave again from the ramp.
class WavingCaption : public BannerStrip {
    Q_OBJECT

public:
    explicit WavingCaption(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return caption; }

    // The letters (grapheme clusters) as drawn, with their extra sizes in points now,
    // the pixel size and colour each is drawn with and the cell each occupies.
    QStringList letters() const { return letterTexts; }
    QList<int> extraSizes() const { return extras; }
    int letterPixelSize(int letter) const;
    QColor letterColor(int letter) const;
    QRect letterCell(int letter) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void splitLetters();
    void resetWave();
    void stepWave();
    void moveTo(qint64 milliseconds) override;
    int totalWidth() const;
    const QStaticText& laidOutLetter(int letter);

    QString caption;
    QStringList letterTexts;
    QList<int> cellWidths;
    QList<int> extras;
    QList<int> directions;
    qint64 frame = 0;
    QList<QFont> fontsByExtra;
    QHash<QPair<int, int>, QStaticText> layouts;
};
