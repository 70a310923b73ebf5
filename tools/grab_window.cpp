// Saves the picture of one window of the X display (0: the whole screen), for the screenshots
// that the documentation shows and for tests that look at what a window painted. The format
// follows the file's extension: OUTPUT.png, or OUTPUT.ppm for a picture a test reads itself.
//   grab_window WINDOW_ID OUTPUT.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    bool numeric = false;
    const WId window = args.size() == 3 ? args[1].toULongLong(&numeric, 0) : 0;
    if (!numeric) {
        err << "uso: grab_window ID_DA_JANELA SAIDA.png\n";
        return 2;
    }
    const QPixmap picture = app.primaryScreen()->grabWindow(window);
    if (picture.isNull() || !picture.save(args[2])) {
        err << "grab_window: não foi possível gravar a imagem da janela " << args[1] << " em " << args[2]
            << "\n";
        return 1;
    }
    return 0;
}
