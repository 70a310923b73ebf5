/*
 * Turns SQL with :name parameters into a prepared Firebird statement and runs it.
 * parseNamedParameters swaps each named parameter outside quotes and comments for a ? and records
 * its name; a Statement prepares that text when isPrepared rejects the given generation. Each
 * execution builds the input metadata from the values actually bound (describeParameter), fills
 * the input buffer (storeParameter), then reads every output row into QVariants through
 * decodeField. Text crosses to the server as Windows-1252 and blobs move in segments.
 * PreparedStatements keeps the statements used most recently, the latest at the front, up to kept
 * of them.
 */
#include "platform/db/Statement_p.h"

#include "platform/base/Win1252.h"
#include "platform/db/Codecs_p.h"
#include "platform/db/DbError.h"

#include <QDateTime>

#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace db {
namespace {

using Firebird::IAttachment;
using Firebird::IBlob;
using Firebird::IMessageMetadata;
using Firebird::IMetadataBuilder;
using Firebird::IResultSet;
using Firebird::IStatement;
using Firebird::IStatus;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;

// Character set ids passed to setCharSet and compared with the charset the column metadata
// reports.
constexpr unsigned win1252CharSet = 53;
constexpr unsigned octetsCharSet = 1;
// Blobs are read and written in segments of at most this many bytes.
constexpr unsigned maxBlobSegment = 32768;
constexpr unsigned maxVaryingLength = 32765;

bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == '_' || c == '$';
}

