/*
 * Lists the stream profiles by car in a combo box, and finds out on a worker thread which of them
 * fit the module on the port. Find copies the settings, shows a progress box and starts the
 * worker, which plans the requests, sends them and posts its results to the button's own thread.
 * The thread's end then runs Done, which clears up and either says why nothing is offered or has
 * Offer show the streams that fit. Worker and window share the atomic StopAsked; plan, result and
 * failure text cross by posted call and so need no lock.
 */
#include "FindEngine.h"

#include "Common.h"
#include "DashWindowParts.h"
#include "Gui.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace DashParts;

namespace {

// Empty when the profile's side has no name, so that callers can leave out the part and its
// separator together.
QString Side(const TStreamProfile &s)
{
    const QString side = QString::fromLatin1(SideName(s.Side));
    return side.isEmpty() ? QString() : side + QStringLiteral(" side");
}

// "A217  ·  engine side  ·  1994-95", and the engines when it lists no cars.
QString StreamText(const TStreamProfile &s, bool engines)
{
    QStringList parts{Gui::FromStd(s.Name)};
    if (!Side(s).isEmpty())
        parts << Side(s);
    if (!s.Years.empty())
        parts << Gui::FromStd(s.Years);
    if (engines && !s.Engines.empty())
        parts << Gui::FromStd(s.Engines);
    return parts.join(QStringLiteral("  ·  "));
}

} // namespace

// The engine and its code are joined and then trimmed, so a car that lacks one of them shows no
// stray blank.
QString CarText(const TCar &car)
{
    QStringList parts;
    const QString engine = (Gui::FromStd(car.Engine) + QLatin1Char(' ') + Gui::FromStd(car.Code)).trimmed();
    parts << engine;
    if (!car.Vin.empty())
        parts << QStringLiteral("VIN ") + Gui::FromStd(car.Vin);
    if (!car.Years.empty())
        parts << Gui::FromStd(car.Years);
    if (!car.Bodies.empty())
        parts << Gui::FromStd(car.Bodies);
    return parts.join(QStringLiteral("  ·  "));
}

void FillStreamChoice(QComboBox *box, const std::vector<TStreamProfile> &streams, const QString &currentPath,
                      const QString &currentLabel)
{
    // Text and path are both read before clear() wipes them; together they tell one car's row from
    // another row of the same profile.
    const QString wasText = box->currentText();
    const QString wasPath = box->currentData().toString();
    box->clear();
    const std::vector<TCarRow> rows = CarRows(streams);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Only neighbours are compared, so the separators come out right as long as CarRows puts
        // the cars of one engine next to each other.
        if (i > 0 && !SameEngine(*rows[i - 1].Car, *rows[i].Car))
            box->insertSeparator(box->count());
        // The stream first: the closed box shows the start of its row.
        const TStreamProfile &stream = *rows[i].Stream;
        box->addItem(Gui::FromStd(stream.Name) + QStringLiteral("  ·  ") + CarText(*rows[i].Car) +
                         (Side(stream).isEmpty() ? QString() : QStringLiteral("  (") + Side(stream) + QLatin1Char(')')),
                     FromLocal(stream.Path));
        box->setItemData(box->count() - 1, Gui::FromStd(rows[i].Stream->Engines), Qt::ToolTipRole);
    }
    const std::vector<const TStreamProfile *> others = StreamsWithoutCars(streams);
    if (!rows.empty() && !others.empty())
        box->insertSeparator(box->count());
    for (const TStreamProfile *s : others) {
        box->addItem(StreamText(*s, true), FromLocal(s->Path));
        box->setItemData(box->count() - 1, Gui::FromStd(s->Engines), Qt::ToolTipRole);
    }
    // A profile file outside the list still gets an item, so that the box can show what is in use;
    // the findData test keeps a listed one from appearing twice.
    if (!currentPath.isEmpty() && box->findData(currentPath) < 0)
        box->addItem(currentLabel, currentPath);
    // A profile with several cars has several items with the same path, and findData gives the
    // first of them. It gives -1 when no item has the path, which leaves the box without a choice.
    int current = box->findData(currentPath);
    // The car row chosen stays chosen when it opens the same profile.
    if (const int same = box->findText(wasText); same >= 0 && wasPath == currentPath && !currentPath.isEmpty() &&
                                                 box->itemData(same).toString() == currentPath)
        current = same;
    box->setCurrentIndex(current);
    // The list is as wide as its longest row, whatever the box's width.
    box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 24);
}

