#pragma once

#include "platform/db/WriteBack.h"

#include <QStringList>

#include <optional>

// The statements that the programs share, as lines of text. Values are never put into the
// text: they are bound as named parameters, so a statement is prepared once however often
// it runs with other values.
namespace schema {

QStringList nextUserId();
// The generator's next value as ID; the generator is a name from the program, never typed.
QStringList nextId(const QString& generator);
QStringList nextMessageIdAndServerTime();
// Every user but the logged-in one (:USUARIO), with the count of their messages to it still unread.
QStringList contactList();
QStringList userMaintenanceList();
// Every user but the logged-in one (:USUARIO).
QStringList otherUsersMaintenanceList();
// Users whose name matches the LIKE pattern bound as :PADRAO (escape character "\\"), the
// logged-in user (:USUARIO) left out.
QStringList userMaintenanceSearch();
// The LIKE pattern of userMaintenanceSearch for the names that contain the text as typed: its
// "%", "_" and "\\" stand for themselves.
QString patternContaining(const QString& text);
QStringList conversationRows();
// The conversation rows of two users only, in both directions (:USUARIO and :CONTATO).
QStringList conversationBetween();
// The same rows, only those with an ID above :ULTIMO and those this transaction changed.
QStringList conversationNewerRows();
// Marks read what the contact (:CONTATO) sent to the logged-in user (:USUARIO).
QStringList markConversationRead();
QStringList userByNameForLogin();
QStringList userByNameForAutomaticLogin();
QStringList userCount();
QStringList allUserIds();
// The name of the user :ID.
QStringList userName();
QStringList bannerParameters();
QStringList parametersRow();
QStringList serverFolder();

// The event the database posts for a new message: "NewMsg" + recipient + "_" + sender.
QString newMessageEvent(int recipient, int sender);
// The sender named by a new-message event addressed to the recipient; none for any other name.
std::optional<int> newMessageSender(const QString& eventName, int recipient);

// The event posted when a user is created (by the trigger of db/upgrade.sql).
inline const QString newUserEvent = QStringLiteral("NovoUsuario");

// Write-back statements of the three tables.
using WriteBack = db::WriteBack;
WriteBack usersWriteBack();
WriteBack messagesWriteBack();
WriteBack parametersWriteBack();

} // namespace schema
