/*
 * Drives DesktopNotifications against a dunst server that an outside fixture runs on a private
 * D-Bus, and checks what dunst itself reports. The fixture's files under QUOLLA_NOTIFY_DIR hold
 * the bus addresses and shown.log, the log that dunst -print writes. init closes every
 * notification through dunstctl and records the log's size. receivedSinceInit then parses only the
 * blocks printed during the current test. Each test builds its own DesktopNotifications on the
 * shared named connection, shows messages and polls the parsed log until the expected number of
 * blocks appears. It then compares fields, ids, the displayed count or the activated signal.
 */
#include "platform/os/DesktopNotifications.h"

#include <QDBusConnection>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Upper bound in milliseconds for every wait on dunst, dunstctl or a signal; the QTRY macros keep
// polling until it runs out.
constexpr int waitMs = 10000;
// Name under which the connection to the fixture's bus is registered, so every
// DesktopNotifications built through dunstBus shares it and cleanupTestCase can drop it by name.
const QString dunstConnection = QStringLiteral("dunst");
const QString title = QStringLiteral("Quolla Messenger");

// Looks the connection up by name; it is only connected once initTestCase has called connectToBus
// with the same name.
QDBusConnection dunstBus() {
    return QDBusConnection(dunstConnection);
}

// Empty when the variable is unset, and then every path built from it starts at the root
// directory.
QString notifyDir() {
    return qEnvironmentVariable("QUOLLA_NOTIFY_DIR");
}

// Returns an empty string when the file can't be opened, which initTestCase and withoutServer
// check; trimmed drops surrounding whitespace such as a trailing newline.
QString readAddress(const QString& fileName) {
    QFile file(notifyDir() + "/" + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// A notification as dunst reported it on arrival.
struct Received {
    // dunst's own id; two blocks with equal ids mean the second notification replaced the first.
    QString id;
    QString appName;
    QString summary;
    QString body;
    QString desktopEntry;
    // As dunst prints it, e.g. NORMAL.
    QString urgency;
    // Action key to label, from the doubly indented lines; several keys may share one label.
    QMap<QString, QString> actionLabels;
};

// Maps a printed field name onto a member pointer; names missing from the table are ignored, so
// extra fields in dunst's output don't disturb parsing.
void setField(Received& notification, const QString& name, const QString& value) {
    const QMap<QString, QString Received::*> fields{
        {"id", &Received::id},           {"appname", &Received::appName},
        {"summary", &Received::summary}, {"body", &Received::body},
        {"urgency", &Received::urgency}, {"desktop_entry", &Received::desktopEntry}};
    if (const auto field = fields.constFind(name); field != fields.cend())
        notification.*(*field) = value;
}

// dunst -print writes one block per notification: "{", a line per field ("\tname: 'value'"),
// the actions as "\t\t"key": "label"" lines, and "}".
QList<Received> parsePrinted(const QString& text) {
    // Captures the name and the value with optional single quotes removed: "\tsummary: 'Hi'" gives
    // summary and Hi, since the lazy .*? leaves the closing quote to the trailing '?.
    static const QRegularExpression fieldLine(R"re(^\t(\w+): '?(.*?)'?$)re");
    // Tried before fieldLine; the two tabs and the quoted key keep action lines apart from field
    // lines.
    static const QRegularExpression actionLine(R"re(^\t\t"(.*)": "(.*)"$)re");
    QList<Received> notifications;
    // Filled line by line until a closing brace, then appended and reset through std::exchange;
    // text after the last brace, such as a block still being written, is not returned.
    Received current;
    for (const QString& line : text.split('\n')) {
        if (line == "}") {
            notifications.append(std::exchange(current, Received{}));
        } else if (const auto action = actionLine.match(line); action.hasMatch()) {
            current.actionLabels.insert(action.captured(1), action.captured(2));
        } else if (const auto field = fieldLine.match(line); field.hasMatch()) {
            setField(current, field.captured(1), field.captured(2));
        }
    }
    return notifications;
}

} // namespace

// DesktopNotifications against the dunst that the notifyserver fixture runs on a private bus.
class TestNotifications : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QDBusConnection::disconnectFromBus(dunstConnection); }
    void init();

    void showsTextWithOurIdentity();
    void replacesPerKey_data();
    void replacesPerKey();
    void actionReachesOnlyTheInstanceThatShowedIt();
    void withoutServer_data();
    void withoutServer();

