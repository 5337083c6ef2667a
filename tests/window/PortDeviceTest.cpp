// The Port tab's device line: the device the chosen port names and, when this
// user cannot open it, why and what to do.  The port paths come from the
// scripted serial library; the user asked about is a made-up one.
#include "ConfigHome.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QTabWidget>

#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Someone who owns no device and is in no group.
PortUser Stranger()
{
    PortUser u;
    u.Uid = 4321;
    return u;
}

} // namespace

class PortDeviceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deviceLine_data();
    void deviceLine();
    void mapEntryNotFollowed();

private:
    int Master = -1, Slave = -1;
    QString Pty;
};

void PortDeviceTest::init()
{
    char name[128];
    QVERIFY(openpty(&Master, &Slave, name, nullptr, nullptr) == 0);
    Pty = QString::fromLocal8Bit(name);
}

void PortDeviceTest::cleanup()
{
    ::close(Slave);
    ::close(Master);
}

void PortDeviceTest::deviceLine_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("device");   // "PTY": the test's pseudo-terminal
    QTest::addColumn<QString>("shown");    // "PATH": the device as named
    QTest::addRow("usable") << 0666 << "PTY" << "Port 2 is PATH";
    QTest::addRow("no permission") << 0660 << "PTY"
                                   << "Port 2 is PATH: no permission: add yourself to the group dialout and log in "
                                      "again";
    QTest::addRow("missing") << 0666 << "/nonexistent/ttyUSB1"
                             << "Port 2 is PATH: no such device: plug the adapter in, or map the port with "
                                "brivano-ports";
    QTest::addRow("not a device") << 0666 << "/etc/hostname"
                                  << "Port 2 is PATH: not a serial device: map the port to one with brivano-ports";
}

void PortDeviceTest::deviceLine()
{
    QFETCH(int, mode);
    QFETCH(QString, device);
    QFETCH(QString, shown);
    const group *dialout = getgrnam("dialout");
    if (!dialout || ::chown(Pty.toLocal8Bit().constData(), static_cast<uid_t>(-1), dialout->gr_gid) != 0)
        QSKIP("the pseudo-terminal cannot be given to the group dialout here");
    QVERIFY(::chmod(Pty.toLocal8Bit().constData(), static_cast<mode_t>(mode)) == 0);
    const QString path = device == "PTY" ? Pty : device;

    Fixture f;
    TFSetup &w = f.Make();
    w.DeviceUser = Stranger;
    fakeserial::S().portPaths[2] = path.toStdString();
    Open(w);
    w.tab->setCurrentWidget(w.tsPort);
    w.cbPort->setCurrentText("2");
    QCOMPARE(w.lblDevice->text(), QString(shown).replace("PATH", path));

    // No port chosen: no line.
    w.cbPort->setCurrentIndex(-1);
    QVERIFY(w.lblDevice->text().isEmpty());
}

// A port map whose folder is a link (someone may have put it there): the
// library will not follow its entries, and the line says why.
void PortDeviceTest::mapEntryNotFollowed()
{
    Fixture f;
    const std::string config = f.Dir.Path().toStdString() + "/config";
    const std::string map = config + "/brivano/ports";
    QVERIFY(::mkdir(config.c_str(), 0700) == 0 && ::mkdir((config + "/brivano").c_str(), 0700) == 0);
    QVERIFY(::mkdir((config + "/elsewhere").c_str(), 0700) == 0);
    QVERIFY(::symlink((config + "/elsewhere").c_str(), map.c_str()) == 0);
    QVERIFY(::symlink(Pty.toLocal8Bit().constData(), (map + "/com2").c_str()) == 0);
    QVERIFY(::chmod(Pty.toLocal8Bit().constData(), 0666) == 0);
    const ConfigHome home(config);

    TFSetup &w = f.Make();
    w.DeviceUser = PortUser::Current;
    fakeserial::S().portPaths[2] = map + "/com2";
    Open(w);
    w.tab->setCurrentWidget(w.tsPort);
    w.cbPort->setCurrentText("2");
    QCOMPARE(w.lblDevice->text(), QString::fromStdString("Port 2 is " + map + "/com2: not followed: " + map +
                                                         " is a link, not a folder"));
}

QTEST_MAIN(PortDeviceTest)
#include "PortDeviceTest.moc"
