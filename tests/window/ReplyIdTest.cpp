// The Reply ID field beside the message ID, and the profile's Hybrid key
// that no control shows: loaded, used by the window's runs, saved only where
// the profile has them or the user set one.
#include "WindowFixture.h"

#include <QLineEdit>
#include <QPushButton>

class ReplyIdTest : public QObject {
    Q_OBJECT

private slots:
    void loadedRunAndSaved_data();
    void loadedRunAndSaved();
};

void ReplyIdTest::loadedRunAndSaved_data()
{
    QTest::addColumn<QString>("aldl");       // the profile's [ALDL] lines
    QTest::addColumn<QString>("typed");      // typed into the Reply ID field; "-": nothing
    QTest::addColumn<int>("replyId");        // what the run checks replies against
    QTest::addColumn<bool>("hybrid");
    QTest::addColumn<QStringList>("saved");  // the [ALDL] section after Ok
    const QString base = "MessageID=$F4\nBaseLength=$56\nWait=10\nPktSize=12\nCommand=$F4,$56";
    const QStringList plain = base.split('\n');
    QTest::newRow("neither key") << base << "-" << 0xF4 << false << plain;
    QTest::newRow("both keys") << base + "\nReplyID=$E4\nHybrid=Y" << "-" << 0xE4 << true
                               << plain + QStringList{"ReplyID=$E4", "Hybrid=Y"};
    QTest::newRow("typed") << base << "$E4" << 0xE4 << false << plain + QStringList{"ReplyID=$E4"};
    QTest::newRow("cleared") << base + "\nReplyID=$E4" << "" << 0xF4 << false << plain + QStringList{"ReplyID="};
}

void ReplyIdTest::loadedRunAndSaved()
{
    QFETCH(QString, aldl);
    QFETCH(QString, typed);
    QFETCH(int, replyId);
    QFETCH(bool, hybrid);
    QFETCH(QStringList, saved);
    Fixture f;
    WriteFile("vs.ald", "[ALDL]\n" + aldl.toStdString() + "\n[WORDS]\nGetBus=$00\n[MACROS]\nM=GetBus\n");
    TFSetup &w = f.Make();
    Open(w);
    QCOMPARE(w.txtReplyID->text(), aldl.contains("ReplyID=$E4") ? QString("$E4") : QString());
    if (typed != "-")
        w.txtReplyID->setText(typed);
    const RunValues values = w.FieldValues();
    QCOMPARE(values.MessageId, 0xF4);
    QCOMPARE(values.ReplyId, replyId);
    QCOMPARE(values.Hybrid, hybrid);
    w.btnOK->click();
    QVERIFY(f.Script.Boxes.empty());
    QCOMPARE(Section(IniOutline("vs.ald"), "ALDL"), saved);
}

QTEST_MAIN(ReplyIdTest)
#include "ReplyIdTest.moc"