// Index just past a quoted run that starts at i (a literal, a quoted identifier or a comment).
qsizetype skipQuotedOrComment(const QString& sql, qsizetype i) {
    // Inside quotes a doubled quote is an escaped one: in 'it''s' the pair is stepped over; an
    // unclosed quote runs to the end of the text.
    const QChar c = sql[i];
    if (c == '\'' || c == '"') {
        qsizetype j = i + 1;
        while (j < sql.size()) {
            if (sql[j] == c) {
                if (j + 1 < sql.size() && sql[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return j;
    }
    if (sql.mid(i, 2) == "--") {
        const qsizetype end = sql.indexOf('\n', i);
        // The end is the newline itself, so the caller copies the newline as plain text.
        return end < 0 ? sql.size() : end;
    }
    if (sql.mid(i, 2) == "/*") {
        const qsizetype end = sql.indexOf("*/", i + 2);
        return end < 0 ? sql.size() : end + 2;
    }
    // Returning i unchanged tells the caller that nothing was skipped here.
    return i;
}

// Owns a message buffer laid out by its metadata.
struct Message {
    FbHandle<IMessageMetadata> meta;
    std::vector<unsigned char> buffer;

    // meta must be set first; the buffer is zero-filled to the length the metadata gives.
    void allocate(ThrowStatusWrapper* status) { buffer.assign(meta->getMessageLength(status), 0); }
    unsigned char* at(ThrowStatusWrapper* status, unsigned index) {
        return buffer.data() + meta->getOffset(status, index);
    }
    short* nullFlag(ThrowStatusWrapper* status, unsigned index) {
        // The null indicator is a short kept at its own offset in the same buffer.
        return reinterpret_cast<short*>(buffer.data() + meta->getNullOffset(status, index));
    }
};

QByteArray encodeText(const QString& text) {
    const auto bytes = win1252::encode(text);
    // encode gives nothing when some character has no Windows-1252 byte; the message names the
    // first of them.
    if (!bytes) {
        const QString bad = *win1252::firstUnrepresentable(text);
        throw DbError(
            QString("O texto contém o caractere \"%1\", que o banco de dados não consegue gravar.").arg(bad));
    }
    return *bytes;
}

QByteArray readBlob(ThrowStatusWrapper* status, IAttachment* attachment, ITransaction* transaction,
                    ISC_QUAD id) {
    FbHandle<IBlob> blob(attachment->openBlob(status, transaction, &id, 0, nullptr));
    QByteArray data;
    std::vector<char> segment(maxBlobSegment);
    for (;;) {
        unsigned length = 0;
        // Any result besides a full or partial segment stops the loop; a status error throws
        // through the wrapper.
        const int result = blob->getSegment(status, segment.size(), segment.data(), &length);
        if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT)
            break;
        data.append(segment.data(), length);
    }
    blob->close(status);
    // close ends the blob and releases the interface, so forget keeps the destructor from
    // releasing it again.
    blob.forget();
    return data;
}

ISC_QUAD writeBlob(ThrowStatusWrapper* status, IAttachment* attachment, ITransaction* transaction,
                   const QByteArray& data) {
    ISC_QUAD id{};
    FbHandle<IBlob> blob(attachment->createBlob(status, transaction, &id, 0, nullptr));
    // 70000 bytes go as segments of 32768, 32768 and 4464; empty data writes no segment but still
    // creates a blob and gives its id.
    for (qsizetype offset = 0; offset < data.size(); offset += maxBlobSegment) {
        const auto length = static_cast<unsigned>(std::min<qsizetype>(maxBlobSegment, data.size() - offset));
        blob->putSegment(status, length, data.constData() + offset);
    }
    blob->close(status);
    blob.forget();
    return id;
}

QVariant scaled(qlonglong value, int scale) {
    if (scale == 0)
        return value;
    double result = double(value);
    // The value is divided by ten once per step of negative scale: 12345 at scale -2 gives 123.45
    // as a double.
    for (int i = 0; i < -scale; ++i)
        result /= 10;
    return result;
}

// Where and how a result column lies in the output buffer, read once per execution instead of
// once per field of every row.
struct OutputColumn {
    unsigned type;
    int scale;
    unsigned charSet;
    unsigned length;
    int subType;
    unsigned offset;
    unsigned nullOffset;
};

std::vector<OutputColumn> outputColumns(ThrowStatusWrapper* status, IMessageMetadata* meta) {
    std::vector<OutputColumn> columns;
    const unsigned count = meta->getCount(status);
    for (unsigned i = 0; i < count; ++i)
        columns.push_back({meta->getType(status, i) & ~1u, meta->getScale(status, i),
                           meta->getCharSet(status, i), meta->getLength(status, i),
                           meta->getSubType(status, i), meta->getOffset(status, i),
                           meta->getNullOffset(status, i)});
    return columns;
}

QVariant decodeField(ThrowStatusWrapper* status, const unsigned char* buffer, const OutputColumn& column,
                     IAttachment* attachment, ITransaction* transaction) {
    short null = 0;
    // Copies are used because offsets in the buffer need not suit the alignment of the type read.
    std::memcpy(&null, buffer + column.nullOffset, sizeof null);
    if (null)
        return {};
    const unsigned char* data = buffer + column.offset;
    const int scale = column.scale;
    const unsigned charSet = column.charSet;
    switch (column.type) {
    case SQL_TEXT: {
        QByteArray bytes(reinterpret_cast<const char*>(data), column.length);
        // Octets text comes back as raw bytes, padding included.
        if (charSet == octetsCharSet)
            return bytes;
        // Fixed-length text comes padded with blanks; the value is what was stored.
        while (bytes.endsWith(' '))
            bytes.chop(1);
        return win1252::decode(bytes);
    }
    case SQL_VARYING: {
        unsigned short length = 0;
        std::memcpy(&length, data, sizeof length);
        // A varying value starts with a two-byte length followed by that many bytes.
        QByteArray bytes(reinterpret_cast<const char*>(data + sizeof length), length);
        return charSet == octetsCharSet ? QVariant(bytes) : QVariant(win1252::decode(bytes));
    }
    case SQL_SHORT: {
        short value = 0;
        std::memcpy(&value, data, sizeof value);
        // An unscaled SHORT or LONG gives an int, a scaled one a double; INT64 at scale 0 gives a
        // qlonglong through scaled.
        return scale == 0 ? QVariant(int(value)) : scaled(value, scale);
    }
    case SQL_LONG: {
        ISC_LONG value = 0;
        std::memcpy(&value, data, sizeof value);
        return scale == 0 ? QVariant(int(value)) : scaled(value, scale);
    }
    case SQL_INT64: {
        ISC_INT64 value = 0;
        std::memcpy(&value, data, sizeof value);
        return scaled(value, scale);
    }
    case SQL_FLOAT: {
        float value = 0;
        std::memcpy(&value, data, sizeof value);
        return double(value);
    }
    case SQL_DOUBLE: {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        return value;
    }
    case SQL_BOOLEAN:
        return *data != 0;
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP value{};
        std::memcpy(&value, data, sizeof value);
        return decodeTimestamp(value);
    }
    case SQL_TYPE_DATE: {
        ISC_DATE value = 0;
        std::memcpy(&value, data, sizeof value);
        return decodeTimestamp({value, 0}).date();
    }
    case SQL_TYPE_TIME: {
        ISC_TIME value = 0;
        std::memcpy(&value, data, sizeof value);
        // The time is decoded against a fixed date and only its time part kept, matching how
        // storeParameter encodes a QTime.
        return decodeTimestamp({util()->encodeDate(2000, 1, 1), value}).time();
    }
    case SQL_BLOB: {
        ISC_QUAD id{};
        std::memcpy(&id, data, sizeof id);
        const QByteArray bytes = readBlob(status, attachment, transaction, id);
        // Each blob field opens and reads its blob in the same transaction; only the text subtype
        // is decoded into a string.
        return column.subType == isc_blob_text ? QVariant(win1252::decode(bytes)) : QVariant(bytes);
    }
    default:
        // Types not listed read as null.
        return {};
    }
}

bool isTextType(unsigned type) {
    return type == SQL_TEXT || type == SQL_VARYING;
}

// Describes each parameter by the value that will be sent; the server converts.
void describeParameter(ThrowStatusWrapper* status, IMetadataBuilder* builder, unsigned index,
                       unsigned declaredType, unsigned declaredLength, unsigned declaredCharSet,
                       const QVariant& value) {
    // A null or invalid value keeps the declared description; storeParameter then sets only its
    // null flag.
    if (!value.isValid() || value.isNull())
        return;
    const auto set = [&](unsigned type, unsigned length) {
        // The low bit is set so that every described parameter may carry a null.
        builder->setType(status, index, type | 1);
        builder->setLength(status, index, length);
        builder->setScale(status, index, 0);
    };
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        set(SQL_LONG, sizeof(ISC_LONG));
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        set(SQL_INT64, sizeof(ISC_INT64));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        set(SQL_DOUBLE, sizeof(double));
        break;
    case QMetaType::Bool:
        set(SQL_BOOLEAN, 1);
        break;
    case QMetaType::QDateTime:
        set(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP));
        break;
    case QMetaType::QDate:
        set(SQL_TYPE_DATE, sizeof(ISC_DATE));
        break;
    case QMetaType::QTime:
        set(SQL_TYPE_TIME, sizeof(ISC_TIME));
        break;
    default: {
        // A blob parameter keeps its declared type; storeParameter writes the value to a new blob
        // and sends its id.
        if (declaredType == SQL_BLOB)
            return;
        const QByteArray bytes =
            value.typeId() == QMetaType::QByteArray ? value.toByteArray() : encodeText(value.toString());
        if (bytes.size() > qsizetype(maxVaryingLength))
            throw DbError("O texto é longo demais para o banco de dados.");
        // Windows-1252 has one byte per character, so the declared length counts characters.
        if (isTextType(declaredType) && value.typeId() != QMetaType::QByteArray &&
            bytes.size() > qsizetype(declaredLength))
            throw DbError(QString("O texto \"%1\" tem %2 caracteres; o campo aceita no máximo %3.")
                              .arg(value.toString())
                              .arg(bytes.size())
                              .arg(declaredLength));
        set(SQL_VARYING, unsigned(std::max<qsizetype>(bytes.size(), 1)));
        const bool binary = value.typeId() == QMetaType::QByteArray;
        // Bytes go as octets, text into a text column keeps the column's charset, and text for any
        // other column is sent as Windows-1252 for the server to convert.
        builder->setCharSet(status, index,
                            binary ? octetsCharSet
                                   : (isTextType(declaredType) ? declaredCharSet : win1252CharSet));
        break;
    }
    }
}