private:
    QList<Received> receivedSinceInit() const;
    QString dunstctl(const QStringList& arguments) const;

    // Also given to dunstctl as DBUS_SESSION_BUS_ADDRESS.
    QString busAddress;
    // Size of shown.log when the current test started; receivedSinceInit reads from this offset.
    qint64 printedBeforeTest = 0;
};

void TestNotifications::initTestCase() {
    busAddress = readAddress("bus-address");
    // Stops the run before any connection attempt when the fixture left no address.
    QVERIFY2(!busAddress.isEmpty(), "the notifyserver fixture wrote no bus address");
    QVERIFY(QDBusConnection::connectToBus(busAddress, dunstConnection).isConnected());
}

void TestNotifications::init() {
    // Empty output means success, while a failure returns dunstctl's error text, which then shows
    // in the comparison; closing everything lets count displayed start from zero.
    QCOMPARE(dunstctl({"close-all"}), QString());
    // Blocks already in the log belong to earlier tests and are skipped by seeking here; a missing
    // log gives size 0.
    printedBeforeTest = QFileInfo(notifyDir() + "/shown.log").size();
}

QList<Received> TestNotifications::receivedSinceInit() const {
    QFile printed(notifyDir() + "/shown.log");
    // An empty list when the log can't be opened or the seek fails, which the QTRY polls read as
    // nothing shown yet.
    if (!printed.open(QIODevice::ReadOnly) || !printed.seek(printedBeforeTest))
        return {};
    return parsePrinted(QString::fromUtf8(printed.readAll()));
}

