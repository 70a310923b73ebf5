#pragma once

#include "client/TabsF.h"

#include <QString>
#include <QStringList>

#include <functional>

class QMessageBox;
class QWidget;

namespace testsupport {

// The private server's port: 3155, or QUOLLA_FB_PORT where a second instance runs.
int serverPort();

// Points the data module at the private server (or at a relay in front of it) and connects.
void connectTabs(TTabs& tabs, int port = serverPort());
// Runs statements on a connection of its own and commits them.
void execute(const QStringList& statements);
// Empties the three tables, so each test starts from a known database.
void clearTables();

// Answers the next modal message box that opens within the bound: the callback sees the
// box and presses its buttons as a person would.
void answerNextBox(std::function<void(QMessageBox*)> answer, int timeoutMs = 10000);
// The same for any modal window: a dialog of the program rather than a message box.
void answerNextModal(std::function<void(QWidget*)> answer, int timeoutMs = 10000);
void pressButton(QMessageBox* box, const QString& caption);

} // namespace testsupport