void storeParameter(ThrowStatusWrapper* status, Message& in, unsigned index, const QVariant& value,
                    IAttachment* attachment, ITransaction* transaction) {
    short* nullFlag = in.nullFlag(status, index);
    if (!value.isValid() || value.isNull()) {
        *nullFlag = -1;
        return;
    }
    *nullFlag = 0;
    unsigned char* data = in.at(status, index);
    // The type comes from the built metadata, so it is the one describeParameter chose, or the
    // declared one it left in place.
    const unsigned type = in.meta->getType(status, index) & ~1u;
    const auto put = [data](const auto& v) { std::memcpy(data, &v, sizeof v); };
    switch (type) {
    case SQL_LONG:
        put(ISC_LONG(value.toInt()));
        break;
    case SQL_INT64:
        put(ISC_INT64(value.toLongLong()));
        break;
    case SQL_DOUBLE:
        put(value.toDouble());
        break;
    case SQL_BOOLEAN:
        *data = value.toBool() ? 1 : 0;
        break;
    case SQL_TIMESTAMP:
        put(encodeTimestamp(value.toDateTime()));
        break;
    case SQL_TYPE_DATE:
        put(encodeTimestamp(value.toDate().startOfDay()).timestamp_date);
        break;
    case SQL_TYPE_TIME:
        // Only the time part of the encoded timestamp is sent; the date is fixed and dropped.
        put(encodeTimestamp(QDateTime(QDate(2000, 1, 1), value.toTime())).timestamp_time);
        break;
    case SQL_BLOB: {
        const QByteArray bytes =
            value.typeId() == QMetaType::QByteArray ? value.toByteArray() : encodeText(value.toString());
        put(writeBlob(status, attachment, transaction, bytes));
        break;
    }
    default: {
        const QByteArray bytes =
            value.typeId() == QMetaType::QByteArray ? value.toByteArray() : encodeText(value.toString());
        // describeParameter has already refused more than maxVaryingLength bytes, so the length
        // fits the two-byte prefix.
        const auto length = static_cast<unsigned short>(bytes.size());
        put(length);
        // This branch fills the varying text that describeParameter described for strings and
        // bytes.
        std::memcpy(data + sizeof length, bytes.constData(), length);
        break;
    }
    }
}

} // namespace

