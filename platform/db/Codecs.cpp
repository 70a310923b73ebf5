#include "platform/db/Codecs_p.h"

#include "platform/base/Win1252.h"
#include "platform/db/FbHandle_p.h"

namespace db {
namespace {

constexpr unsigned char eventBlockVersion = 1;
constexpr int countSize = 4;

constexpr int fractionsPerMillisecond = 10;

} // namespace

QByteArray eventBlock(const QStringList& names) {
    QByteArray block(1, char(eventBlockVersion));
    for (const QString& name : names) {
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
        pos += 1 + length;
        if (pos + countSize > block.size())
            break;
        quint32 count = 0;
        for (int i = countSize - 1; i >= 0; --i)
            count = (count << 8) | static_cast<unsigned char>(block[pos + i]);
        counts.push_back(count);
        pos += countSize;
    }
    return counts;
}

QDateTime decodeTimestamp(const ISC_TIMESTAMP& stamp) {
    unsigned year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, fractions = 0;
    util()->decodeDate(stamp.timestamp_date, &year, &month, &day);
    util()->decodeTime(stamp.timestamp_time, &hours, &minutes, &seconds, &fractions);
    return QDateTime(QDate(int(year), int(month), int(day)),
                     QTime(int(hours), int(minutes), int(seconds), int(fractions / fractionsPerMillisecond)));
}

ISC_TIMESTAMP encodeTimestamp(const QDateTime& value) {
    const QDate date = value.date();
    const QTime time = value.time();
    return {util()->encodeDate(unsigned(date.year()), unsigned(date.month()), unsigned(date.day())),
            util()->encodeTime(unsigned(time.hour()), unsigned(time.minute()), unsigned(time.second()),
                               unsigned(time.msec() * fractionsPerMillisecond))};
}

} // namespace db
