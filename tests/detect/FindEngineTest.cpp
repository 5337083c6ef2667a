// The dashboard's Find my engine against the simulated module on port 1: the
// window stays free while it asks, the streams that fit are offered and the
// one picked becomes the profile; a module that answers none says why in an
// error box.  The stream choice lists one item per car row, grouped by
// engine.  With FIND_ENGINE_SHOTS set to a folder, pictures of the choice and
// the chooser are written there to be looked at.
#include "ConfigHome.h"
#include "DashWindow.h"
#include "FindEngine.h"
#include "Gui.h"
#include "harness.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <memory>

namespace {

struct FindCase {
    QTemporaryDir Dir;
    ConfigHome Config{Path("config")};
    Gui::Script Script;
    std::unique_ptr<ecmsim::harness::SimProcess> Sim;
    std::unique_ptr<TDashWindow> W;

    std::string Path(const char *name) const { return (Dir.path() + "/" + name).toStdString(); }
    bool StartSim(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--port", "1"});
        Sim = std::make_unique<ecmsim::harness::SimProcess>(
            ECMSIM_BINARY, args, ecmsim::harness::SimProcess::Env{{"XDG_CONFIG_HOME", Path("config")}});
        return Sim->waitReady(true).has_value();
    }
    TDashWindow &Make()
    {
        std::ofstream(Path("dashboard.ini")) << "[PORT]\nport=1\nt1=200\nt2=20\nt3=500\n";
        W = std::make_unique<TDashWindow>(QString::fromStdString(Path("dashboard.ini")));
        W->show();
        return *W;
    }
    ~FindCase()
    {
        W.reset();
        Sim.reset();
    }
};

void Shot(QWidget *widget, const char *name)
{
    const QByteArray folder = qgetenv("FIND_ENGINE_SHOTS");
    if (!folder.isEmpty())
        widget->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name));
}

} // namespace

class FindEngineTest : public QObject {
    Q_OBJECT
private slots:
    void theStreamsThatFitAreOfferedAndThePickedOneUsed();
    void aModuleThatAnswersNoneSaysWhy();
    void theChoiceListsCarsGroupedByEngine();
};

void FindEngineTest::theStreamsThatFitAreOfferedAndThePickedOneUsed()
{
    FindCase c;
    QVERIFY(c.StartSim({"--stream", "A218"}));
    TDashWindow &w = c.Make();
    auto *find = w.findChild<TFindEngine *>(QStringLiteral("btnFindEngine"));
    QVERIFY(find);
    QVERIFY(find->isEnabled());
    QTest::mouseClick(find, Qt::LeftButton);
    // Asking takes a few exchanges: the window goes on meanwhile.
    QVERIFY(find->Finding());
    QVERIFY(!find->isEnabled());
    QVERIFY(w.findChild<QProgressDialog *>(QStringLiteral("dlgFinding")));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    QTRY_VERIFY_WITH_TIMEOUT(!find->Finding(), 20000);
    QVERIFY2(ticks > 5, "the window's events went on while the module was asked");
    const QByteArray box = c.Script.Boxes.empty() ? QByteArray() : c.Script.Boxes.front().Text.toLocal8Bit();
    QVERIFY2(c.Script.Boxes.empty(), box.constData());
    QDialog *chooser = nullptr;
    QTRY_VERIFY((chooser = w.findChild<QDialog *>(QStringLiteral("dlgFindEngine"))) != nullptr);
    auto *list = chooser->findChild<QTreeWidget *>(QStringLiteral("lstFits"));
    QVERIFY(list);
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->data(0, Qt::UserRole).toString();
    QVERIFY2(names.contains(QStringLiteral("A218")), qPrintable(names.join(QLatin1Char(','))));
    // Its cars below it.
    const QTreeWidgetItem *a218 = list->topLevelItem(int(names.indexOf(QStringLiteral("A218"))));
    QVERIFY(a218->childCount() > 0);
    QVERIFY(a218->child(0)->text(0).contains(QStringLiteral("VIN")));
    Shot(chooser, "find-engine-chooser.png");
    list->setCurrentItem(a218->child(0));
    chooser->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(w.Values() != nullptr);
    QVERIFY2(w.cbProfile->currentData().toString().endsWith(QStringLiteral("/A218.ald")),
             qPrintable(w.cbProfile->currentText()));
    QVERIFY(w.cbProfile->currentText().startsWith(QStringLiteral("A218  ·  ")));
    Shot(&w, "find-engine-window.png");
}

void FindEngineTest::aModuleThatAnswersNoneSaysWhy()
{
    FindCase c;
    QVERIFY(c.StartSim({"--stream", "A274", "--id", "$33"}));
    TDashWindow &w = c.Make();
    auto *find = w.findChild<TFindEngine *>(QStringLiteral("btnFindEngine"));
    QVERIFY(find->Find());
    QVERIFY(!find->Find());   // one at a time
    QTRY_VERIFY_WITH_TIMEOUT(!find->Finding(), 20000);
    const QStringList errors = c.Script.Texts(Gui::BoxKind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith(QStringLiteral("No stream profile fits the module on port 1: no module answered")),
             qPrintable(errors[0]));
    QVERIFY(!w.findChild<QDialog *>(QStringLiteral("dlgFindEngine")));
    QVERIFY(find->isEnabled());
}

void FindEngineTest::theChoiceListsCarsGroupedByEngine()
{
    FindCase c;
    TDashWindow &w = c.Make();
    QVERIFY(w.ChooseStream(QStringLiteral("A217")));
    QComboBox *box = w.cbProfile;
    // The stream chosen by name shows its first car row; every row names its stream.
    QVERIFY2(box->currentText().startsWith(QStringLiteral("A217  ·  ")), qPrintable(box->currentText()));
    QVERIFY2(box->currentText().endsWith(QStringLiteral("(engine side)")), qPrintable(box->currentText()));
    int lb4 = -1;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(QStringLiteral("A217  ·  4.3 L TBI LB4")))
            lb4 = i;
    QVERIFY(lb4 >= 0);
    // Picking another car row of the same stream keeps that row.
    box->setCurrentIndex(lb4);
    QCOMPARE(box->currentIndex(), lb4);
    QVERIFY(box->itemText(lb4).contains(QStringLiteral("VIN Z")));
    box->showPopup();
    Shot(box->view()->window(), "find-engine-choice.png");
    box->hidePopup();
}

QTEST_MAIN(FindEngineTest)
#include "FindEngineTest.moc"
