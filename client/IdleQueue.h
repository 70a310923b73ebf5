#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Runs jobs on the window's thread once it is idle, in the order they were posted: never while
// a database operation runs (a failed one waiting on the recovery question included), and for
// the jobs that ask for it never while a modal window is open either. Reloading the lists
// inside such a run would change the rows the running operation works on.
class IdleQueue : public QObject {
public:
    enum class Wait { ForOperations, ForOperationsAndModals };

    // busy: whether a database operation runs.
    explicit IdleQueue(std::function<bool()> busy, QObject* parent = nullptr);

    // A job posted under a key replaces the one of that key still waiting.
    void post(std::function<void()> job, Wait wait, const QString& key = {});

private:
    struct Job {
        std::function<void()> run;
        Wait wait;
        QString key;
    };

    bool ready(const Job& job) const;
    void runReady();

    std::function<bool()> operationRunning;
    QList<Job> jobs;
    QTimer poll;
    bool running = false;
};