ParsedSql parseNamedParameters(const QString& sql) {
    ParsedSql parsed;
    qsizetype i = 0;
    while (i < sql.size()) {
        const qsizetype skipped = skipQuotedOrComment(sql, i);
        if (skipped != i) {
            parsed.text += sql.mid(i, skipped - i);
            i = skipped;
            continue;
        }
        // A colon counts only when an identifier character follows: "ID = :id AND N = ':x'"
        // becomes "ID = ? AND N = ':x'" with names [ID].
        if (sql[i] == ':' && i + 1 < sql.size() && isIdentifierChar(sql[i + 1])) {
            qsizetype end = i + 1;
            while (end < sql.size() && isIdentifierChar(sql[end]))
                ++end;
            // A name used twice is recorded twice, one entry for each ?.
            parsed.paramNames.append(sql.mid(i + 1, end - i - 1).toUpper());
            parsed.text += '?';
            i = end;
            continue;
        }
        parsed.text += sql[i];
        ++i;
    }
    return parsed;
}

void Statement::setSql(const QString& sql) {
    // The same text keeps the prepared statement; new text drops it, to be prepared again on the
    // next execute.
    if (sql == sqlText)
        return;
    sqlText = sql;
    parsed = parseNamedParameters(sql);
    statement.reset();
}

