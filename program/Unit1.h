#pragma once
// The main window: one button that opens the setup window on the profile
// vs.ald of the working directory.

#include <QWidget>

class QPushButton;
class TFSetup;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);

    QPushButton *btnComms;
    // The setup window the button shows; set at start-up.
    TFSetup *FSetup = nullptr;

    void btnCommsClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool Placed = false;
};
