#pragma once

#include <QWidget>

class FadingText;
class Marquee;
class WavingCaption;

// The header banner below the main window's toolbar: three strips, of which it shows the one
// the effect names, running, with the stored message; the others stay hidden and stopped.
class HeaderBanner : public QWidget {
    Q_OBJECT

public:
    explicit HeaderBanner(QWidget* parent = nullptr);

    // effect "RE" rolls the message across, "RC" upwards, "ES" fades its lines in turn and
    // "BA" waves its words; any other effect shows no strip. The message is plain text or RTF.
    void showMessage(const QString& effect, const QString& message);

private:
    void hideStrips();

    // In this order from the top; at most one is shown.
    WavingCaption* AnBa;
    FadingText* AnEs;
    Marquee* AnRo;
};
