// The main window and its one button, which shows the setup window modally
// on the profile vs.ald of the working directory.
#include "Unit1.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

class MainTest : public QObject {
    Q_OBJECT

private slots:
    void layout();
    void buttonShowsSetupOnProfile();
};

void MainTest::layout()
{
    TForm1 form;
    QCOMPARE(form.windowTitle(), QString("Brivano"));
    QCOMPARE(form.btnComms->objectName(), QString("btnComms"));
    QCOMPARE(form.btnComms->text(), QString("Test ALDL Macros"));
    QCOMPARE(form.btnComms->geometry(), QRect(8, 24, 169, 29));
    QVERIFY(form.rect().contains(form.btnComms->geometry()));
    QCOMPARE(form.font().pixelSize(), 11);
}

void MainTest::buttonShowsSetupOnProfile()
{
    Fixture f;
    TFSetup &setup = f.Make();
    TForm1 form;
    form.FSetup = &setup;
    form.show();

    // Each press sets the same profile again, shows the window modally and
    // loads the profile anew.
    for (const char *stored : {"$F6", "$F8"}) {
        WriteFile("vs.ald", std::string("[ALDL]\r\nMessageID=") + stored + "\r\n");
        setup.ProfileName = "elsewhere.ald";
        QString seen;
        bool modal = false;
        QTimer::singleShot(0, &setup, [&] {
            modal = QApplication::activeModalWidget() == &setup;
            seen = setup.txtMsgID->text();
            setup.txtMsgID->setText("$F7");
            setup.btnOK->click();
        });
        QTest::mouseClick(form.btnComms, Qt::LeftButton);
        QVERIFY(modal);
        QCOMPARE(setup.ProfileName, std::string(".\\vs.ald"));
        QCOMPARE(seen, QString(stored));
        QVERIFY(!setup.isVisible());
        QCOMPARE(Section(IniOutline("vs.ald"), "ALDL").value(0), QString("MessageID=$F7"));
    }
    QVERIFY(!FileExists("elsewhere.ald"));
}

QTEST_MAIN(MainTest)
#include "MainTest.moc"
