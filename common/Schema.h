#pragma once

#include <QStringList>

// The statements that the programs share, as lines of text. IDs are inserted as decimal
// numbers; a name typed by a user is never put into the text: it is bound as :USUARIO.
namespace schema {

QStringList nextUserId();
QStringList nextMessageIdAndServerTime();
QStringList contactList(int loggedUserId);
QStringList userMaintenanceList();
QStringList userMaintenanceList(int loggedUserId);
// Users whose name matches the LIKE pattern bound as :PADRAO (escape character "\\"), the
// logged-in user left out.
QStringList userMaintenanceSearch(int loggedUserId);
// The LIKE pattern of userMaintenanceSearch for the names that contain the text as typed: its
// "%", "_" and "\\" stand for themselves.
QString patternContaining(const QString& text);
QStringList conversationRows();
// The conversation rows of two users only, in both directions (:USUARIO and :CONTATO).
QStringList conversationBetween();
QStringList markConversationRead(int loggedUserId, int otherUserId);
QStringList userByNameForLogin();
QStringList userByNameForAutomaticLogin();
QStringList userCount();
QStringList allUserIds();
QStringList userName(int userId);
QStringList bannerParameters();
QStringList parametersRow();
QStringList serverFolder();

// Write-back statements of the three tables (:NEW_x for the new values, :OLD_ID for the key as read).
struct WriteBack {
    QStringList insertSql;
    QStringList modifySql;
    QStringList deleteSql;
    QStringList fetchRowSql;
};
WriteBack usersWriteBack();
WriteBack messagesWriteBack();
WriteBack parametersWriteBack();

} // namespace schema
