#pragma once
// What the window's files share: the names of files as Qt and the system
// spell them, the widgets made alike, the clock of the status line.

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <string>

namespace DashParts {

inline std::string Local(const QString &path) { return QFile::encodeName(path).toStdString(); }
inline QString FromLocal(const std::string &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

inline QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

inline QLabel *StatusLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

inline QString Clock(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace DashParts
