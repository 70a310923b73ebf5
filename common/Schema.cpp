#include "common/Schema.h"

namespace schema {
namespace {

// A name typed by a user is compared as a value of its own length: one longer than the column
// is simply not found, instead of failing the statement as an over-long value for the column.
QString typedText(const QString& parameter) {
    return "Cast(:" + parameter + " As VarChar(32765))";
}

const QChar likeEscape = u'\\';

const QStringList parameterColumns = {"ID",        "NOME",         "MSGCAB_BLOB",  "MSGCAB",
                                      "MSGCAB_EX", "MSGCAB_TIPO",  "CORCABECALHO", "CORCAMPOATUAL",
                                      "SMTP",      "SMTP_TLS",     "SMTP_PORTA",   "SMTP_SSL",
                                      "SMTP_AUT",  "SMTP_USUARIO", "SMTP_SENHA"};

QString prefixed(const QStringList& columns, const QString& prefix) {
    QStringList result;
    for (const QString& column : columns)
        result.append(prefix + column);
    return result.join(", ");
}

QString assignments(const QStringList& columns) {
    QStringList result;
    for (const QString& column : columns)
        result.append(column + " = :NEW_" + column);
    return result.join(", ");
}

const QString unreadFromUser = "(IDUSERFROM = U.ID) and (Status = 0)";

QStringList unreadCountList(const QString& countCondition, const QString& rowCondition) {
    QStringList sql = {"Select U.ID, U.USUARIO, U.SENHA, U.NIVEL, U.TIPOUSUARIO,",
                       "(Select Count(*) From TBMESSAGES Where " + countCondition + ") QTD",
                       "From TBUSUARIOS U"};
    if (!rowCondition.isEmpty())
        sql.append(rowCondition);
    sql.append("Order By U.Usuario");
    return sql;
}

} // namespace

QStringList nextUserId() {
    return nextId("GN_TBUSUARIOS_ID");
}

QStringList nextId(const QString& generator) {
    return {"Select GEN_ID(" + generator + ", 1) ID", "From RDB$DATABASE"};
}

QStringList nextMessageIdAndServerTime() {
    return {"Select GEN_ID(GN_TBMESSAGES_ID, 1) ID, localtimestamp DATAHORA", "From RDB$DATABASE"};
}

QStringList contactList() {
    return unreadCountList("(IDUSERFROM = U.ID) and (IDUSERTO = :USUARIO) and (Status = 0)",
                           "Where (U.ID <> :USUARIO)");
}

QStringList userMaintenanceList() {
    return unreadCountList(unreadFromUser, {});
}

QStringList otherUsersMaintenanceList() {
    return unreadCountList(unreadFromUser, "Where (U.ID <> :USUARIO)");
}

QStringList userMaintenanceSearch() {
    return unreadCountList(unreadFromUser, "Where (U.ID <> :USUARIO) and (U.USUARIO Like " +
                                               typedText("PADRAO") + " Escape '" + likeEscape + "')");
}

QString patternContaining(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == likeEscape)
            escaped += likeEscape;
        escaped += c;
    }
    return "%" + escaped + "%";
}

QStringList conversationRows() {
    return {"Select M.*, U1.USUARIO USERFROM, U2.USUARIO USERTO", "From TBMESSAGES M",
            "Left Outer Join TBUSUARIOS U1 ON (M.IDUSERFROM = U1.ID)",
            "Left Outer Join TBUSUARIOS U2 ON (M.IDUSERTO = U2.ID)", "Order By M.DATA"};
}

namespace {

// Sorting the two users' rows beats walking a date index over every message; the ID
// keeps messages of the same instant in the order they were written. Every row names one of
// the same two users, so their names are read once, as the outer joins would give them (none
// for a user row that is gone), instead of twice per message.
QStringList conversationWhere(const QString& condition) {
    return {"Select M.*,",
            "       IIF(M.IDUSERFROM = :USUARIO, N.USUARIO_NOME, N.CONTATO_NOME) USERFROM,",
            "       IIF(M.IDUSERTO = :USUARIO, N.USUARIO_NOME, N.CONTATO_NOME) USERTO",
            "From (Select (Select USUARIO From TBUSUARIOS Where ID = :USUARIO) USUARIO_NOME,",
            "             (Select USUARIO From TBUSUARIOS Where ID = :CONTATO) CONTATO_NOME",
            "      From RDB$DATABASE) N",
            "     Cross Join TBMESSAGES M",
            "Where (((M.IDUSERFROM = :USUARIO) and (M.IDUSERTO = :CONTATO)) or "
            "((M.IDUSERFROM = :CONTATO) and (M.IDUSERTO = :USUARIO)))" +
                condition,
            "Order By M.DATA, M.ID"};
}

} // namespace

QStringList conversationBetween() {
    return conversationWhere({});
}

// Two senders may commit in another order than they drew their IDs, so a row with a lower ID
// than the newest shown can still be new: every such row from the contact is unread, and the
// marking that runs first in the same transaction gives it this transaction's record version.
QStringList conversationNewerRows() {
    return conversationWhere(" and ((M.ID > :ULTIMO) or (M.RDB$RECORD_VERSION = CURRENT_TRANSACTION))");
}