TFindEngine::TFindEngine(QWidget *parent) : QPushButton(QStringLiteral("Find my engine"), parent)
{
    setObjectName(QStringLiteral("btnFindEngine"));
    setToolTip(QStringLiteral("Ask the module on the port which stream profiles fit it (it only reads)"));
    connect(this, &QPushButton::clicked, this, [this] { Find(); });
}

// The worker uses this object's members through its captured pointer, so it must have ended before
// they go. The wait can last as long as the request in progress; calls still posted to this object
// are dropped with it.
TFindEngine::~TFindEngine()
{
    StopAsked = true;
    if (Worker) {
        Worker->wait();
        delete Worker;
    }
}

bool TFindEngine::Find()
{
    // Worker stays set until Done has run in the window's thread, so a detection whose results are
    // still on their way also counts as running.
    if (Worker)
        return false;
    // The settings are fetched here, in the window's thread, and the worker gets its own copy; a
    // change in the window during the detection does not reach it.
    const TSetupValues setup = Settings ? Settings() : TSetupValues();
    const SerialApi *api = Serial ? Serial() : nullptr;
    PortNumber = IntOrDefault(setup.Port, 1);
    // A cancelled run leaves this true, so it must be cleared before the next worker starts or
    // that one would stop at once.
    StopAsked = false;

    // The range 0 to 0 shows a busy bar, as the number of requests is not known before the
    // profiles are read.
    Progress = new QProgressDialog(QStringLiteral("Reading the stream profiles…"), QStringLiteral("Cancel"), 0, 0,
                                   window());
    Progress->setObjectName(QStringLiteral("dlgFinding"));
    Progress->setWindowTitle(QStringLiteral("Find my engine"));
    Progress->setWindowModality(Qt::WindowModal);
    Progress->setMinimumDuration(0);
    // By default the box would reset and hide itself on reaching its maximum; here it is Done that
    // removes it.
    Progress->setAutoClose(false);
    Progress->setAutoReset(false);
    connect(Progress, &QProgressDialog::canceled, this, [this] {
        StopAsked = true;
        if (Progress)
            Progress->setLabelText(QStringLiteral("Stopping after the request in progress…"));
    });
    Progress->show();
    setEnabled(false);

    // The worker reads the profiles and asks the port; the window only hears of it.
    Worker = QThread::create([this, setup, api] {
        // These locals belong to the worker and are handed over whole at its end, so the members
        // they go to are never written from this thread.
        TDetectPlan plan;
        TDetectResult result;
        QString failure;
        try {   // nothing may leave the thread: a profile that cannot be read is said
            plan = PlanDetection(ListStreams());
            TDetectLink how;
            how.Port = setup.PortSettings();
            how.Echo = setup.Echo;
            how.Api = api ? api : &RealSerialApi();
            how.StopRequested = [this] { return StopAsked.load(); };
            const int asks = static_cast<int>(plan.Asks.size());
            int asked = 0;
            // Called in the worker's thread while Detect runs, which is why it may hold `asked` by
            // reference.
            how.Progress = [this, asks, &asked](const std::string &line) {
                const QString text = Gui::FromStd(line) + QStringLiteral("…");
                // The count before this request: with three requests the bar is set to 0, 1 and 2,
                // so it shows those finished and not the one just begun.
                const int value = asked++;
                // Widgets may be touched only in the window's thread, so the update is posted
                // there.
                QMetaObject::invokeMethod(this, [this, text, value, asks] {
                    if (!Progress)
                        return;
                    Progress->setMaximum(asks);
                    Progress->setValue(value);
                    // A line already on its way when the user cancels must not replace the text
                    // that says it is stopping.
                    if (!StopAsked)
                        Progress->setLabelText(text);
                });
            };
            // With nothing to ask, the port is left alone and Done explains the empty plan.
            if (!plan.Asks.empty())
                result = Detect(plan, how);
        } catch (const std::exception &e) {
            failure = Gui::MessageText(e.what());
        }
        // Posted after a failure too, so that nothing of the previous run remains. It is queued
        // before the thread's finished signal, so Done finds the members filled.
        QMetaObject::invokeMethod(this, [this, plan = std::move(plan), result = std::move(result), failure] {
            LastPlan = plan;
            LastResult = result;
            Failure = failure;
        });
    });
    connect(Worker, &QThread::finished, this, [this] { Done(); });
    Worker->start();
    return true;
}

