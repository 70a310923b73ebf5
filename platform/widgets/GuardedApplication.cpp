/*
 * Every event a GuardedApplication delivers runs inside runShowingErrors, so a handler that throws
 * has its text shown in a modal critical box and the event loop carries on. The message title and
 * the termination flag are file-scope state read and written through the free functions below.
 * runReportingErrors sorts what was thrown: a SilentAbort ends quietly, AppError and
 * std::exception are passed to the reporter, and every caught case returns false.
 */
#include "platform/widgets/GuardedApplication.h"

#include "platform/base/AppError.h"

#include <QMessageBox>

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    // When the handler throws, handled stays false, so the event counts as unhandled.
    runShowingErrors([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

namespace {
bool terminating = false;
QString title;
} // namespace

void setApplicationTitle(const QString& text) {
    title = text;
}

QString applicationTitle() {
    return title;
}

void requestTermination() {
    // The flag is set before exit so that a request made before the loop starts still reads as
    // true through terminationRequested.
    terminating = true;
    // exit() rather than quit(): quit() first asks every window to close, and the main window
    // refuses a close that does not come from its exit commands.
    QCoreApplication::exit(0);
}

bool terminationRequested() {
    return terminating;
}

void showApplicationError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok);
    box.exec();
}

bool runReportingErrors(const std::function<void()>& routine,
                        const std::function<void(const QString&)>& report) {
    try {
        routine();
        return true;
    } catch (const SilentAbort&) {
    } catch (const AppError& error) {
        report(error.message());
    } catch (const std::exception& error) {
        // what() is read as text in the local 8-bit encoding.
        report(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

bool runShowingErrors(const std::function<void()>& routine) {
    return runReportingErrors(routine, showApplicationError);
}

void showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
    box.exec();
}