QStringList markConversationRead() {
    // Messages already read are left alone: rewriting them would only make new record versions.
    return {"Update TBMESSAGES SET Status = 1 Where (IDUSERTO = :USUARIO) and (IDUSERFROM = :CONTATO) and "
            "(Status = 0)"};
}

QStringList userByNameForLogin() {
    return {"Select ID, USUARIO, SENHA, NIVEL, TIPOUSUARIO", "From TBUSUARIOS",
            "Where (USUARIO = " + typedText("USUARIO") + ")"};
}

QStringList userByNameForAutomaticLogin() {
    return {"Select *", "From TBUSUARIOS", "Where (USUARIO = " + typedText("USUARIO") + ")"};
}

QStringList userCount() {
    return {"Select Count(*) QTD", "From TBUSUARIOS"};
}

QStringList allUserIds() {
    return {"Select ID", "From TBUSUARIOS", "Order by ID"};
}

QStringList userName() {
    return {"Select USUARIO", "From TBUSUARIOS", "Where (ID = :ID)"};
}

QStringList bannerParameters() {
    return {"Select MSGCAB, MSGCAB_BLOB, MSGCAB_TIPO", "From TBPARGLOBAIS", "Order By ID"};
}

QStringList parametersRow() {
    return {"Select *", "From TBPARGLOBAIS", "Order By ID"};
}

QStringList serverFolder() {
    return {"Select CaminhoServidor, CaminhoEstacoes", "From TbParGlobais"};
}

QString newMessageEvent(int recipient, int sender) {
    return QString("NewMsg%1_%2").arg(recipient).arg(sender);
}

std::optional<int> newMessageSender(const QString& eventName, int recipient) {
    const qsizetype separator = eventName.indexOf('_');
    const QString prefix = separator < 0 ? QString() : eventName.left(separator);
    if (prefix != QString("NewMsg%1").arg(recipient))
        return std::nullopt;
    bool numeric = false;
    const int sender = eventName.mid(separator + 1).toInt(&numeric);
    if (!numeric)
        return std::nullopt;
    return sender;
}

WriteBack usersWriteBack() {
    const QStringList columns = {"ID", "USUARIO", "SENHA", "NIVEL", "TIPOUSUARIO"};
    const QString returning = "RETURNING USUARIO, SENHA, NIVEL, TIPOUSUARIO";
    return {{"INSERT INTO TBUSUARIOS", "(" + columns.join(", ") + ")",
             "VALUES (" + prefixed(columns, ":NEW_") + ")", returning},
            {"UPDATE TBUSUARIOS", "SET " + assignments(columns), "WHERE ID = :OLD_ID", returning},
            {"DELETE FROM TBUSUARIOS", "WHERE ID = :OLD_ID"},
            unreadCountList(unreadFromUser, "WHERE ID = :OLD_ID")};
}

WriteBack messagesWriteBack() {
    const QStringList columns = {"ID", "DATA", "IDUSERFROM", "IDUSERTO", "CONTENT", "STATUS", "IDRESP"};
    QStringList quoted = columns;
    quoted[1] = "\"DATA\"";
    QStringList quotedAssignments;
    for (int i = 0; i < columns.size(); ++i)
        quotedAssignments.append(quoted[i] + " = :NEW_" + columns[i]);
    // A new message comes back with its sender's and recipient's names, as the conversation
    // shows it, without reading the conversation again.
    const QString senderAndRecipient =
        "(Select USUARIO From TBUSUARIOS Where ID = TBMESSAGES.IDUSERFROM) USERFROM, "
        "(Select USUARIO From TBUSUARIOS Where ID = TBMESSAGES.IDUSERTO) USERTO";
    QStringList fetchRow = conversationRows();
    fetchRow.last() = "WHERE M.ID = :OLD_ID";
    return {
        {"INSERT INTO TBMESSAGES", "(" + quoted.join(", ") + ")",
         "VALUES (" + prefixed(columns, ":NEW_") + ")", "RETURNING ID, " + senderAndRecipient},
        {"UPDATE TBMESSAGES", "SET " + quotedAssignments.join(", "), "WHERE ID = :OLD_ID", "RETURNING ID"},
        {"DELETE FROM TBMESSAGES", "WHERE ID = :OLD_ID"},
        fetchRow};
}

WriteBack parametersWriteBack() {
    return {
        {"INSERT INTO TBPARGLOBAIS", "(" + parameterColumns.join(", ") + ")",
         "VALUES (" + prefixed(parameterColumns, ":NEW_") + ")", "RETURNING ID"},
        {"UPDATE TBPARGLOBAIS", "SET " + assignments(parameterColumns), "WHERE ID = :OLD_ID", "RETURNING ID"},
        {"DELETE FROM TBPARGLOBAIS", "WHERE ID = :OLD_ID"},
        {"SELECT " + parameterColumns.join(", "), "FROM TBPARGLOBAIS", "WHERE ID = :OLD_ID"}};
}

} // namespace schema