void TFindEngine::Done()
{
    // The finished signal is sent shortly before the thread has really ended, and a QThread must
    // not be deleted while it runs.
    Worker->wait();
    delete Worker;
    Worker = nullptr;
    delete Progress;
    Progress = nullptr;
    setEnabled(true);
    QWidget *parent = window();
    // The order matters: a failure comes before the plan it may have left empty, and streams that
    // fit are offered even when the user stopped the run early.
    if (!Failure.isEmpty()) {
        Gui::ShowError(parent, Failure);
    } else if (LastPlan.Asks.empty()) {
        Gui::ShowError(parent, QStringLiteral("No stream profile can be asked for (none is installed, or none "
                                              "says how its module is asked)"));
    } else if (!LastResult.Fits.empty()) {
        Offer();
    } else if (LastResult.Stopped) {
        Gui::ShowPlain(parent, QStringLiteral("Stopped: no stream profile was found to fit before then."));
    } else {
        const QString why = Gui::MessageText(LastResult.Why(LastPlan));
        // Without an open port the reason stands alone as a sentence, so its first letter is made
        // a capital.
        Gui::ShowError(parent, LastResult.Opened
                                   ? QStringLiteral("No stream profile fits the module on port %1: %2")
                                         .arg(PortNumber)
                                         .arg(why)
                                   : why.left(1).toUpper() + why.mid(1));
    }
    emit Found();
}

void TFindEngine::Offer()
{
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("dlgFindEngine"));
    dialog->setWindowTitle(QStringLiteral("Find my engine"));
    dialog->setWindowModality(Qt::WindowModal);
    // open() returns at once and nobody keeps the pointer, so the dialog frees itself when it
    // closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *label = new QLabel(
        QStringLiteral("These stream profiles fit the module on port %1%2. Pick the one of your car's engine:")
            .arg(PortNumber)
            .arg(LastResult.Stopped ? QStringLiteral(" (stopped before every request was made)") : QString()),
        dialog);
    label->setWordWrap(true);
    auto *list = new QTreeWidget(dialog);
    list->setObjectName(QStringLiteral("lstFits"));
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    for (const TStreamProfile &s : LastResult.Fits) {
        auto *item = new QTreeWidgetItem(list, {StreamText(s, s.Cars.empty())});
        // The stream's item and the car rows below it carry the same stream name, so picking a car
        // picks its stream.
        item->setData(0, Qt::UserRole, Gui::FromStd(s.Name));
        item->setToolTip(0, Gui::FromStd(s.Engines));
        for (const TCar &car : s.Cars) {
            auto *row = new QTreeWidgetItem(item, {QStringLiteral("    ") + CarText(car)});
            row->setData(0, Qt::UserRole, Gui::FromStd(s.Name));
        }
        item->setExpanded(true);
    }
    // Done calls this only with at least one fit, so there is a first item and the Ok button has a
    // choice from the start.
    list->setCurrentItem(list->topLevelItem(0));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Use this stream"));
    auto *rows = new QVBoxLayout(dialog);
    rows->addWidget(label);
    rows->addWidget(list, 1);
    rows->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(list, &QTreeWidget::itemDoubleClicked, dialog, &QDialog::accept);
    // The name is read from the list while the dialog still exists; its deletion on closing waits
    // for the event loop.
    connect(dialog, &QDialog::accepted, this, [this, list] {
        if (const QTreeWidgetItem *item = list->currentItem())
            emit StreamChosen(item->data(0, Qt::UserRole).toString());
    });
    dialog->resize(640, 360);
    dialog->open();
}
