// CPU cost of the header banner: a window as wide as the main window with its toolbar-high
// panel and one banner strip running (or none), left alone for a while; prints the process's
// CPU time over that while and the frames the strip painted.
//   bench_banner none|RE|RC|ES|BA [SECONDS]
#include "platform/widgets/FadingText.h"
#include "platform/widgets/Marquee.h"
#include "platform/widgets/WavingCaption.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>

namespace {

constexpr int windowWidth = 877;
constexpr int windowHeight = 557;
constexpr int toolbarHeight = 37;
constexpr int warmUpMs = 1000;

const QString lightHtml =
    "<b>Quolla</b> informa: <font color=\"#c00000\">reunião geral</font> na sexta-feira "
    "às <i>10h</i>, <u>sala 2</u>.";
const QStringList fadingLines{"Quolla informa:", "reunião geral na sexta-feira às 10h, sala 2."};
const QString caption = "Quolla informa: reunião geral na sexta-feira às 10h, sala 2.";

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class PaintCounter : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        frames += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Creates the strip for an effect key, set up as the main window does it; null for "none".
QWidget* makeStrip(const QString& effect, QWidget* parent) {
    if (effect == "RE" || effect == "RC") {
        auto* marquee = new Marquee(parent);
        marquee->setDirection(effect == "RE" ? Marquee::Direction::Horizontal : Marquee::Direction::Vertical);
        marquee->setHtml(lightHtml);
        marquee->start();
        return marquee;
    }
    if (effect == "ES") {
        auto* fading = new FadingText(parent);
        fading->setLines(fadingLines);
        fading->start();
        return fading;
    }
    if (effect == "BA") {
        auto* waving = new WavingCaption(parent);
        waving->setText(caption);
        waving->start();
        return waving;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString effect = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("none");
    const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10;

    QWidget window;
    window.resize(windowWidth, windowHeight);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QWidget(&window);
    toolbar->setFixedHeight(toolbarHeight);
    layout->addWidget(toolbar);
    QWidget* strip = makeStrip(effect, &window);
    PaintCounter counter;
    if (strip) {
        layout->addWidget(strip);
        strip->installEventFilter(&counter);
    }
    layout->addStretch();
    window.show();

    double cpuAtStart = 0;
    int framesAtStart = 0;
    QElapsedTimer wall;
    QTimer::singleShot(warmUpMs, [&] {
        cpuAtStart = processCpuMs();
        framesAtStart = counter.frames;
        wall.start();
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QApplication::quit);
    });
    app.exec();

    const double cpuMs = processCpuMs() - cpuAtStart;
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    std::printf("%-5s cpu %8.1f ms over %8.1f ms = %5.2f %% of one core, %5d frames painted\n",
                qPrintable(effect), cpuMs, wallMs, 100.0 * cpuMs / wallMs, counter.frames - framesAtStart);
    return 0;
}
