// Choosing an input mode from the keyboard: an arrow key that moves the
// check is a click, so the mode's fields switch and then the focus goes on
// to the mode's field, exactly as for the mouse.
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>

class InputKeysTest : public QObject {
    Q_OBJECT

private slots:
    void arrowKeysClick_data();
    void arrowKeysClick();
    void backTabThenDown();
};

void InputKeysTest::arrowKeysClick_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("enabled");   // txtPktSize, lblLength, txtCmd, btnAddChkSum, cbLiveMacro
    QTest::addColumn<QString>("focus");

    QTest::newRow("Chatter, Down") << "rbChatter" << int(Qt::Key_Down) << "rbCmd" << "00110" << "txtCmd";
    QTest::newRow("Command, Down") << "rbCmd" << int(Qt::Key_Down) << "rbMacro" << "00001" << "cbLiveMacro";
    QTest::newRow("Command, Up") << "rbCmd" << int(Qt::Key_Up) << "rbChatter" << "11000" << "txtPktSize";
    QTest::newRow("Macro, Up") << "rbMacro" << int(Qt::Key_Up) << "rbCmd" << "00110" << "txtCmd";
    // No button beyond the last, none beside the column: nothing is clicked
    // and the focus stays.
    QTest::newRow("Macro, Down") << "rbMacro" << int(Qt::Key_Down) << "rbMacro" << "00001" << "rbMacro";
    QTest::newRow("Chatter, Up") << "rbChatter" << int(Qt::Key_Up) << "rbChatter" << "11000" << "rbChatter";
    QTest::newRow("Command, Right") << "rbCmd" << int(Qt::Key_Right) << "rbCmd" << "00110" << "rbCmd";
}

void InputKeysTest::arrowKeysClick()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, checked);
    QFETCH(QString, enabled);
    QFETCH(QString, focus);
    Fixture f;
    TFSetup &w = f.Make();
    QVERIFY(OpenActive(w));
    w.txtCmd->clear();
    auto *start = w.findChild<QRadioButton *>(from);
    QTest::mouseClick(start, Qt::LeftButton);
    start->setFocus(Qt::BacktabFocusReason);
    QCOMPARE(QApplication::focusWidget(), start);

    QTest::keyClick(start, Qt::Key(key));
    QVERIFY(w.findChild<QRadioButton *>(checked)->isChecked());
    const QList<QWidget *> fields = {w.txtPktSize, w.lblLength, w.txtCmd, w.btnAddChkSum, w.cbLiveMacro};
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(fields[i]->isEnabled(), enabled[i] == '1');
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    if (checked == "rbCmd")
        QCOMPARE(w.txtCmd->text(), QString("$F4,$56"));   // the command default, as for a click
    QVERIFY(f.Script.Boxes.empty());
}

// The way a user reaches the buttons: Shift+Tab from the packet size to
// Chatter, Down to Command, then typing goes into the command box.
void InputKeysTest::backTabThenDown()
{
    Fixture f;
    TFSetup &w = f.Make();
    QVERIFY(OpenActive(w));
    QTest::mouseClick(w.rbChatter, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), w.txtPktSize);
    QTest::keyClick(w.txtPktSize, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.rbChatter);
    QTest::keyClick(w.rbChatter, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), w.txtCmd);
    w.txtCmd->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), "$01");
    QCOMPARE(w.txtCmd->text(), QString("$01"));
}

QTEST_MAIN(InputKeysTest)
#include "InputKeysTest.moc"
