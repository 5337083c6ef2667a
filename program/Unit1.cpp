/*
 * Builds a small fixed-layout window whose one button hands a profile name to the setup window and
 * runs it, and centres itself on the first show.
 */
#include "Unit1.h"

#include "Gui.h"
#include "dlgSetup.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace {
// The window's outer size; the client area is what a classic frame leaves.
constexpr int OuterWidth = 194;
constexpr int OuterHeight = 110;
constexpr int ClientWidth = 186;
constexpr int ClientHeight = 83;
} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Brivano"));
    setFont(Gui::SansFont());
    resize(ClientWidth, ClientHeight);

    btnComms = new QPushButton(QStringLiteral("Test ALDL Macros"), this);   // owned by the window
    btnComms->setObjectName(QStringLiteral("btnComms"));
    btnComms->setGeometry(8, 24, 169, 29);
    btnComms->setFocus();
    connect(btnComms, &QPushButton::clicked, this, [this] { Gui::Guard(this, [this] { btnCommsClick(); }); });
}

void TForm1::btnCommsClick()
{
    // The pointer starts null, so a click before it is set does nothing.
    if (!FSetup)
        return;
    FSetup->ProfileName = ".\\vs.ald";
    FSetup->exec();
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Hidden and shown again, or restored by the window system, the window stays where the user
    // moved it.
    if (Placed || event->spontaneous())
        return;
    Placed = true;   // centred on the desktop when first shown
    // move() places the frame's corner, hence the outer size: a centre of (960, 520) gives (863,
    // 465).
    if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(OuterWidth / 2, OuterHeight / 2));
}