QString TestNotifications::dunstctl(const QStringList& arguments) const {
    QProcess process;
    // dunstctl finds its server through the session bus variable, so it is pointed at the private
    // bus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    process.setProcessEnvironment(environment);
    process.start("dunstctl", arguments);
    // A timeout or non-zero exit returns a text starting with the failure marker, which can never
    // equal the empty, "1" or "2" results the tests expect.
    if (!process.waitForFinished(waitMs) || process.exitCode() != 0)
        return "dunstctl failed: " + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void TestNotifications::showsTextWithOurIdentity() {
    DesktopNotifications notifications(dunstBus());
    notifications.show("7", title, "Nova Mensagem de JOÃO!");

    // Waits for exactly one printed block; the log is parsed again afterwards because each call
    // re-reads it.
    QTRY_COMPARE_WITH_TIMEOUT(receivedSinceInit().size(), 1, waitMs);
    const Received shown = receivedSinceInit().first();
    QCOMPARE(shown.summary, title);
    QCOMPARE(shown.body, "Nova Mensagem de JOÃO!");
    QCOMPARE(shown.appName, "Quolla Messenger");
    QCOMPARE(shown.desktopEntry, "QuollaMessenger");
    QCOMPARE(shown.urgency, "NORMAL");
    // The click on the notification itself arrives as the default action.
    QCOMPARE(shown.actionLabels.value("default"), "Abrir");
    // Besides the click on the notification itself, a button that servers do show.
    QVERIFY(shown.actionLabels.keys("Abrir").size() > 1);
    // Queried through dunstctl so only notifications still on screen are counted, not printed
    // blocks.
    QCOMPARE(dunstctl({"count", "displayed"}), "1");
}

void TestNotifications::replacesPerKey_data() {
    QTest::addColumn<QString>("secondKey");
    QTest::addColumn<bool>("firstShownBeforeSecond");
    QTest::addColumn<bool>("sameNotification");

    // Shown without waiting, so the second show may go out before dunst answered the first with
    // its id; replacement must still happen.
    QTest::newRow("same key, second before the server answered the first") << "7" << false << true;
    QTest::newRow("same key, second after the first is on screen") << "7" << true << true;
    QTest::newRow("other key") << "8" << false << false;
}

void TestNotifications::replacesPerKey() {
    QFETCH(QString, secondKey);
    QFETCH(bool, firstShownBeforeSecond);
    QFETCH(bool, sameNotification);

    DesktopNotifications notifications(dunstBus());
    notifications.show("7", title, "Nova Mensagem de ANA!");
    if (firstShownBeforeSecond)
        QTRY_COMPARE_WITH_TIMEOUT(receivedSinceInit().size(), 1, waitMs);
    notifications.show(secondKey, title, "Nova Mensagem de BIA!");

    QTRY_COMPARE_WITH_TIMEOUT(receivedSinceInit().size(), 2, waitMs);
    const QList<Received> shown = receivedSinceInit();
    QCOMPARE(shown.at(1).body, "Nova Mensagem de BIA!");
    // Equal ids mean dunst replaced the first notification; the displayed count confirms only one
    // stayed.
    QCOMPARE(shown.at(0).id == shown.at(1).id, sameNotification);
    QCOMPARE(dunstctl({"count", "displayed"}), sameNotification ? "1" : "2");
}

void TestNotifications::actionReachesOnlyTheInstanceThatShowedIt() {
    DesktopNotifications owner(dunstBus());
    DesktopNotifications other(dunstBus());
    // Both instances share one connection, so both could hear dunst's action signal.
    QSignalSpy ownerActivated(&owner, &DesktopNotifications::activated);
    QSignalSpy otherActivated(&other, &DesktopNotifications::activated);

    owner.show("7", title, "Nova Mensagem de ANA!");
    QTRY_COMPARE_WITH_TIMEOUT(receivedSinceInit().size(), 1, waitMs);
    // Asks dunst through dunstctl to invoke the action of the only notification shown; empty
    // output means it was accepted.
    QCOMPARE(dunstctl({"action", "0"}), QString());

    QVERIFY(ownerActivated.wait(waitMs));
    // The signal carries the key given to show, not dunst's id.
    QCOMPARE(ownerActivated.takeFirst().at(0).toString(), "7");
    // dunst sends the action to our connection, where both instances listen; only the owner knows the id.
    QVERIFY(otherActivated.isEmpty() && !otherActivated.wait(500));
}

void TestNotifications::withoutServer_data() {
    QTest::addColumn<QString>("address");

    // The fixture's second bus, with no notification server on it; empty if the file is missing,
    // which withoutServer rejects.
    QTest::newRow("bus without a notification server") << readAddress("silent-bus-address");
    // A socket path in the fixture's folder that nothing listens on, so connecting fails.
    QTest::newRow("no bus at the address") << "unix:path=" + notifyDir() + "/no-such-bus";
}

void TestNotifications::withoutServer() {
    QFETCH(QString, address);
    QVERIFY(!address.isEmpty());
    // The data tag becomes the connection name, so the two rows never share a registered
    // connection.
    const QString connectionName = QTest::currentDataTag();
    // Any warning from here on fails the test: failed calls must be dealt with without logging.
    QTest::failOnWarning(QRegularExpression(".*"));
    {
        // Scoped so the instance is destroyed before its connection is removed.
        DesktopNotifications notifications(QDBusConnection::connectToBus(address, connectionName));
        QSignalSpy activated(&notifications, &DesktopNotifications::activated);
        notifications.show("7", title, "Nova Mensagem de ANA!");
        // A second show under the same key while the first call has had no answer.
        notifications.show("7", title, "Nova Mensagem de BIA!");
        // Lets the failed calls come back and be dealt with.
        QVERIFY(!activated.wait(500));
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
