/*
 * Builds and reads the event request buffer, and converts timestamps between QDateTime and the
 * server's counts of days and fractions. eventBlock and countsIn share one layout, so countsIn can
 * read a buffer made by eventBlock.
 */
#include "platform/db/Codecs_p.h"

#include "platform/base/Win1252.h"

namespace db {
namespace {

constexpr unsigned char eventBlockVersion = 1;
constexpr int countSize = 4;

constexpr int fractionsPerMillisecond = 10;
constexpr qint64 firstServerJulianDay = 2400001;

} // namespace

QByteArray eventBlock(const QStringList& names) {
    QByteArray block(1, char(eventBlockVersion));
    for (const QString& name : names) {
        // A name holding a character that Windows-1252 lacks is written with toLatin1 instead.
        const QByteArray bytes = win1252::encode(name).value_or(name.toLatin1());
        block.append(char(bytes.size()));
        block.append(bytes);
        block.append(countSize, '\0');
    }
    return block;
}

std::vector<quint32> countsIn(const QByteArray& block) {
    std::vector<quint32> counts;
    qsizetype pos = 1;
    while (pos < block.size()) {
        const auto length = static_cast<unsigned char>(block[pos]);
        // Skips the length byte and the name. An entry whose four count bytes would run past the
        // end stops the reading.
        pos += 1 + length;
        if (pos + countSize > block.size())
            break;
        quint32 count = 0;
        // Builds the count from the last byte down to the first, so the bytes 01 00 00 00 give 1.
        for (int i = countSize - 1; i >= 0; --i)
            count = (count << 8) | static_cast<unsigned char>(block[pos + i]);
        counts.push_back(count);
        pos += countSize;
    }
    return counts;
}

// The server counts days from 17 November 1858 (day 2400001 of the Julian day count) and time in
// ten-thousandths of a second since midnight.
QDateTime decodeTimestamp(const ISC_TIMESTAMP& stamp) {
    return QDateTime(QDate::fromJulianDay(qint64(stamp.timestamp_date) + firstServerJulianDay),
                     QTime::fromMSecsSinceStartOfDay(int(stamp.timestamp_time / fractionsPerMillisecond)));
}

ISC_TIMESTAMP encodeTimestamp(const QDateTime& value) {
    // Whole milliseconds are multiplied by ten, so 1234 ms is stored as 12340 fractions.
    return {ISC_DATE(value.date().toJulianDay() - firstServerJulianDay),
            ISC_TIME(value.time().msecsSinceStartOfDay()) * fractionsPerMillisecond};
}

} // namespace db
