// Choosing an input mode from the keyboard: every arrow key moves the check
// round the group, and moving it is a click, so the mode's fields switch and
// then the focus goes on to the mode's field, exactly as for the mouse.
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
    void radixKeys();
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
    // Round from the last button to the first and back; Left and Right go as
    // Up and Down do.
    QTest::newRow("Macro, Down") << "rbMacro" << int(Qt::Key_Down) << "rbChatter" << "11000" << "txtPktSize";
    QTest::newRow("Chatter, Up") << "rbChatter" << int(Qt::Key_Up) << "rbMacro" << "00001" << "cbLiveMacro";
    QTest::newRow("Command, Right") << "rbCmd" << int(Qt::Key_Right) << "rbMacro" << "00001" << "cbLiveMacro";
    QTest::newRow("Command, Left") << "rbCmd" << int(Qt::Key_Left) << "rbChatter" << "11000" << "txtPktSize";
    QTest::newRow("Macro, Right") << "rbMacro" << int(Qt::Key_Right) << "rbChatter" << "11000" << "txtPktSize";
    QTest::newRow("Chatter, Left") << "rbChatter" << int(Qt::Key_Left) << "rbMacro" << "00001" << "cbLiveMacro";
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

// The Hex/Dec pair goes round the same way; the focus stays on the choice.
void InputKeysTest::radixKeys()
{
    Fixture f;
    TFSetup &w = f.Make();
    QVERIFY(OpenActive(w));
    QTest::mouseClick(w.rbHex, Qt::LeftButton);
    const struct {
        Qt::Key key;
        QRadioButton *chosen;
    } steps[] = {{Qt::Key_Right, w.rbDec}, {Qt::Key_Right, w.rbHex}, {Qt::Key_Up, w.rbDec}, {Qt::Key_Left, w.rbHex},
                 {Qt::Key_Down, w.rbDec}};
    for (const auto &step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        QVERIFY(step.chosen->isChecked());
        QCOMPARE(QApplication::focusWidget(), step.chosen);
    }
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