void Statement::prepare(ThrowStatusWrapper* status, IAttachment* attachment, ITransaction* transaction,
                        unsigned generation) {
    // When isPrepared rejects this generation, the old handle is released before a new one is
    // prepared.
    if (isPrepared(generation))
        return;
    statement.reset();
    const QByteArray text = encodeText(parsed.text);
    statement.reset(attachment->prepare(status, transaction, text.size(), text.constData(), SQL_DIALECT_V6,
                                        IStatement::PREPARE_PREFETCH_METADATA));
    preparedGeneration = generation;
    const unsigned type = statement->getType(status);
    // Both kinds of select are read through a cursor; locksRows marks the one that is for update.
    selectStatement = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    locksRows = type == isc_info_sql_stmt_select_for_upd;
}

StatementResult Statement::execute(ThrowStatusWrapper* status, IAttachment* attachment,
                                   ITransaction* transaction, unsigned generation, const ParamLookup& param) {
    prepare(status, attachment, transaction, generation);

    QVector<QVariant> values;
    // Each placeholder's value is looked up once, in placeholder order, matching the ? positions.
    for (const QString& name : parsed.paramNames)
        values.append(param(name));

    Message in;
    {
        // The input metadata is rebuilt for every execution, so a parameter's description follows
        // the value bound this time.
        FbHandle<IMessageMetadata> declared(statement->getInputMetadata(status));
        FbHandle<IMetadataBuilder> builder(declared->getBuilder(status));
        for (unsigned i = 0; i < unsigned(values.size()); ++i)
            describeParameter(status, builder.get(), i, declared->getType(status, i) & ~1u,
                              declared->getLength(status, i), declared->getCharSet(status, i),
                              values[int(i)]);
        in.meta.reset(builder->getMetadata(status));
    }
    in.allocate(status);
    for (unsigned i = 0; i < unsigned(values.size()); ++i)
        storeParameter(status, in, i, values[int(i)], attachment, transaction);

    Message out;
    out.meta.reset(statement->getOutputMetadata(status));
    out.allocate(status);

    StatementResult result;
    const std::vector<OutputColumn> columns = outputColumns(status, out.meta.get());
    const unsigned fieldCount = unsigned(columns.size());
    // Field names are the column aliases the server reports.
    for (unsigned i = 0; i < fieldCount; ++i)
        result.fields.append(
            {QString::fromUtf8(out.meta->getAlias(status, i)), columns[i].type, columns[i].subType});

    const auto readRow = [&] {
        Row row;
        row.reserve(int(fieldCount));
        for (const OutputColumn& column : columns)
            row.append(decodeField(status, out.buffer.data(), column, attachment, transaction));
        result.rows.append(std::move(row));
    };

    // A select reads rows until fetchNext answers anything but OK.
    if (selectStatement) {
        FbHandle<IResultSet> cursor(
            statement->openCursor(status, transaction, in.meta.get(), in.buffer.data(), out.meta.get(), 0));
        while (cursor->fetchNext(status, out.buffer.data()) == IStatus::RESULT_OK)
            readRow();
        cursor->close(status);
        cursor.forget();
    } else {
        statement->execute(status, transaction, in.meta.get(), in.buffer.data(), out.meta.get(),
                           out.buffer.data());
        // A statement that is not a select but has outputs, such as one with RETURNING, gives
        // exactly one row.
        if (fieldCount > 0)
            readRow();
    }
    return result;
}

Statement& PreparedStatements::forText(const QString& text) {
    // Statements are matched by their exact text.
    const auto found =
        std::find_if(recent.begin(), recent.end(), [&text](const std::unique_ptr<Statement>& statement) {
            return statement->sql() == text;
        });
    std::unique_ptr<Statement> statement;
    if (found != recent.end()) {
        statement = std::move(*found);
        recent.erase(found);
    } else {
        // When the list is full, the statement at the back, the one used least recently, is
        // dropped.
        if (recent.size() == kept)
            recent.pop_back();
        statement = std::make_unique<Statement>();
        statement->setSql(text);
    }
    // Whether found or new, the statement moves to the front as the most recently used.
    recent.push_front(std::move(statement));
    return *recent.front();
}

} // namespace db
