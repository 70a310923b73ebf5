#pragma once

#include <QApplication>

#include <functional>

// The application object of both programs: an exception that escapes an event handler is
// shown in the application's error box (caption: the application title) and the program
// goes on. A SilentAbort ends its handler without any message.
class GuardedApplication : public QApplication {
    Q_OBJECT

public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The title of the program as a whole, the caption of its message boxes. Kept apart from
// Qt's display name, which some desktops append to every window title.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// Asks the program to end: modal runs end and the event loop does not start or stops.
// Unlike QCoreApplication::quit alone, a request made before the event loop runs is kept.
void requestTermination();
bool terminationRequested();

// Shows a failure in the application's error box.
void showApplicationError(const QString& text);

// Runs a routine and hands the text of what it throws to report; the rest of the routine is
// skipped and the caller goes on. A SilentAbort is not reported. Returns false when it failed.
bool runReportingErrors(const std::function<void()>& routine,
                        const std::function<void(const QString&)>& report);

// The same, shown in the application's error box.
bool runShowingErrors(const std::function<void()>& routine);

// A plain message box with the application title as caption and an OK button.
void showMessage(const QString& text);
